#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>

// Stands in for the assess-stock server's WebSocket endpoint on 127.0.0.1:11244. It records
// every binary message it receives and answers only when told to.
class FakeAssessStockWebSocketServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 port = 11244;

    explicit FakeAssessStockWebSocketServer(QObject *parent = nullptr);

    bool listen();
    void stopListening();
    // Sends to the most recent connection.
    void replyBinary(const QByteArray &message);
    void replyText(const QString &message);
    void closeConnections();

    int connectionCount() const { return m_connectionCount; }
    QList<QByteArray> messages() const { return m_messages; }
    QWebSocket *latestConnection() const { return m_latest; }

signals:
    void clientConnected();
    void messageReceived(const QByteArray &message);

private:
    void acceptConnections();

    QWebSocketServer m_server;
    QPointer<QWebSocket> m_latest;
    int m_connectionCount = 0;
    QList<QByteArray> m_messages;
};
