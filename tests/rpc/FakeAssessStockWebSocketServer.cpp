#include "FakeAssessStockWebSocketServer.h"

#include <QCborMap>
#include <QHostAddress>

FakeAssessStockWebSocketServer::FakeAssessStockWebSocketServer(QObject *parent)
    : QObject(parent)
    , m_server(QStringLiteral("fake assess-stock server"), QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &FakeAssessStockWebSocketServer::acceptConnections);
}

bool FakeAssessStockWebSocketServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

void FakeAssessStockWebSocketServer::stopListening()
{
    m_server.close();
}

void FakeAssessStockWebSocketServer::replyBinary(const QByteArray &message)
{
    m_latest->sendBinaryMessage(message);
}

void FakeAssessStockWebSocketServer::replyText(const QString &message)
{
    m_latest->sendTextMessage(message);
}

void FakeAssessStockWebSocketServer::closeConnections()
{
    for (QWebSocket *connection : findChildren<QWebSocket *>()) {
        connection->close();
    }
}

QByteArray FakeAssessStockWebSocketServer::probe()
{
    return QCborMap{{QStringLiteral("function"), QStringLiteral("RandomStockCodeResponse")},
                    {QStringLiteral("stockCode"), QStringLiteral("probe")}}
        .toCborValue()
        .toCbor();
}

void FakeAssessStockWebSocketServer::acceptConnections()
{
    while (QWebSocket *connection = m_server.nextPendingConnection()) {
        connection->setParent(this);
        connect(connection, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &message) {
            m_messages.append(message);
            emit messageReceived(message);
        });
        connect(connection, &QWebSocket::disconnected, connection, &QObject::deleteLater);
        m_latest = connection;
        ++m_connectionCount;
        emit clientConnected();
    }
}
