/*
 * Wraps a QWebSocketServer bound to 127.0.0.1. Each pending connection is reparented to this
 * object, counted, set to delete itself on disconnect, and announced. Because connections are
 * children, findChildren lets closeConnections and abortConnections reach every live one without a
 * separate list.
 */
#include "LoopbackWebSocketServer.h"

#include <QHostAddress>
#include <QWebSocket>

LoopbackWebSocketServer::LoopbackWebSocketServer(const QString &name, quint16 port, QObject *parent)
    : QObject(parent)
    , m_server(name, QWebSocketServer::NonSecureMode)
    , m_port(port)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &LoopbackWebSocketServer::acceptConnections);
}

bool LoopbackWebSocketServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, m_port);
}

void LoopbackWebSocketServer::close()
{
    m_server.close();
}

void LoopbackWebSocketServer::closeConnections(QWebSocketProtocol::CloseCode code)
{
    for (QWebSocket *connection : findChildren<QWebSocket *>()) {
        connection->close(code);
    }
}

void LoopbackWebSocketServer::abortConnections()
{
    for (QWebSocket *connection : findChildren<QWebSocket *>()) {
        connection->abort();
        connection->deleteLater();
    }
}

void LoopbackWebSocketServer::acceptConnections()
{
    // The loop drains every pending connection, because one newConnection signal may cover
    // several.
    while (QWebSocket *connection = m_server.nextPendingConnection()) {
        connection->setParent(this);
        connect(connection, &QWebSocket::disconnected, connection, &QObject::deleteLater);
        ++m_connectionCount;
        Q_EMIT connectionAccepted(connection);
    }
}
