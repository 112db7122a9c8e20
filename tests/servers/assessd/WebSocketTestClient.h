#pragma once

#include <QCborMap>
#include <QObject>
#include <QWebSocket>

#include <optional>

// One client connection to the server's WebSocket endpoint on 127.0.0.1.
class WebSocketTestClient : public QObject {
    Q_OBJECT
public:
    static constexpr int WaitMilliseconds = 10000;

    explicit WebSocketTestClient(QObject *parent = nullptr);

    bool open(quint16 port = 11244);
    void send(const QByteArray &message);
    void send(const QCborMap &request);
    void sendText(const QString &message);

    // The next response not yet taken, waiting for it when none is there.
    std::optional<QCborMap> nextResponse();
    std::optional<QCborMap> request(const QCborMap &request);
    int responseCount() const;

    bool waitForDisconnected();
    QWebSocketProtocol::CloseCode closeCode() const;

private:
    QWebSocket m_socket;
    QList<QByteArray> m_responses;
    int m_responseCount = 0;
};
