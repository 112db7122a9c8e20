#include "Communicator.h"

#include "AssessStockServerWorker.h"
#include "AssessStockServerWorkerWebSocket.h"
#include "ReportForwarding.h"

Communicator::Communicator(ProgramFeatures features, QObject *parent)
    : QObject(parent)
    , m_configurationHolder(features)
{
    setUpWorkers(features);
    m_protocol = m_configurationHolder.protocol();
}

void Communicator::assessOneStock(const QString &stockCode, float initialMoney, float targetProfit)
{
    if (!m_worker) {
        m_logger.warn(OMBREL_SITE, QStringLiteral(", this program does not assess stocks"));
        return;
    }
    if (sendsOverUdp()) {
        m_worker->assessOneStock(stockCode, initialMoney, targetProfit);
    } else {
        m_workerWebSocket->assessOneStock(stockCode, initialMoney, targetProfit);
    }
}

void Communicator::calculateFixEffect(int targetProfit, float holdPrice, int holdAmount, float fixLowPrice,
                                      float fixHighPrice, int fixMoney)
{
    if (sendsOverUdp()) {
        m_worker->calculateFixEffect(targetProfit, holdPrice, holdAmount, fixLowPrice, fixHighPrice, fixMoney);
    } else {
        m_workerWebSocket->calculateFixEffect(targetProfit, holdPrice, holdAmount, fixLowPrice, fixHighPrice, fixMoney);
    }
}

void Communicator::calculateSellOutPrice(const QString &priceTransactionListJson)
{
    if (sendsOverUdp()) {
        m_worker->calculateSellOutPrice(priceTransactionListJson);
    } else {
        m_workerWebSocket->calculateSellOutPrice(priceTransactionListJson);
    }
}

void Communicator::generateRandomStockCode()
{
    if (!m_worker) {
        m_logger.warn(OMBREL_SITE, QStringLiteral(", this program does not ask for stock codes"));
        return;
    }
    m_worker->generateRandomStockCode();
}

void Communicator::setUpWorkers(ProgramFeatures features)
{
    if (features.testFlag(ProgramFeature::UdpTransport)) {
        m_worker = new AssessStockServerWorker(features, this);
        ReportForwarding::connect(m_worker, this);
    }
    m_workerWebSocket = new AssessStockServerWorkerWebSocket(features, this);
    ReportForwarding::connect(m_workerWebSocket, this);
    connect(m_workerWebSocket, &AssessStockServerWorkerWebSocket::webSocketDisconnected, this,
            &Communicator::webSocketDisconnected);
}

bool Communicator::sendsOverUdp() const
{
    // Compared exactly: "UDP" or "Udp" leave the requests on the WebSocket.
    return m_worker && m_protocol == QLatin1String("udp");
}
