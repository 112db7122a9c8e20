/*
 * Accepts every pending connection, parents and limits its socket, and routes its binary messages
 * to the shared handler, answering on the same socket. Text messages are counted as ignored and
 * get no reply. When a socket disconnects, close records an oversize close before scheduling the
 * socket's deletion.
 */
#include "AssessWebSocketServer.h"

#include "RequestHandler.h"

#include <QWebSocket>
#include <QWebSocketServer>

AssessWebSocketServer::AssessWebSocketServer(RequestHandler &handler, QObject *parent)
    : QObject(parent)
    , m_handler(handler)
    , m_server(new QWebSocketServer(QStringLiteral("ombrel-assessd"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &AssessWebSocketServer::acceptConnections);
}

bool AssessWebSocketServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

QString AssessWebSocketServer::errorString() const
{
    return m_server->errorString();
}

void AssessWebSocketServer::acceptConnections()
{
    while (m_server->hasPendingConnections()) {
        serve(m_server->nextPendingConnection());
    }
}

// The server hands out sockets without an owner; parenting them here frees the ones still open
// when the server goes.
void AssessWebSocketServer::serve(QWebSocket *socket)
{
    socket->setParent(this);
    // Frame and message share one cap, so a large message split into many small frames is caught
    // as well.
    socket->setMaxAllowedIncomingFrameSize(MaximumMessageSize);
    socket->setMaxAllowedIncomingMessageSize(MaximumMessageSize);
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, socket](const QByteArray &message) { answer(socket, message); });
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this] { m_handler.ignore(QStringLiteral("text message")); });
    // The lambda captures the raw socket; deleteLater in close defers freeing it until control
    // returns to the event loop, so the pointer stays valid while this signal is delivered.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { close(socket); });
}

void AssessWebSocketServer::answer(QWebSocket *socket, const QByteArray &message)
{
    if (const std::optional<QByteArray> response = m_handler.handleMessage(message)) {
        socket->sendBinaryMessage(*response);
    }
}

void AssessWebSocketServer::close(QWebSocket *socket)
{
    if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        m_handler.ignore(QStringLiteral("message larger than %1 bytes").arg(MaximumMessageSize));
    }
    socket->deleteLater();
}
