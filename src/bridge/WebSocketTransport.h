#pragma once

#include <QWebChannelAbstractTransport>

class QWebSocket;

// Carries the web-channel protocol over one page's WebSocket: one compact JSON text frame
// per message in each direction. The socket owns the transport.
class WebSocketTransport : public QWebChannelAbstractTransport {
    Q_OBJECT
public:
    explicit WebSocketTransport(QWebSocket *socket);
    ~WebSocketTransport() override;

    void sendMessage(const QJsonObject &message) override;

private Q_SLOTS:
    void textMessageReceived(const QString &messageData);

private:
    QWebSocket *m_socket;
};
