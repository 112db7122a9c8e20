/*
 * Drives a Communicator against a fake WebSocket server and a fake UDP server on loopback, with
 * the settings file written first from each row's text. Routing rows send one request of every
 * kind and check which server received which, by the function name inside each CBOR message.
 * Report rows have one server answer and wait for the matching facade signal. The disconnection
 * test closes the server side and expects the facade to report it and connect again.
 */
#include "Communicator.h"
#include "FakeAssessStockUdpServer.h"
#include "FakeAssessStockWebSocketServer.h"
#include "RpcSettingsFile.h"

#include <QCborArray>
#include <QCborMap>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Long enough for a connection or datagram that was going to happen on loopback to have
// happened.
constexpr int settleTime = 300;

// Pulls the function name out of each message; a message that is not a CBOR map, or has no
// function key, still adds an empty string, so the list keeps one entry per message.
QStringList functions(const QList<QByteArray> &messages)
{
    QStringList names;
    for (const QByteArray &message : messages) {
        names.append(QCborValue::fromCbor(message).toMap().value(QLatin1String("function")).toString());
    }
    return names;
}

// Builds the CBOR bytes of a server answer holding only the function name and one other key.
QByteArray response(const char *function, const char *key, const QCborValue &value)
{
    QCborMap map{{QStringLiteral("function"), QString::fromLatin1(function)}};
    map.insert(QString::fromLatin1(key), value);
    return map.toCborValue().toCbor();
}

// What each program builds its communicator with.
ProgramFeatures featuresOf(const QString &program)
{
    return program == QLatin1String("Quillet") ? ProgramFeatures(ProgramFeature::FaceMasking)
                                               : ProgramFeatures(ProgramFeature::UdpTransport);
}

} // namespace

// The facade with both fake servers listening: which transport carries each request, and
// that every report reaches the facade's own signals.
class CommunicatorTest : public QObject {
    Q_OBJECT
private slots:
    void routesRequests_data();
    void routesRequests();
    void forwardsReports_data();
    void forwardsReports();
    void forwardsDisconnections();

private:
    static void sendEveryRequest(Communicator &communicator);
};

// The routing rows list expected names in this same call order, so reordering these calls changes
// what every row must expect.
void CommunicatorTest::sendEveryRequest(Communicator &communicator)
{
    communicator.assessOneStock(QStringLiteral("600519"), 5000.0f, 0.1f);
    communicator.calculateFixEffect(10, 12.5f, 1000, 11.0f, 12.0f, 20000);
    communicator.calculateSellOutPrice(QStringLiteral("[]"));
    communicator.generateRandomStockCode();
}

void CommunicatorTest::routesRequests_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("webSocketOpened");
    QTest::addColumn<QStringList>("overWebSocket");
    QTest::addColumn<QStringList>("overUdp");

    const QString assess = QStringLiteral("StockAssessRequest");
    const QString fixEffect = QStringLiteral("CalculateFixEffect");
    const QString sellOut = QStringLiteral("CalculateSellOutPrice");
    const QString random = QStringLiteral("GenerateRandomStockCode");

    // Each row gives the program, the settings text, whether a WebSocket connection should open,
    // and the names expected at each server in send order. In every Brantle row the random code
    // goes over UDP, and a protocol that leaves the WebSocket closed means the other three
    // requests reach neither server.
    QTest::newRow("Brantle, ws: random code still over UDP")
        << "Brantle" << QByteArray("protocol: ws\n") << true << QStringList{assess, fixEffect, sellOut}
        << QStringList{random};
    QTest::newRow("Brantle, udp: everything over UDP")
        << "Brantle" << QByteArray("protocol: udp\n") << false << QStringList()
        << QStringList{assess, fixEffect, sellOut, random};
    QTest::newRow("Brantle, UDP in capitals: WebSocket, which stays closed")
        << "Brantle" << QByteArray("protocol: UDP\n") << false << QStringList() << QStringList{random};
    QTest::newRow("Brantle, no protocol key: amqp, WebSocket stays closed")
        << "Brantle" << QByteArray("assessStockServerIp: 127.0.0.1\n") << false << QStringList() << QStringList{random};
    // Quillet is built without the UDP transport, and in both of its rows neither the assessment
    // nor the random code reaches either server.
    QTest::newRow("Quillet, ws: only fix effect and sell-out price")
        << "Quillet" << QByteArray("protocol: ws\n") << true << QStringList{fixEffect, sellOut} << QStringList();
    QTest::newRow("Quillet, udp: no UDP transport at all")
        << "Quillet" << QByteArray("protocol: udp\n") << false << QStringList() << QStringList();
}

