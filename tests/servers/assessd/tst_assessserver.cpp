/*
 * Runs one AssessServer over loopback on a price folder holding a single stock, and checks its
 * answers to CBOR requests sent by WebSocket and UDP test clients. initTestCase builds the folder,
 * loads the store and starts the server once. Each test then opens its own clients against that
 * shared server, which is why ignoredMessageCount is read as a rise from its value at the start of
 * the test. Most tests follow a doubtful message with a numbered sell-out request, so a right
 * answer to it shows the server kept serving.
 */
#include "AssessRequests.h"
#include "AssessServer.h"
#include "AssessWebSocketServer.h"
#include "PriceDataStore.h"
#include "PriceFolder.h"
#include "UdpTestClient.h"
#include "WebSocketTestClient.h"

#include <QCborArray>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <vector>

using Transaction = AssessRequests::Transaction;

namespace {
// A sell-out request whose sellPrice, 10 + target / 100, tells which request it answers.
QCborMap numberedRequest(int number)
{
    // One buy of 100 shares at 10.00 costs 1000, so a target of 250 asks for (1000 + 250) / 100 =
    // 12.50.
    return AssessRequests::sellOutPrice({{QStringLiteral("buy"), 10.00, 100}}, number);
}

double numberedSellPrice(int number)
{
    // Computes the expected value with the same formula, so 7 gives 10.07; QCOMPARE on doubles
    // compares fuzzily, so small rounding differences still pass.
    return 10.0 + number / 100.0;
}

double sellPriceOf(const std::optional<QCborMap> &response)
{
    // A missing response becomes -1.0, which no non-negative number yields, so the comparison
    // fails instead of reading an empty optional.
    return response ? response->value(QStringLiteral("sellPrice")).toDouble() : -1.0;
}
} // namespace

class AssessServerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answersOverWebSocketOnTheSameConnection();
    void answersOverUdpToTheSendersPort();
    void fitsTheLargestFixEffectIntoOneDatagram();
    void goesOnAnsweringAfterMalformedMessages_data();
    void goesOnAnsweringAfterMalformedMessages();
    void ignoresWebSocketTextMessages();
    void refusesOversizedWebSocketMessages();
    void answersManyClientsAtOnce();

private:
    PriceFolder m_folder;
    PriceDataStore m_store;
    // Declared after m_store, so it is destroyed before the store it was built from.
    std::unique_ptr<AssessServer> m_server;
};

void AssessServerTest::initTestCase()
{
    // Thirty flat closes for one code, so the random-code request is expected to return that code.
    m_folder.writeCloses(QStringLiteral("603183"), QVector<double>(30, 10.00));
    QVERIFY(m_store.load(m_folder.path()));
    m_server = std::make_unique<AssessServer>(m_store);
    // A failed listen here fails initTestCase, and Qt Test then runs none of the other tests.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 11244, 12091));
}

void AssessServerTest::answersOverWebSocketOnTheSameConnection()
{
    WebSocketTestClient client;
    QVERIFY(client.open());

    // Both requests go over one client, so the second answer shows the connection stayed usable
    // after the first.
    const std::optional<QCborMap> random = client.request(AssessRequests::randomStockCode());
    const std::optional<QCborMap> sellOut = client.request(numberedRequest(250));

    QVERIFY(random);
    QCOMPARE(random->value(QStringLiteral("stockCode")).toString(), QStringLiteral("603183"));
    QCOMPARE(sellPriceOf(sellOut), numberedSellPrice(250));
}

void AssessServerTest::answersOverUdpToTheSendersPort()
{
    UdpTestClient client;
    QVERIFY(client.isBound());

    const std::optional<QCborMap> random = client.request(AssessRequests::randomStockCode());
    const std::optional<QCborMap> sellOut = client.request(numberedRequest(120));

    QVERIFY(random);
    QCOMPARE(random->value(QStringLiteral("stockCode")).toString(), QStringLiteral("603183"));
    QCOMPARE(sellPriceOf(sellOut), numberedSellPrice(120));
}

void AssessServerTest::fitsTheLargestFixEffectIntoOneDatagram()
{
    UdpTestClient client;

    // Cent steps from 990.00 to 999.99 give 1000 fix prices, the most a range may hold, and the
    // large hold, money and profit values make each number long.
    const std::optional<QCborMap> answer =
        client.request(AssessRequests::fixEffect(1000.00, 999999, 999999, 990.00, 999.99, 99999));

    QVERIFY(answer);
    QCOMPARE(answer->value(QStringLiteral("errorCode")).toInteger(), qint64(0));
    QCOMPARE(answer->value(QStringLiteral("fixEffectList")).toArray().size(), 1000);
}

void AssessServerTest::goesOnAnsweringAfterMalformedMessages_data()
{
    QTest::addColumn<bool>("overUdp");
    QTest::addColumn<QByteArray>("message");

    const QByteArray unknownFunction =
        AssessRequests::encode(QCborMap{{QStringLiteral("function"), QStringLiteral("Hello")}});
    const QByteArray array = QCborValue(QCborArray{1, 2, 3}).toCbor();
    // The same four messages are tried on each transport, in rows named "ws: ..." and "udp: ...".
    for (bool overUdp : {false, true}) {
        const char *transport = overUdp ? "udp" : "ws";
        QTest::addRow("%s: not CBOR", transport) << overUdp << QByteArray("not cbor at all");
        QTest::addRow("%s: array", transport) << overUdp << array;
        QTest::addRow("%s: unknown function", transport) << overUdp << unknownFunction;
        QTest::addRow("%s: empty", transport) << overUdp << QByteArray();
    }
}

