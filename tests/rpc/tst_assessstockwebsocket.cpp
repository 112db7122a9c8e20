/*
 * Integration test of AssessStockServerWorkerWebSocket against the fake WebSocket server. Each
 * case writes settings that select the ws protocol, builds the worker, and mostly waits for the
 * handshake before sending. The cases cover delivery of requests and reports, and ignoring text
 * and malformed messages. They also cover not-sent reports issued at once, both before the
 * handshake and while no server listens, as well as answer time-outs and lost connections.
 * Reconnection with back-off is tested, and so is staying closed unless the protocol is exactly
 * ws. ConnectedWorker bundles the setup shared by the time-out cases.
 */
#include "AnswerTimeoutSetting.h"
#include "AssessStockServerWorkerWebSocket.h"
#include "FakeAssessStockWebSocketServer.h"
#include "MessageFactory.h"
#include "RpcSettingsFile.h"

#include <QCborMap>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QByteArray wsSettings = "protocol: ws\nassessStockServerIp: 127.0.0.1\n";

QByteArray randomStockCodeResponse(const QString &stockCode)
{
    return QCborMap{{QStringLiteral("function"), QStringLiteral("RandomStockCodeResponse")},
                    {QStringLiteral("stockCode"), stockCode}}
        .toCborValue()
        .toCbor();
}

QByteArray stockAssessResponse()
{
    return QCborMap{{QStringLiteral("function"), QStringLiteral("StockAssessResponse")},
                    {QStringLiteral("averageHoldDateAmount"), 12},
                    {QStringLiteral("averageBuyAmount"), 300},
                    {QStringLiteral("averageHoldProfit"), 3.456},
                    {QStringLiteral("averageBuyInPrice"), 7.1289},
                    {QStringLiteral("averageSellPrice"), 8.2}}
        .toCborValue()
        .toCbor();
}

// Long enough for a client that was going to connect to have done so on loopback.
constexpr int settleTime = 300;

using Reports = QList<QList<QVariant>>;

// The two expected error reports as argument lists, code first and message second.
const QList<QVariant> notSent{qint64(200010),
                              QStringLiteral("Request could not be sent: the assess-stock server cannot be reached")};
const QList<QVariant> noAnswer{qint64(200011), QStringLiteral("No answer from the assess-stock server")};

// A worker connected to the fake server, with an answer time-out of its own and its errors
// recorded; connect() tells whether the link is up.
struct ConnectedWorker {
    // Members are built in declaration order: the time-out setting and the settings file exist
    // before the server and the worker, and the spy attaches after the worker. Destruction runs in
    // the reverse order.
    explicit ConnectedWorker(int answerTimeout)
        : timeout(answerTimeout)
    {
    }

    // If listening fails, the && skips the handshake wait, so no time is spent waiting on a closed
    // port.
    bool connect() { return server.listen() && server.waitForHandshake(&worker); }

    const AnswerTimeoutSetting timeout;
    const RpcSettingsFile settings{wsSettings};
    FakeAssessStockWebSocketServer server;
    AssessStockServerWorkerWebSocket worker{ProgramFeature::UdpTransport};
    QSignalSpy errors{&worker, &AssessStockServerWorkerWebSocket::shouldReportErrorCode};
};

} // namespace

// The WebSocket transport against a fake server on 127.0.0.1:11244.
class WebSocketTransportTest : public QObject {
    Q_OBJECT
private slots:
    void deliversRequestsAndReports();
    void ignoresTextAndMalformedMessages();
    void reportsRequestsBeforeTheHandshake();
    void reportsRequestsWhileNoServerListens();
    void reportsRequestsLeftUnanswered();
    void reportsWaitingRequestsWhenTheConnectionIsLost();
    void reconnectsAfterTheServerCloses();
    void backsOffWhileNoServerListens();
    void staysClosedUnlessProtocolIsWs_data();
    void staysClosedUnlessProtocolIsWs();
};

void WebSocketTransportTest::deliversRequestsAndReports()
{
    const RpcSettingsFile settings(wsSettings);
    FakeAssessStockWebSocketServer server;
    QVERIFY(server.listen());
    AssessStockServerWorkerWebSocket worker(ProgramFeature::UdpTransport);
    QVERIFY(server.waitForHandshake(&worker));
    QSignalSpy reports(&worker, &AssessStockServerWorkerWebSocket::shouldReportStockAssessResponse);
    // The URL is read before sending, so it belongs to the connection that carries the request.
    const QUrl requested = server.latestConnection()->requestUrl();

    worker.assessOneStock(QStringLiteral("600519"), 5000.0f, 0.1f);
    QTRY_COMPARE(server.messages().size(), 1);
    server.replyBinary(stockAssessResponse());

    QCOMPARE(requested.path(), QStringLiteral("/"));
    QVERIFY(!requested.hasQuery());
    QCOMPARE(server.messages().constFirst(), MessageFactory::serializeRequest(MessageFactory::stockAssessRequest(
                                                 QStringLiteral("600519"), 5000.0f, 0.1f)));
    QTRY_COMPARE(reports.size(), 1);
    // Values arrive rounded and in report order: 12 hold days, a profit of 3.46, buy-in 7.13, sell
    // 8.2, and then the amount of 300.
    QCOMPARE(reports.constFirst(), (QList<QVariant>{12, 3.46f, 7.13f, 8.2f, 300}));
}

