#pragma once

#include <QHostAddress>
#include <QObject>

class QWebSocket;
class QWebSocketServer;
class RequestHandler;

// Carries requests over WebSocket: each binary message is one request, answered on the same
// connection. Connections stay open until the client closes them.
class AssessWebSocketServer : public QObject {
    Q_OBJECT
public:
    // Larger messages close their connection; no client request comes near this size.
    static constexpr qint64 MaximumMessageSize = 64 * 1024;

    AssessWebSocketServer(RequestHandler &handler, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;

private slots:
    void acceptConnections();

private:
    void serve(QWebSocket *socket);
    void answer(QWebSocket *socket, const QByteArray &message);
    void close(QWebSocket *socket);

    RequestHandler &m_handler;
    QWebSocketServer *m_server;
};
