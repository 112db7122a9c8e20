#include "WebSocketClientWrapper.h"

#include "BridgeSecret.h"
#include "WebSocketTransport.h"

#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace {
const int closingGraceMilliseconds = 1000;
}

WebSocketClientWrapper::WebSocketClientWrapper(QWebSocketServer *server, const BridgeSecret &secret, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_secret(secret)
{
    connect(server, &QWebSocketServer::newConnection, this, &WebSocketClientWrapper::handleNewConnection);
    connect(server, &QWebSocketServer::originAuthenticationRequired, this, &WebSocketClientWrapper::checkOrigin);
}

void WebSocketClientWrapper::handleNewConnection()
{
    // One signal may stand for several sockets that finished their handshake together.
    while (m_server->hasPendingConnections()) {
        QWebSocket *socket = m_server->nextPendingConnection();
        if (bringsTheSecret(*socket)) {
            Q_EMIT clientConnected(new WebSocketTransport(socket));
        } else {
            refuse(socket);
        }
    }
}

void WebSocketClientWrapper::checkOrigin(QWebSocketCorsAuthenticator *authenticator) const
{
    // The page's own socket sends no origin; a browser always does. Refusing every origin
    // keeps web sites open in a browser on this machine away from the bridge.
    const bool allowed = authenticator->origin().isEmpty();
    if (!allowed) {
        m_logger.warn(OMBREL_SITE,
                      QStringLiteral(", refused a bridge connection from origin ") + authenticator->origin());
    }
    authenticator->setAllowed(allowed);
}

bool WebSocketClientWrapper::bringsTheSecret(const QWebSocket &socket) const
{
    return m_secret.matches(QUrlQuery(socket.requestUrl()).queryItemValue(QStringLiteral("token")));
}

void WebSocketClientWrapper::refuse(QWebSocket *socket) const
{
    // Neither the secret nor what was offered for it goes into the log.
    m_logger.warn(OMBREL_SITE, QStringLiteral(", refused a bridge connection from %1 port %2 without the secret")
                                   .arg(socket->peerAddress().toString())
                                   .arg(socket->peerPort()));
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("the bridge's secret is required"));
    // A peer that does not answer the closing handshake is cut off.
    QTimer::singleShot(closingGraceMilliseconds, socket, &QWebSocket::abort);
}