void WebSocketTransportTest::ignoresTextAndMalformedMessages()
{
    const RpcSettingsFile settings(wsSettings);
    FakeAssessStockWebSocketServer server;
    QVERIFY(server.listen());
    AssessStockServerWorkerWebSocket worker(ProgramFeature::UdpTransport);
    QSignalSpy reports(&worker, &AssessStockServerWorkerWebSocket::shouldReportRandomStockCodeResponse);
    QSignalSpy disconnections(&worker, &AssessStockServerWorkerWebSocket::webSocketDisconnected);
    // Only the connection is awaited here, and the replies that follow go out on it in order.
    QTRY_COMPARE(server.connectionCount(), 1);

    // The same CBOR bytes sent as a text message are not reported; only the binary copy is. A
    // malformed binary message does not close the connection either.
    server.replyText(QString::fromUtf8(randomStockCodeResponse(QStringLiteral("text"))));
    server.replyBinary(QByteArray("\xff\x00\x13", 3));
    server.replyBinary(randomStockCodeResponse(QStringLiteral("binary")));

    QTRY_COMPARE(reports.size(), 1);
    QCOMPARE(reports.constFirst().constFirst().toString(), QStringLiteral("binary"));
    QCOMPARE(disconnections.size(), 0);
}

// A request before the handshake is neither sent nor remembered, but reported at once.
void WebSocketTransportTest::reportsRequestsBeforeTheHandshake()
{
    const RpcSettingsFile settings(wsSettings);
    FakeAssessStockWebSocketServer server;
    QVERIFY(server.listen());
    AssessStockServerWorkerWebSocket worker(ProgramFeature::UdpTransport);
    QSignalSpy errors(&worker, &AssessStockServerWorkerWebSocket::shouldReportErrorCode);

    worker.calculateSellOutPrice(QStringLiteral("[\"early\"]"));
    // The error is checked without waiting, so it must be emitted during the call itself.
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.constFirst(), notSent);
    QVERIFY(server.waitForHandshake(&worker));
    worker.calculateSellOutPrice(QStringLiteral("[\"connected\"]"));

    QTRY_COMPARE(server.messages().size(), 1);
    // The pause confirms that the early request does not turn up later.
    QTest::qWait(settleTime);
    QCOMPARE(server.messages(), QList<QByteArray>{MessageFactory::serializeRequest(
                                    MessageFactory::calculateSellOutPriceRequest(QStringLiteral("[\"connected\"]")))});
    QCOMPARE(errors.size(), 1);
}

// While the client backs off between refused attempts, each request is reported at once.
void WebSocketTransportTest::reportsRequestsWhileNoServerListens()
{
    const RpcSettingsFile settings(wsSettings);
    AssessStockServerWorkerWebSocket worker(ProgramFeature::UdpTransport);
    QSignalSpy errors(&worker, &AssessStockServerWorkerWebSocket::shouldReportErrorCode);
    QSignalSpy disconnections(&worker, &AssessStockServerWorkerWebSocket::webSocketDisconnected);
    // Waiting for the first disconnection means the first refused attempt is over and the client
    // is backing off.
    QVERIFY(disconnections.wait());

    worker.calculateSellOutPrice(QStringLiteral("[]"));
    worker.assessOneStock(QStringLiteral("600519"), 5000.0f, 0.1f);
    worker.calculateFixEffect(10, 12.5f, 1000, 11.0f, 12.0f, 20000);

    // Three requests of different kinds give three not-sent reports, each present before the next
    // call.
    QCOMPARE(Reports(errors), (Reports{notSent, notSent, notSent}));
}

// Requests the server never answers end as such, once each; an answer that comes after that
// is still reported.
void WebSocketTransportTest::reportsRequestsLeftUnanswered()
{
    // The answer time-out is 300 ms.
    ConnectedWorker client(300);
    QVERIFY(client.connect());
    QSignalSpy reports(&client.worker, &AssessStockServerWorkerWebSocket::shouldReportStockAssessResponse);

    client.worker.assessOneStock(QStringLiteral("600519"), 5000.0f, 0.1f);
    client.worker.calculateSellOutPrice(QStringLiteral("[]"));
    QTRY_COMPARE(client.errors.size(), 2);
    QCOMPARE(Reports(client.errors), (Reports{noAnswer, noAnswer}));
    // Both requests did reach the server, so these errors mean no answer rather than not sent.
    QCOMPARE(client.server.messages().size(), 2);

    client.server.replyBinary(stockAssessResponse());
    QTRY_COMPARE(reports.size(), 1);
    QTest::qWait(settleTime);
    // The late answer brings no further error.
    QCOMPARE(client.errors.size(), 2);
}

