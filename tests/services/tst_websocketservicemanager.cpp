/*
 * Checks that the service manager keeps listening on its other ports when one is already taken,
 * ignores whatever peers send, and caps connections per port while freeing places as peers leave.
 * Each test binds ports found free just before, opens real WebSocket peers on loopback, and polls
 * with waitUntil until the manager's newConnection signal count or the peers' states reach the
 * expected numbers.
 */
#include "LogCapture.h"
#include "Wait.h"
#include "WebSocketServiceManager.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QWebSocket>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

quint16 freePort()
{
    // Listening on port 0 makes the system pick an unused port; the probe closes when it goes out
    // of scope, so the manager can bind that port afterwards.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QUrl serviceUrl(quint16 port)
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port));
}

} // namespace

class WebSocketServiceManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void takenPortDoesNotStopTheOthers()
    {
        QTcpServer squatter;
        // The squatter holds a port on every address, so the manager's listen on that same port
        // has to fail.
        QVERIFY(squatter.listen(QHostAddress::Any, 0));
        const quint16 freeOne = freePort();

        WebSocketServiceManager manager;
        const LogCapture log;
        // One taken port and one free port: the log must name the taken port in exactly one
        // warning, tagged with the manager's class, and the free port must still accept peers.
        manager.listen({squatter.serverPort(), freeOne});
        const QStringList warnings =
            log.linesContaining(QStringLiteral(", service port %1 is not open: ").arg(squatter.serverPort()));
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().startsWith(QStringLiteral("WARN WebSocketServiceManager ")));

        QSignalSpy announced(&manager, &WebSocketServiceManager::newConnection);
        QWebSocket peer;
        peer.open(serviceUrl(freeOne));
        QVERIFY(waitUntil([&] { return announced.count() == 1; }));
    }

    void messagesHaveNoEffect()
    {
        const quint16 port = freePort();
        WebSocketServiceManager manager;
        QVERIFY(manager.listen(port));
        QWebSocket peer;
        peer.open(serviceUrl(port));
        QVERIFY(waitUntil([&] { return peer.state() == QAbstractSocket::ConnectedState; }));
        peer.sendTextMessage(QStringLiteral("{\"anything\": 1}"));
        // Text that looks like JSON and 1024 bytes of binary noise must both leave the connection
        // open.
        peer.sendBinaryMessage(QByteArray(1024, '\xff'));
        // The peer stays connected at least 100 ms after sending, so neither message made the
        // manager drop it.
        QTest::qWait(100);
        QCOMPARE(peer.state(), QAbstractSocket::ConnectedState);
    }

    void connectionsPerPortAreBoundedAndReleased()
    {
        const quint16 port = freePort();
        WebSocketServiceManager manager;
        QVERIFY(manager.listen(port));
        QSignalSpy announced(&manager, &WebSocketServiceManager::newConnection);

        const int limit = WebSocketServiceManager::maximumConnectionsPerPort;
        std::vector<std::unique_ptr<QWebSocket>> peers;
        // Six peers more than the limit try to connect; only the first limit count may be
        // announced and connected.
        for (int i = 0; i < limit + 6; ++i) {
            peers.push_back(std::make_unique<QWebSocket>());
            peers.back()->open(serviceUrl(port));
        }
        auto connectedPeers = [&] {
            return std::count_if(peers.begin(), peers.end(),
                                 [](const auto &peer) { return peer->state() == QAbstractSocket::ConnectedState; });
        };
        QVERIFY(waitUntil([&] { return announced.count() == limit; }));
        QVERIFY(waitUntil([&] { return connectedPeers() == limit; }));

        // Peers that leave free their places for new ones.
        for (int i = 0; i < 10; ++i) {
            peers[i]->close();
        }
        QVERIFY(waitUntil([&] { return connectedPeers() == limit - 10; }));
        std::vector<std::unique_ptr<QWebSocket>> newcomers;
        for (int i = 0; i < 10; ++i) {
            newcomers.push_back(std::make_unique<QWebSocket>());
            newcomers.back()->open(serviceUrl(port));
        }
        QVERIFY(waitUntil([&] { return announced.count() == limit + 10; }));
    }
};

QTEST_GUILESS_MAIN(WebSocketServiceManagerTest)
#include "tst_websocketservicemanager.moc"
