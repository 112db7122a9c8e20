#pragma once

#include "FeeSchedule.h"

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>

#include <optional>

class PriceDataStore;
class RequestReader;

// Answers one request message with one response message, whatever transport carried it.
// Messages that are not a well-formed request get no answer; they are counted and logged.
// Every price and backtest counts the fees of the schedule.
class RequestHandler {
public:
    explicit RequestHandler(const PriceDataStore &store, const FeeSchedule &fees = FeeSchedule());

    std::optional<QByteArray> handleMessage(const QByteArray &message);
    std::optional<QCborMap> handleRequest(const QCborValue &request);

    std::nullopt_t ignore(const QString &reason);
    int ignoredMessageCount() const;

private:
    std::optional<QCborMap> answer(const QString &function, RequestReader &reader) const;
    QCborMap assessStock(RequestReader &reader) const;
    QCborMap calculateSellOutPrice(RequestReader &reader) const;
    QCborMap calculateFixEffect(RequestReader &reader) const;
    QCborMap generateRandomStockCode() const;

    const PriceDataStore &m_store;
    const FeeSchedule m_fees;
    int m_ignoredMessageCount = 0;
};
