/*
 * Echoes binary WebSocket messages. Each connection accepted by the loopback server gets a handler
 * that replies with the fixed answer, or the message itself when none is set, and clientConnected
 * is then emitted.
 */
#include "EchoWebSocketServer.h"

#include <QHostAddress>
#include <QWebSocket>

EchoWebSocketServer::EchoWebSocketServer(const QByteArray &answer, QObject *parent)
    : QObject(parent)
    , m_answer(answer)
{
    connect(&m_server, &LoopbackWebSocketServer::connectionAccepted, this, &EchoWebSocketServer::echo);
}

bool EchoWebSocketServer::listen()
{
    return m_server.listen();
}

void EchoWebSocketServer::echo(QWebSocket *connection)
{
    connect(connection, &QWebSocket::binaryMessageReceived, connection, [this, connection](const QByteArray &message) {
        connection->sendBinaryMessage(m_answer.isEmpty() ? message : m_answer);
    });
    emit clientConnected();
}
