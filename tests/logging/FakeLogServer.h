#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QWebSocketServer>

class QWebSocket;

// Stands in for the remote log server: a WebSocket endpoint on 127.0.0.1:14573 that keeps
// every text frame it receives, in order.
class FakeLogServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 port = 14573;

    explicit FakeLogServer(QObject *parent = nullptr);

    bool listen();
    // Stops listening and drops every connected client.
    void close();

    QStringList textFrames() const { return m_textFrames; }
    int binaryFrameCount() const { return m_binaryFrameCount; }
    int clientCount() const { return m_clients.size(); }

private:
    void acceptClients();

    QWebSocketServer m_server;
    QList<QWebSocket *> m_clients;
    QStringList m_textFrames;
    int m_binaryFrameCount = 0;
};
