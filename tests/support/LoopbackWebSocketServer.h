#pragma once

#include <QObject>
#include <QString>
#include <QWebSocketServer>

class QWebSocket;

// The part every fake WebSocket server of the tests shares: it listens on 127.0.0.1 at a
// fixed port, accepts every connection, owns it until the peer goes, and hands each new one
// to its owner through connectionAccepted, where the owner connects what it does with it.
class LoopbackWebSocketServer : public QObject {
    Q_OBJECT
public:
    LoopbackWebSocketServer(const QString &name, quint16 port, QObject *parent = nullptr);

    bool listen();
    // Stops accepting; open connections stay.
    void close();
    // Closes every open connection with a close handshake.
    void closeConnections(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal);
    // Drops every open connection at once, as a server that goes down does.
    void abortConnections();

    int connectionCount() const { return m_connectionCount; }

Q_SIGNALS:
    void connectionAccepted(QWebSocket *connection);

private:
    void acceptConnections();

    QWebSocketServer m_server;
    quint16 m_port;
    int m_connectionCount = 0;
};
