#pragma once

#include "LoopbackWebSocketServer.h"

#include <QByteArray>
#include <QObject>

class QWebSocket;

// A WebSocket server on 127.0.0.1:11244 that answers every binary message at once: with a
// fixed answer when one is given, otherwise with the message itself.
class EchoWebSocketServer : public QObject {
    Q_OBJECT
public:
    explicit EchoWebSocketServer(const QByteArray &answer = QByteArray(), QObject *parent = nullptr);

    bool listen();

signals:
    void clientConnected();

private:
    void echo(QWebSocket *connection);

    LoopbackWebSocketServer m_server{QStringLiteral("echo"), 11244};
    QByteArray m_answer;
};
