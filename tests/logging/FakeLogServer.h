#pragma once

#include "LoopbackWebSocketServer.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QWebSocket;

// Stands in for the remote log server: a WebSocket endpoint on 127.0.0.1:14573 that keeps
// the text frames of each client, in order. Any program on this machine that logs may
// connect to it, so a test picks its own client by a text only its lines carry.
class FakeLogServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 port = 14573;

    explicit FakeLogServer(QObject *parent = nullptr);

    bool listen();
    // Stops listening and drops every connected client.
    void close();

    // All frames of the latest client that sent a frame containing marker.
    QStringList framesFrom(const QString &marker) const;
    int binaryFrameCount() const { return m_binaryFrameCount; }

private:
    void keepFrames(QWebSocket *client);

    LoopbackWebSocketServer m_server{QStringLiteral("fake log server"), port};
    QList<QStringList> m_framesByClient;
    int m_binaryFrameCount = 0;
};