// A lost connection takes the answers of the requests sent on it along: each is reported at
// once, long before its time-out, and the client connects again.
void WebSocketTransportTest::reportsWaitingRequestsWhenTheConnectionIsLost()
{
    // The time-out is ten minutes, so the two errors can only come from the lost connection.
    ConnectedWorker client(600000);
    QVERIFY(client.connect());
    QSignalSpy disconnections(&client.worker, &AssessStockServerWorkerWebSocket::webSocketDisconnected);
    client.worker.assessOneStock(QStringLiteral("600519"), 5000.0f, 0.1f);
    client.worker.calculateFixEffect(10, 12.5f, 1000, 11.0f, 12.0f, 20000);
    QTRY_COMPARE(client.server.messages().size(), 2);

    client.server.closeConnections();

    QTRY_COMPARE(disconnections.size(), 1);
    QCOMPARE(Reports(client.errors), (Reports{noAnswer, noAnswer}));
    // The client reconnects on its own. The server's message list keeps the two earlier messages,
    // so the new request is the third.
    QVERIFY(client.server.waitForHandshake(&client.worker));
    client.worker.calculateSellOutPrice(QStringLiteral("[]"));
    QTRY_COMPARE(client.server.messages().size(), 3);
    // The request on the new connection is not reported as an error.
    QCOMPARE(client.errors.size(), 2);
}

void WebSocketTransportTest::reconnectsAfterTheServerCloses()
{
    const RpcSettingsFile settings(wsSettings);
    FakeAssessStockWebSocketServer server;
    QVERIFY(server.listen());
    AssessStockServerWorkerWebSocket worker(ProgramFeature::UdpTransport);
    QSignalSpy disconnections(&worker, &AssessStockServerWorkerWebSocket::webSocketDisconnected);

    for (int closure = 1; closure <= 3; ++closure) {
        QVERIFY(server.waitForHandshake(&worker));
        server.closeConnections();
        // The count reaching closure + 1 shows the client opened a fresh connection after each
        // close, and one disconnection is reported per close.
        QTRY_COMPARE(server.connectionCount(), closure + 1);
        QCOMPARE(disconnections.size(), closure);
    }
    QVERIFY(server.waitForHandshake(&worker));
    worker.calculateSellOutPrice(QStringLiteral("[]"));

    QTRY_COMPARE(server.messages().size(), 1);
}

void WebSocketTransportTest::backsOffWhileNoServerListens()
{
    const RpcSettingsFile settings(wsSettings);
    AssessStockServerWorkerWebSocket worker(ProgramFeature::UdpTransport);
    QSignalSpy disconnections(&worker, &AssessStockServerWorkerWebSocket::webSocketDisconnected);

    // Every refused attempt is reported, but attempts spread out: 0, 100, 200, 400 ms apart.
    QTest::qWait(1000);
    // By those gaps, about five attempts fall within the first second; the bounds of 2 and 7 leave
    // room for timing on a slow or fast machine.
    const int refusedInFirstSecond = disconnections.size();
    FakeAssessStockWebSocketServer server;
    QVERIFY(server.listen());
    // Back-off does not keep the client from connecting once a server listens.
    QVERIFY(server.waitForHandshake(&worker));
    worker.calculateSellOutPrice(QStringLiteral("[]"));

    QVERIFY2(refusedInFirstSecond >= 2, qPrintable(QString::number(refusedInFirstSecond)));
    QVERIFY2(refusedInFirstSecond <= 7, qPrintable(QString::number(refusedInFirstSecond)));
    QTRY_COMPARE(server.messages().size(), 1);
}

void WebSocketTransportTest::staysClosedUnlessProtocolIsWs_data()
{
    QTest::addColumn<QByteArray>("settings");

    QTest::newRow("no protocol key") << QByteArray("assessStockServerIp: 127.0.0.1\n");
    QTest::newRow("amqp") << QByteArray("protocol: amqp\n");
    QTest::newRow("udp") << QByteArray("protocol: udp\n");
    // The protocol value matches case-sensitively, so WS is refused like any other value.
    QTest::newRow("WS in capitals") << QByteArray("protocol: WS\n");
}

void WebSocketTransportTest::staysClosedUnlessProtocolIsWs()
{
    QFETCH(QByteArray, settings);
    const RpcSettingsFile file(settings);
    FakeAssessStockWebSocketServer server;
    QVERIFY(server.listen());
    AssessStockServerWorkerWebSocket worker(ProgramFeature::UdpTransport);
    QSignalSpy disconnections(&worker, &AssessStockServerWorkerWebSocket::webSocketDisconnected);

    QSignalSpy errors(&worker, &AssessStockServerWorkerWebSocket::shouldReportErrorCode);

    worker.calculateSellOutPrice(QStringLiteral("[]"));
    QTest::qWait(settleTime);

    // With no connection ever opened, there is no refused attempt to report, and the request gets
    // a single not-sent report.
    QCOMPARE(server.connectionCount(), 0);
    QCOMPARE(disconnections.size(), 0);
    QCOMPARE(Reports(errors), Reports{notSent});
}

QTEST_GUILESS_MAIN(WebSocketTransportTest)
#include "tst_assessstockwebsocket.moc"