void AssessServerTest::goesOnAnsweringAfterMalformedMessages()
{
    QFETCH(bool, overUdp);
    QFETCH(QByteArray, message);
    // The server is shared by all tests, so only the rise in the count is checked.
    const int ignoredBefore = m_server->ignoredMessageCount();
    // Qt Test fails the test if no matching warning is logged, and keeps the expected warning out
    // of the output.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ignored a message")));
    WebSocketTestClient webSocket;
    UdpTestClient udp;
    // The WebSocket is opened only for WebSocket rows; for UDP rows the short-circuit skips it.
    QVERIFY(overUdp || webSocket.open());

    // Answers come in request order, so the first answer is the valid request's.
    std::optional<QCborMap> answer;
    if (overUdp) {
        udp.send(message);
        answer = udp.request(numberedRequest(7));
    } else {
        webSocket.send(message);
        answer = webSocket.request(numberedRequest(7));
    }

    QCOMPARE(sellPriceOf(answer), numberedSellPrice(7));
    // Exactly one more ignored message: the malformed one, not the valid request after it, and
    // this holds for the empty message too.
    QCOMPARE(m_server->ignoredMessageCount(), ignoredBefore + 1);
}

void AssessServerTest::ignoresWebSocketTextMessages()
{
    WebSocketTestClient client;
    QVERIFY(client.open());
    const int ignoredBefore = m_server->ignoredMessageCount();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("text message")));

    // JSON naming a real function, sent as a text frame, which the server must not answer.
    client.sendText(QStringLiteral(R"({"function":"GenerateRandomStockCode"})"));
    const std::optional<QCborMap> answer = client.request(numberedRequest(5));

    QCOMPARE(sellPriceOf(answer), numberedSellPrice(5));
    // One response, the sell-out's, so the text frame got no answer at all.
    QCOMPARE(client.responseCount(), 1);
    QCOMPARE(m_server->ignoredMessageCount(), ignoredBefore + 1);
}

void AssessServerTest::refusesOversizedWebSocketMessages()
{
    WebSocketTestClient bystander;
    WebSocketTestClient sender;
    QVERIFY(bystander.open());
    QVERIFY(sender.open());
    const int ignoredBefore = m_server->ignoredMessageCount();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("larger than")));

    // One byte over the limit is enough to be refused.
    sender.send(QByteArray(AssessWebSocketServer::MaximumMessageSize + 1, '\xa0'));

    QVERIFY(sender.waitForDisconnected());
    QCOMPARE(sender.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    QCOMPARE(sender.responseCount(), 0);
    // Polled, since the count may not have risen yet when the client sees the close.
    QTRY_COMPARE(m_server->ignoredMessageCount(), ignoredBefore + 1);
    QCOMPARE(sellPriceOf(bystander.request(numberedRequest(3))), numberedSellPrice(3));
    WebSocketTestClient newcomer;
    QVERIFY(newcomer.open());
    // A connection opened after the refusal must still be accepted and answered.
    QCOMPARE(sellPriceOf(newcomer.request(numberedRequest(4))), numberedSellPrice(4));
}

void AssessServerTest::answersManyClientsAtOnce()
{
    constexpr int webSocketClients = 20;
    constexpr int udpClients = 5;
    constexpr int datagramsPerClient = 10;
    std::vector<std::unique_ptr<WebSocketTestClient>> webSockets;
    std::vector<std::unique_ptr<UdpTestClient>> udps;
    for (int index = 0; index < webSocketClients; ++index) {
        webSockets.push_back(std::make_unique<WebSocketTestClient>());
        QVERIFY(webSockets.back()->open());
    }
    for (int index = 0; index < udpClients; ++index) {
        udps.push_back(std::make_unique<UdpTestClient>());
    }

    // Every request is sent before any answer is read, so the server has all clients waiting at
    // once.
    for (int index = 0; index < webSocketClients; ++index) {
        webSockets.at(index)->send(numberedRequest(index));
    }
    for (int index = 0; index < udpClients; ++index) {
        for (int datagram = 0; datagram < datagramsPerClient; ++datagram) {
            // Numbers start at 1000, so UDP answers cannot be mistaken for the WebSocket ones, 0
            // to 19; client 2's fourth datagram is 1023 and expects 20.23.
            udps.at(index)->send(numberedRequest(1000 + index * datagramsPerClient + datagram));
        }
    }

    for (int index = 0; index < webSocketClients; ++index) {
        QCOMPARE(sellPriceOf(webSockets.at(index)->nextResponse()), numberedSellPrice(index));
    }
    for (int index = 0; index < udpClients; ++index) {
        // Each UDP client's answers are expected in the order its datagrams were sent.
        for (int datagram = 0; datagram < datagramsPerClient; ++datagram) {
            QCOMPARE(sellPriceOf(udps.at(index)->nextResponse()),
                     numberedSellPrice(1000 + index * datagramsPerClient + datagram));
        }
    }
}

QTEST_GUILESS_MAIN(AssessServerTest)
#include "tst_assessserver.moc"
