#include "AssessStockServerWorker.h"

#include "AssessStockServerCommander.h"
#include "MessageFactory.h"
#include "ReportForwarding.h"

AssessStockServerWorker::AssessStockServerWorker(QObject *parent)
    : QObject(parent)
    , m_commander(new AssessStockServerCommander(this))
{
    ReportForwarding::connect(m_commander, this);
}

void AssessStockServerWorker::calculateFixEffect(int targetProfit, float holdPrice, int holdAmount, float fixLowPrice,
                                                 float fixHighPrice, int fixMoney)
{
    m_commander->requestAssessStockServer(MessageFactory::calculateFixEffectRequest(
        targetProfit, holdPrice, holdAmount, fixLowPrice, fixHighPrice, fixMoney));
}

void AssessStockServerWorker::calculateSellOutPrice(const QString &priceTransactionListJson)
{
    m_commander->requestAssessStockServer(MessageFactory::calculateSellOutPriceRequest(priceTransactionListJson));
}

void AssessStockServerWorker::generateRandomStockCode()
{
    m_commander->requestAssessStockServer(MessageFactory::generateRandomStockCodeRequest());
}

void AssessStockServerWorker::assessOneStock(const QString &stockCode, float initialMoney, float targetProfit)
{
    m_commander->requestAssessStockServer(MessageFactory::stockAssessRequest(stockCode, initialMoney, targetProfit));
}
