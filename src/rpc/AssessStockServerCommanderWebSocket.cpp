/*
 * Carries assess-stock requests over one WebSocket that is kept open while the protocol setting is
 * "ws". The socket is opened from the constructor, and after each disconnection it is reopened by
 * a single-shot timer whose delay comes from ReconnectBackoff. Callers that need the connection
 * register through whenConnected(): they proceed together in handleConnected(), or fail together
 * when the 3000 ms connection wait runs out. A lost connection also makes the response handler
 * give up every request still pending.
 */
#include "AssessStockServerCommanderWebSocket.h"

#include "ErrorCodeContainer.h"
#include "ReportForwarding.h"

#include <QUrl>

#include <utility>

AssessStockServerCommanderWebSocket::AssessStockServerCommanderWebSocket(ProgramFeatures features, QObject *parent)
    : QObject(parent)
    , m_responseHandler(features)
    , m_configurationHolder(features)
{
    m_assessStockServerIp = m_configurationHolder.assessStockServerIp();
    m_protocol = m_configurationHolder.protocol();
    m_reconnectTimer.setSingleShot(true);
    m_connectionWait.setSingleShot(true);
    m_connectionWait.setInterval(connectionWaitMilliseconds);
    // A single timeout fails all callers waiting at that moment; each one not yet released by a
    // connection is told the address it could not reach.
    connect(&m_connectionWait, &QTimer::timeout, this, [this] {
        m_waitingForConnection.failAll(QStringLiteral("no WebSocket connection to ") + m_assessStockServerIp);
    });
    ReportForwarding::connect(&m_responseHandler, this);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &AssessStockServerCommanderWebSocket::constructWebSocketUrl);
    connect(&m_webSocket, &QWebSocket::connected, this, &AssessStockServerCommanderWebSocket::handleConnected);
    connect(&m_webSocket, &QWebSocket::disconnected, this, &AssessStockServerCommanderWebSocket::handleDisconnected);
    connect(&m_webSocket, &QWebSocket::binaryMessageReceived, this,
            &AssessStockServerCommanderWebSocket::processMessage);
    constructWebSocketUrl();
}

AssessStockServerCommanderWebSocket::~AssessStockServerCommanderWebSocket()
{
    // The socket may still announce its disconnection while it is destroyed, after this
    // object's own members are gone.
    m_webSocket.disconnect(this);
}

void AssessStockServerCommanderWebSocket::requestAssessStockServer(const QCborMap &request)
{
    const QByteArray content = MessageFactory::serializeRequest(request);
    m_logger.debug(OMBREL_SITE, QStringLiteral(", content length: %1, this: 0x%2")
                                    .arg(content.size())
                                    .arg(reinterpret_cast<quintptr>(this), 0, 16));
    // Not sent, and not kept for later: a request made while the socket is closed or still
    // connecting is reported at once.
    if (m_webSocket.state() != QAbstractSocket::ConnectedState) {
        m_logger.warn(OMBREL_SITE, QStringLiteral(", not connected, request not sent"));
        m_responseHandler.reportErrorCode(ErrorCodeContainer::RequestNotSent);
        return;
    }
    m_webSocket.sendBinaryMessage(content);
    m_responseHandler.requestSent(request);
}

void AssessStockServerCommanderWebSocket::constructWebSocketUrl()
{
    // With any other protocol the socket is never opened, so reconnect timeouts and
    // whenConnected() calls open nothing, and every request is reported as RequestNotSent.
    if (m_protocol != QLatin1String("ws")) {
        return;
    }
    // The server always listens on port 11244; only the host part comes from the configuration.
    QUrl url(QStringLiteral("ws://%1:11244").arg(m_assessStockServerIp), QUrl::TolerantMode);
    url.setQuery(QString());
    m_logger.trace(OMBREL_SITE, QStringLiteral(", url: ") + url.toString());
    m_webSocket.open(url);
}

void AssessStockServerCommanderWebSocket::processMessage(const QByteArray &message)
{
    m_responseHandler.processMessage(message);
}

void AssessStockServerCommanderWebSocket::whenConnected(QObject *context, WaitingRequests::Proceed proceed,
                                                        WaitingRequests::Fail fail)
{
    // An open connection runs proceed at once, without registering the caller or starting the
    // wait.
    if (m_webSocket.state() == QAbstractSocket::ConnectedState) {
        proceed();
        return;
    }
    m_waitingForConnection.add(context, std::move(proceed), std::move(fail));
    // The wait is started only if it is not running, so it counts from the first waiting caller:
    // callers that arrive at 0 ms and 2000 ms both fail at 3000 ms.
    if (!m_connectionWait.isActive()) {
        m_connectionWait.start();
    }
    // Only a closed socket is reopened now, dropping the backoff delay; a socket already
    // connecting keeps its attempt in progress.
    if (m_webSocket.state() == QAbstractSocket::UnconnectedState) {
        m_reconnectTimer.stop();
        m_reconnectBackoff.reset();
        constructWebSocketUrl();
    }
}

void AssessStockServerCommanderWebSocket::handleConnected()
{
    m_logger.info(OMBREL_SITE, QStringLiteral(", connected to ") + m_webSocket.requestUrl().toString());
    // Resets the backoff and stops the connection wait before waiting callers proceed, so none of
    // them is also failed by the timer.
    m_reconnectBackoff.connectionEstablished();
    m_connectionWait.stop();
    m_waitingForConnection.proceedAll();
}

void AssessStockServerCommanderWebSocket::handleDisconnected()
{
    // Reopening goes through the timer rather than from inside the socket's own
    // notification; the next attempt is scheduled before the listeners hear of the loss.
    const int delay = m_reconnectBackoff.nextDelay();
    m_logger.debug(
        OMBREL_SITE,
        QStringLiteral(", disconnected (%1), next attempt in %2 ms").arg(m_webSocket.errorString()).arg(delay));
    m_reconnectTimer.start(delay);
    // Requests sent on the lost connection are reported as NoAnswer at once instead of when their
    // wait would run out.
    m_responseHandler.abandonPendingRequests();
    emit webSocketDisconnected();
}
