/*
 * Sends each request over UDP or the WebSocket and, when a service is set, holds it until the
 * server can take it. Each public operation wraps the worker call in a lambda and hands it to
 * whenServerAnswers(), which runs it at once or after OnDemandService and, for the WebSocket,
 * after the connection opens. Either wait can end in reportNotSent(), which emits RequestNotSent
 * with its translated text. Reports from both workers reach the same signals.
 */
#include "Communicator.h"

#include "AssessStockServerWorker.h"
#include "AssessStockServerWorkerWebSocket.h"
#include "ErrorCodeContainer.h"
#include "OnDemandService.h"
#include "ReportForwarding.h"

Communicator::Communicator(ProgramFeatures features, QObject *parent)
    : QObject(parent)
    , m_configurationHolder(features)
    , m_errorCodeTranslator(features)
{
    setUpWorkers(features);
    m_protocol = m_configurationHolder.protocol();
}

void Communicator::assessOneStock(const QString &stockCode, float initialMoney, float targetProfit)
{
    // Without the UDP worker the assessment is only logged: no request is sent and no error is
    // reported.
    if (!m_worker) {
        m_logger.warn(OMBREL_SITE, QStringLiteral(", this program does not assess stocks"));
        return;
    }
    // The transport is tested once to choose how to wait, and again when the request runs, which
    // picks the same worker.
    whenServerAnswers(sendsOverUdp(), [=] {
        if (sendsOverUdp()) {
            m_worker->assessOneStock(stockCode, initialMoney, targetProfit);
        } else {
            m_workerWebSocket->assessOneStock(stockCode, initialMoney, targetProfit);
        }
    });
}

void Communicator::calculateFixEffect(int targetProfit, float holdPrice, int holdAmount, float fixLowPrice,
                                      float fixHighPrice, int fixMoney)
{
    // No worker check is needed here: without the UDP worker sendsOverUdp() is false, so the
    // request goes over the WebSocket.
    whenServerAnswers(sendsOverUdp(), [=] {
        if (sendsOverUdp()) {
            m_worker->calculateFixEffect(targetProfit, holdPrice, holdAmount, fixLowPrice, fixHighPrice, fixMoney);
        } else {
            m_workerWebSocket->calculateFixEffect(targetProfit, holdPrice, holdAmount, fixLowPrice, fixHighPrice,
                                                  fixMoney);
        }
    });
}

void Communicator::calculateSellOutPrice(const QString &priceTransactionListJson)
{
    whenServerAnswers(sendsOverUdp(), [=] {
        if (sendsOverUdp()) {
            m_worker->calculateSellOutPrice(priceTransactionListJson);
        } else {
            m_workerWebSocket->calculateSellOutPrice(priceTransactionListJson);
        }
    });
}

void Communicator::generateRandomStockCode()
{
    if (!m_worker) {
        m_logger.warn(OMBREL_SITE, QStringLiteral(", this program does not ask for stock codes"));
        return;
    }
    // Passing true makes the wait skip the WebSocket connection, whatever the protocol is.
    whenServerAnswers(true, [this] { m_worker->generateRandomStockCode(); });
}

void Communicator::setUpWorkers(ProgramFeatures features)
{
    // The UDP worker exists only with the UdpTransport feature; the WebSocket worker is always
    // created.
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

void Communicator::whenServerAnswers(bool overUdp, const std::function<void()> &request)
{
    // A protocol that opens no WebSocket sends nothing over it, so there is nothing to start.
    if (!m_onDemandService || (!overUdp && m_protocol != QLatin1String("ws"))) {
        request();
        return;
    }
    const auto fail = [this](const QString &reason) {
        reportNotSent(reason);
    };
    // The service holds the request until the server answers; over the WebSocket a second wait for
    // the connection follows, and both waits fail the same way.
    m_onDemandService->whenAnswering(
        this,
        [=] {
            if (overUdp) {
                request();
            } else {
                m_workerWebSocket->whenConnected(this, request, fail);
            }
        },
        fail);
}

void Communicator::reportNotSent(const QString &reason)
{
    m_logger.error(OMBREL_SITE, QStringLiteral(", request not sent: ") + reason);
    emit shouldReportErrorCode(ErrorCodeContainer::RequestNotSent,
                               m_errorCodeTranslator.translateErrorCode(ErrorCodeContainer::RequestNotSent));
}
