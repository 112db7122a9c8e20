#include "WebSocketClientWrapper.h"

#include "WebSocketTransport.h"

#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

WebSocketClientWrapper::WebSocketClientWrapper(QWebSocketServer *server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    connect(server, &QWebSocketServer::newConnection, this, &WebSocketClientWrapper::handleNewConnection);
    connect(server, &QWebSocketServer::originAuthenticationRequired, this, &WebSocketClientWrapper::checkOrigin);
}

void WebSocketClientWrapper::handleNewConnection()
{
    // One signal may stand for several sockets that finished their handshake together.
    while (m_server->hasPendingConnections()) {
        Q_EMIT clientConnected(new WebSocketTransport(m_server->nextPendingConnection()));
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
