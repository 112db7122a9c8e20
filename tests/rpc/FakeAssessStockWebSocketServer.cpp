/*
 * Test double for a WebSocket server built on a loopback server. For every accepted connection it
 * records the binary messages that connection brings, and it makes that connection the one replies
 * go to; text messages are never recorded. The header's waitForHandshake keeps sending the CBOR
 * response built by probe until the client reports it, so tests send requests only once the
 * handshake is finished.
 */
#include "FakeAssessStockWebSocketServer.h"

#include <QCborMap>
#include <QHostAddress>

FakeAssessStockWebSocketServer::FakeAssessStockWebSocketServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &LoopbackWebSocketServer::connectionAccepted, this,
            &FakeAssessStockWebSocketServer::recordMessages);
}

bool FakeAssessStockWebSocketServer::listen()
{
    return m_server.listen();
}

void FakeAssessStockWebSocketServer::stopListening()
{
    m_server.close();
}

void FakeAssessStockWebSocketServer::replyBinary(const QByteArray &message)
{
    if (hasConnection()) {
        m_latest->sendBinaryMessage(message);
    }
}

void FakeAssessStockWebSocketServer::replyText(const QString &message)
{
    if (hasConnection()) {
        m_latest->sendTextMessage(message);
    }
}

bool FakeAssessStockWebSocketServer::hasConnection() const
{
    // QPointer turns null once the socket object is destroyed, so a deleted connection gives a
    // warning and no send rather than a call on a dangling pointer.
    if (!m_latest) {
        qWarning("fake assess-stock server: the latest connection is gone, nothing to reply on");
    }
    return m_latest;
}

void FakeAssessStockWebSocketServer::closeConnections()
{
    m_server.closeConnections();
}

QByteArray FakeAssessStockWebSocketServer::probe()
{
    return QCborMap{{QStringLiteral("function"), QStringLiteral("RandomStockCodeResponse")},
                    {QStringLiteral("stockCode"), QStringLiteral("probe")}}
        .toCborValue()
        .toCbor();
}

void FakeAssessStockWebSocketServer::recordMessages(QWebSocket *connection)
{
    connect(connection, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &message) {
        m_messages.append(message);
        emit messageReceived(message);
    });
    // Each new connection replaces the previous one as the reply target, while earlier connections
    // keep adding to m_messages.
    m_latest = connection;
    emit clientConnected();
}
