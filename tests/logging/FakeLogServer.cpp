#include "FakeLogServer.h"

#include <QWebSocket>

FakeLogServer::FakeLogServer(QObject *parent)
    : QObject(parent)
    , m_server(QStringLiteral("fake log server"), QWebSocketServer::NonSecureMode)
{
    connect(&m_server, &QWebSocketServer::newConnection, this, &FakeLogServer::acceptClients);
}

bool FakeLogServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

void FakeLogServer::close()
{
    m_server.close();
    for (QWebSocket *client : qAsConst(m_clients)) {
        client->abort();
        client->deleteLater();
    }
    m_clients.clear();
}

void FakeLogServer::acceptClients()
{
    while (QWebSocket *client = m_server.nextPendingConnection()) {
        client->setParent(this);
        const int index = m_framesByClient.size();
        m_clients.append(client);
        m_framesByClient.append(QStringList());
        connect(client, &QWebSocket::textMessageReceived, this,
                [this, index](const QString &frame) { m_framesByClient[index].append(frame); });
        connect(client, &QWebSocket::binaryMessageReceived, this, [this] { ++m_binaryFrameCount; });
    }
}

QStringList FakeLogServer::framesFrom(const QString &marker) const
{
    for (auto frames = m_framesByClient.crbegin(); frames != m_framesByClient.crend(); ++frames) {
        for (const QString &frame : *frames) {
            if (frame.contains(marker)) {
                return *frames;
            }
        }
    }
    return {};
}
