#pragma once

#include "MessageFactory.h"

#include <QString>

// The requests of the assess-stock protocol, each built from its arguments and handed to a
// commander, which sends it over its transport. Both workers are made of this; each one
// offers the requests its transport carries.
template <typename Commander> class AssessStockRequests {
public:
    void calculateFixEffect(int targetProfit, float holdPrice, int holdAmount, float fixLowPrice, float fixHighPrice,
                            int fixMoney)
    {
        m_commander->requestAssessStockServer(MessageFactory::calculateFixEffectRequest(
            targetProfit, holdPrice, holdAmount, fixLowPrice, fixHighPrice, fixMoney));
    }

    void calculateSellOutPrice(const QString &priceTransactionListJson)
    {
        m_commander->requestAssessStockServer(MessageFactory::calculateSellOutPriceRequest(priceTransactionListJson));
    }

    void assessOneStock(const QString &stockCode, float initialMoney, float targetProfit)
    {
        m_commander->requestAssessStockServer(
            MessageFactory::stockAssessRequest(stockCode, initialMoney, targetProfit));
    }

    void generateRandomStockCode()
    {
        m_commander->requestAssessStockServer(MessageFactory::generateRandomStockCodeRequest());
    }

protected:
    explicit AssessStockRequests(Commander *commander)
        : m_commander(commander)
    {
    }

    Commander *const m_commander;
};
