#pragma once

#include "ClassLogger.h"
#include "WebSocketTransport.h"

#include <QObject>

class BridgeSecret;
class QWebSocket;
class QWebSocketCorsAuthenticator;
class QWebSocketServer;

// Turns every page that connects to the bridge server into a web-channel transport. Only a
// page that brings the program's secret (ws://...:<port>/?token=<secret>) gets one; any other
// connection is closed before it reaches the channel.
class WebSocketClientWrapper : public QObject {
    Q_OBJECT
public:
    WebSocketClientWrapper(QWebSocketServer *server, const BridgeSecret &secret, QObject *parent = nullptr);

Q_SIGNALS:
    void clientConnected(WebSocketTransport *client);

private Q_SLOTS:
    void handleNewConnection();

private:
    void checkOrigin(QWebSocketCorsAuthenticator *authenticator) const;
    bool bringsTheSecret(const QWebSocket &socket) const;
    void refuse(QWebSocket *socket) const;

    ClassLogger m_logger{"WebSocketClientWrapper"};
    QWebSocketServer *m_server;
    const BridgeSecret &m_secret;
};
