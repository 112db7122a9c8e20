/*
 * Opens one QWebSocketServer per port on all addresses, each owned by this object, and counts the
 * open sockets of each port in m_openConnections. A new connection is accepted up to the per-port
 * limit, reparented to its server and announced. Its disconnection lowers the count and schedules
 * the socket's deletion.
 */
#include "WebSocketServiceManager.h"

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

WebSocketServiceManager::WebSocketServiceManager(QObject *parent)
    : QObject(parent)
{
}

void WebSocketServiceManager::listen(const QList<quint16> &ports)
{
    for (const quint16 port : ports) {
        listen(port);
    }
}

bool WebSocketServiceManager::listen(quint16 port)
{
    auto *server =
        new QWebSocketServer(QStringLiteral("Ombrel WebSocket Server"), QWebSocketServer::NonSecureMode, this);
    if (!server->listen(QHostAddress::Any, port)) {
        m_logger.warn(OMBREL_SITE,
                      QStringLiteral(", service port %1 is not open: %2").arg(port).arg(server->errorString()));
        // A port that failed never enters the count table, and no signal is connected for it.
        delete server;
        return false;
    }
    m_openConnections.insert(server, 0);
    connect(server, &QWebSocketServer::newConnection, this, [this, server] { acceptPendingConnections(server); });
    return true;
}

void WebSocketServiceManager::acceptPendingConnections(QWebSocketServer *server)
{
    while (server->hasPendingConnections()) {
        QWebSocket *socket = server->nextPendingConnection();
        // Over the limit, the socket is still taken from the queue and closed, so the loop ends
        // and no connection is left waiting.
        if (m_openConnections.value(server) >= maximumConnectionsPerPort) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setParent(server);
        ++m_openConnections[server];
        connect(socket, &QWebSocket::disconnected, this, [this, server, socket] { release(server, socket); });
        Q_EMIT newConnection(socket);
    }
}

void WebSocketServiceManager::release(QWebSocketServer *server, QWebSocket *socket)
{
    --m_openConnections[server];
    socket->deleteLater();
}