void CommunicatorTest::routesRequests()
{
    QFETCH(QString, program);
    QFETCH(QByteArray, settings);
    QFETCH(bool, webSocketOpened);
    QFETCH(QStringList, overWebSocket);
    QFETCH(QStringList, overUdp);
    const RpcSettingsFile file(settings);
    FakeAssessStockWebSocketServer webSocketServer;
    QVERIFY(webSocketServer.listen());
    FakeAssessStockUdpServer udpServer;
    QVERIFY(udpServer.bind());
    Communicator communicator(featuresOf(program));
    // When a connection is expected, requests go out only after its handshake, so none are sent
    // while the WebSocket is still opening.
    if (webSocketOpened) {
        QVERIFY(webSocketServer.waitForHandshake(&communicator));
    }

    sendEveryRequest(communicator);

    // QTRY_COMPARE polls until the lists match; the wait and second comparison afterwards catch a
    // duplicate or stray message that arrives late, which the first check would already have
    // passed.
    QTRY_COMPARE(functions(webSocketServer.messages()), overWebSocket);
    QTRY_COMPARE(functions(udpServer.payloads()), overUdp);
    QTest::qWait(settleTime);
    QCOMPARE(functions(webSocketServer.messages()), overWebSocket);
    QCOMPARE(functions(udpServer.payloads()), overUdp);
    QCOMPARE(webSocketServer.connectionCount(), webSocketOpened ? 1 : 0);
}

void CommunicatorTest::forwardsReports_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QByteArray>("signal");

    // One answer per facade signal; the last is an assessment answer carrying an error code,
    // expected on the error signal instead of the assessment one.
    const QList<QPair<QByteArray, QByteArray>> reports{
        {response("StockAssessResponse", "averageBuyAmount", 300),
         "shouldReportStockAssessResponse(int,float,float,float,int)"},
        {response("CalculateSellOutPriceResponse", "sellPrice", 12.5),
         "shouldReportCalculateSellOutPriceResponse(float,float,float,float)"},
        {response("CalculateFixEffectResponse", "fixEffectList", QCborArray()),
         "shouldReportCalculateFixEffectResponse(QString)"},
        {response("RandomStockCodeResponse", "stockCode", QStringLiteral("600519")),
         "shouldReportRandomStockCodeResponse(QString)"},
        {response("StockAssessResponse", "errorCode", 95059), "shouldReportErrorCode(qint64,QString)"},
    };
    // Every answer is tried over both transports, giving ten rows named from the signal text
    // before its parenthesis, e.g. "shouldReportErrorCode over udp".
    for (const QString &transport : {QStringLiteral("ws"), QStringLiteral("udp")}) {
        for (const auto &report : reports) {
            const QByteArray name = report.second.left(report.second.indexOf('('));
            QTest::addRow("%s over %s", name.constData(), qPrintable(transport))
                << transport << report.first << report.second;
        }
    }
}

void CommunicatorTest::forwardsReports()
{
    QFETCH(QString, transport);
    QFETCH(QByteArray, response);
    QFETCH(QByteArray, signal);
    const RpcSettingsFile file("protocol: ws\n");
    FakeAssessStockWebSocketServer webSocketServer;
    QVERIFY(webSocketServer.listen());
    FakeAssessStockUdpServer udpServer;
    QVERIFY(udpServer.bind());
    Communicator communicator(featuresOf(QStringLiteral("Brantle")));
    // Prefixing '2' builds the same string the SIGNAL() macro does, letting the spy connect by a
    // signature held in row data; isValid fails if no such signal exists.
    QSignalSpy reports(&communicator, QByteArray('2' + signal).constData());
    QVERIFY(reports.isValid());
    // Before any reply, the WebSocket must be connected and the UDP server must hold a datagram
    // from the communicator, here from the random-code request.
    QTRY_COMPARE(webSocketServer.connectionCount(), 1);
    communicator.generateRandomStockCode();
    QTRY_COMPARE(udpServer.datagrams().size(), 1);

    if (transport == QLatin1String("ws")) {
        webSocketServer.replyBinary(response);
    } else {
        udpServer.reply(response);
    }

    QTRY_COMPARE(reports.size(), 1);
}

void CommunicatorTest::forwardsDisconnections()
{
    const RpcSettingsFile file("protocol: ws\n");
    FakeAssessStockWebSocketServer webSocketServer;
    QVERIFY(webSocketServer.listen());
    Communicator communicator(featuresOf(QStringLiteral("Brantle")));
    QSignalSpy disconnections(&communicator, &Communicator::webSocketDisconnected);
    QTRY_COMPARE(webSocketServer.connectionCount(), 1);

    // After the server drops the connection, the facade must report the loss once and then open a
    // second connection by itself.
    webSocketServer.closeConnections();

    QTRY_COMPARE(disconnections.size(), 1);
    QTRY_COMPARE(webSocketServer.connectionCount(), 2);
}

QTEST_GUILESS_MAIN(CommunicatorTest)
#include "tst_communicator.moc"
