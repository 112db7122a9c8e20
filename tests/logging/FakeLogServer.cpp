/*
 * Wraps a loopback WebSocket server. Each accepted client gets its own list of text frames, kept
 * in arrival order, and binary frames from any client are counted together.
 */
#include "FakeLogServer.h"

#include <QWebSocket>

FakeLogServer::FakeLogServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &LoopbackWebSocketServer::connectionAccepted, this, &FakeLogServer::keepFrames);
}

bool FakeLogServer::listen()
{
    return m_server.listen();
}

void FakeLogServer::close()
{
    m_server.close();
    m_server.abortConnections();
}

void FakeLogServer::keepFrames(QWebSocket *client)
{
    // The slot index is fixed when the client is accepted, so its frames keep landing in its own
    // list after later clients arrive.
    const int index = m_framesByClient.size();
    m_framesByClient.append(QStringList());
    connect(client, &QWebSocket::textMessageReceived, this,
            [this, index](const QString &frame) { m_framesByClient[index].append(frame); });
    connect(client, &QWebSocket::binaryMessageReceived, this, [this] { ++m_binaryFrameCount; });
}

QStringList FakeLogServer::framesFrom(const QString &marker) const
{
    // The search runs from the newest client back, so after a reconnect the marker finds the new
    // connection's frames. An empty list means no client sent the marker.
    for (auto frames = m_framesByClient.crbegin(); frames != m_framesByClient.crend(); ++frames) {
        for (const QString &frame : *frames) {
            if (frame.contains(marker)) {
                return *frames;
            }
        }
    }
    return {};
}
