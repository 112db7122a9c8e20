#pragma once

#include "LoopbackWebSocketServer.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

// Stands in for the assess-stock server's WebSocket endpoint on 127.0.0.1:11244. It records
// every binary message it receives and answers only when told to.
class FakeAssessStockWebSocketServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 port = 11244;

    explicit FakeAssessStockWebSocketServer(QObject *parent = nullptr);

    bool listen();
    void stopListening();
    // Sends to the most recent connection, if it is still open.
    void replyBinary(const QByteArray &message);
    void replyText(const QString &message);
    void closeConnections();

    // The server sees a connection before the client has read the handshake answer, and
    // until then the client sends no request. A response the client reports proves the
    // handshake complete, so a test can send requests without racing it. The probe is
    // repeated because a busy machine may hold it back well past a quick poll.
    template <typename Client> bool waitForHandshake(Client *client)
    {
        if (!QTest::qWaitFor([this] { return !m_latest.isNull(); })) {
            return false;
        }
        QSignalSpy probes(client, &Client::shouldReportRandomStockCodeResponse);
        for (int attempt = 0; attempt < 20 && probes.isEmpty() && m_latest; ++attempt) {
            replyBinary(probe());
            probes.wait(250);
        }
        return !probes.isEmpty();
    }
    static QByteArray probe();

    int connectionCount() const { return m_server.connectionCount(); }
    QList<QByteArray> messages() const { return m_messages; }
    QWebSocket *latestConnection() const { return m_latest; }

signals:
    void clientConnected();
    void messageReceived(const QByteArray &message);

private:
    void recordMessages(QWebSocket *connection);
    bool hasConnection() const;

    LoopbackWebSocketServer m_server{QStringLiteral("fake assess-stock server"), port};
    QPointer<QWebSocket> m_latest;
    QList<QByteArray> m_messages;
};
