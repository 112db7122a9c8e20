#pragma once

#include "PositionCalculator.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// Reads the page's transaction-list JSON: {"transactionList": [{"type": "buy"|"sell",
// "price": number, "amount": integer}, ...], "targetProfit": integer}.
class TransactionListParser {
public:
    struct TransactionList {
        QVector<PositionCalculator::Transaction> transactions;
        qint64 targetProfit = 0;
    };

    // Empty when the text is not such an object, names a key twice in one object, or a price,
    // amount or target is out of range.
    static std::optional<TransactionList> parse(const QString &json);

private:
    static std::optional<PositionCalculator::Transaction> transactionFrom(const QJsonValue &value);
    static std::optional<PositionCalculator::Side> sideFrom(const QJsonValue &value);
    static std::optional<qint64> wholeNumberFrom(const QJsonValue &value);
};
