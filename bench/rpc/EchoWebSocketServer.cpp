#include "EchoWebSocketServer.h"

#include <QHostAddress>
#include <QWebSocket>

EchoWebSocketServer::EchoWebSocketServer(const QByteArray &answer, QObject *parent)
    : QObject(parent)
    , m_server(QStringLiteral("echo"), QWebSocketServer::NonSecureMode)
    , m_answer(answer)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &EchoWebSocketServer::acceptConnections);
}

bool EchoWebSocketServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 11244);
}

void EchoWebSocketServer::acceptConnections()
{
    while (QWebSocket *connection = m_server.nextPendingConnection()) {
        connection->setParent(this);
        connect(connection, &QWebSocket::binaryMessageReceived, connection,
                [this, connection](const QByteArray &message) {
                    connection->sendBinaryMessage(m_answer.isEmpty() ? message : m_answer);
                });
        connect(connection, &QWebSocket::disconnected, connection, &QObject::deleteLater);
        emit clientConnected();
    }
}
