#include "AssessStockServerWorkerWebSocket.h"

#include "AssessStockServerCommanderWebSocket.h"
#include "MessageFactory.h"
#include "ReportForwarding.h"

AssessStockServerWorkerWebSocket::AssessStockServerWorkerWebSocket(QObject *parent)
    : QObject(parent)
    , m_commander(new AssessStockServerCommanderWebSocket(this))
{
    ReportForwarding::connect(m_commander, this);
    connect(m_commander, &AssessStockServerCommanderWebSocket::webSocketDisconnected, this,
            &AssessStockServerWorkerWebSocket::webSocketDisconnected);
}

void AssessStockServerWorkerWebSocket::calculateFixEffect(int targetProfit, float holdPrice, int holdAmount,
                                                          float fixLowPrice, float fixHighPrice, int fixMoney)
{
    m_commander->requestAssessStockServer(MessageFactory::calculateFixEffectRequest(
        targetProfit, holdPrice, holdAmount, fixLowPrice, fixHighPrice, fixMoney));
}

void AssessStockServerWorkerWebSocket::calculateSellOutPrice(const QString &priceTransactionListJson)
{
    m_commander->requestAssessStockServer(MessageFactory::calculateSellOutPriceRequest(priceTransactionListJson));
}

void AssessStockServerWorkerWebSocket::assessOneStock(const QString &stockCode, float initialMoney, float targetProfit)
{
    m_commander->requestAssessStockServer(MessageFactory::stockAssessRequest(stockCode, initialMoney, targetProfit));
}
