#pragma once

#include "ClassLogger.h"
#include "WebSocketTransport.h"

#include <QObject>

class QWebSocketCorsAuthenticator;
class QWebSocketServer;

// Turns every page that connects to the bridge server into a web-channel transport.
class WebSocketClientWrapper : public QObject {
    Q_OBJECT
public:
    explicit WebSocketClientWrapper(QWebSocketServer *server, QObject *parent = nullptr);

Q_SIGNALS:
    void clientConnected(WebSocketTransport *client);

private Q_SLOTS:
    void handleNewConnection();

private:
    void checkOrigin(QWebSocketCorsAuthenticator *authenticator) const;

    ClassLogger m_logger{"WebSocketClientWrapper"};
    QWebSocketServer *m_server;
};
