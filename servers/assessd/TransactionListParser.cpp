/*
 * Turns a transaction-list JSON text into a target profit and a list of buy or sell transactions,
 * or into nothing at all. parse rejects duplicate keys on the raw bytes, then reads the document
 * with QJsonDocument and builds each element through transactionFrom, which relies on sideFrom and
 * wholeNumberFrom. A single bad field anywhere empties the whole result.
 */
#include "TransactionListParser.h"

#include "JsonDuplicateKeys.h"
#include "PriceUnits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

std::optional<TransactionListParser::TransactionList> TransactionListParser::parse(const QString &json)
{
    const QByteArray text = json.toUtf8();
    if (JsonDuplicateKeys::found(text)) {
        return std::nullopt;
    }
    // Invalid text or a non-object root gives an empty object, so both lookups below yield
    // undefined values and the check that follows fails.
    const QJsonDocument document = QJsonDocument::fromJson(text);
    const QJsonValue list = document.object().value(QStringLiteral("transactionList"));
    const std::optional<qint64> targetProfit = wholeNumberFrom(document.object().value(QStringLiteral("targetProfit")));
    if (!list.isArray() || !targetProfit) {
        return std::nullopt;
    }
    TransactionList result;
    result.targetProfit = *targetProfit;
    // An empty array is accepted and gives a list with no transactions.
    for (const QJsonValue &element : list.toArray()) {
        const std::optional<PositionCalculator::Transaction> transaction = transactionFrom(element);
        if (!transaction) {
            return std::nullopt;
        }
        result.transactions.append(*transaction);
    }
    return result;
}

std::optional<PositionCalculator::Transaction> TransactionListParser::transactionFrom(const QJsonValue &value)
{
    const QJsonObject object = value.toObject();
    const std::optional<PositionCalculator::Side> side = sideFrom(object.value(QStringLiteral("type")));
    const QJsonValue price = object.value(QStringLiteral("price"));
    const std::optional<qint64> amount = wholeNumberFrom(object.value(QStringLiteral("amount")));
    // The price must be a JSON number in the accepted range, and an amount of zero is refused.
    if (!side || !price.isDouble() || !PriceUnits::isPrice(price.toDouble()) || !amount || *amount == 0) {
        return std::nullopt;
    }
    return PositionCalculator::Transaction{*side, price.toDouble(), *amount};
}

std::optional<PositionCalculator::Side> TransactionListParser::sideFrom(const QJsonValue &value)
{
    // A non-string type converts to an empty string and so matches neither side.
    const QString type = value.toString();
    if (type == QLatin1String("buy")) {
        return PositionCalculator::Side::Buy;
    }
    if (type == QLatin1String("sell")) {
        return PositionCalculator::Side::Sell;
    }
    return std::nullopt;
}

std::optional<qint64> TransactionListParser::wholeNumberFrom(const QJsonValue &value)
{
    // The -1 default marks non-numbers, though isDouble is still checked, and the floor test
    // rejects fractions such as 2.5 before the cast.
    const double number = value.toDouble(-1.0);
    if (!value.isDouble() || !PriceUnits::isQuantity(number) || std::floor(number) != number) {
        return std::nullopt;
    }
    return static_cast<qint64>(number);
}
