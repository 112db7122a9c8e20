/*
 * Starts the Brantle and Quillet executables as separate processes against fake assess-stock
 * servers, one over WebSocket and one over UDP, and plays the page through a PageClient on each
 * program's bridge. The expected requests are built byte for byte by the small CBOR encoder in the
 * anonymous namespace and compared with what the fake server captured. The fake server then sends
 * a canned answer built with QCborMap, and the test checks the event the page receives. A second
 * table sends four requests at once under each server behaviour and checks how each one ends, and
 * a last test drops the WebSocket server and expects the page to hear of it.
 */
#include "FakeAssessStockUdpServer.h"
#include "FakeAssessStockWebSocketServer.h"
#include "PageClient.h"
#include "ProgramRunner.h"
#include "Wait.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <QtTest>

namespace {

// An encoder of the few CBOR items the requests use, written out by hand so the test does
// not check the programs' bytes against the programs' own encoder.
QByteArray head(quint8 major, quint64 value)
{
    QByteArray bytes;
    // The major type goes in the top three bits and the argument, or the marker of its size, in
    // the low five: head(5, 4) gives 0xa4, a map of four pairs.
    const auto initial = static_cast<char>(major << 5);
    if (value < 24) {
        // Values below 24 fit in the first byte: text("function") starts with 0x68, a text of
        // eight bytes.
        bytes.append(static_cast<char>(initial | value));
    } else if (value < 0x100) {
        bytes.append(static_cast<char>(initial | 24)).append(static_cast<char>(value));
    } else if (value < 0x10000) {
        // Marker 25 means two big-endian bytes follow: integer(24400) gives 0x19 0x5f 0x50.
        bytes.append(static_cast<char>(initial | 25));
        bytes.append(static_cast<char>(value >> 8)).append(static_cast<char>(value));
    } else {
        // Marker 26 means four big-endian bytes follow, written from the highest byte down.
        bytes.append(static_cast<char>(initial | 26));
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.append(static_cast<char>(value >> shift));
        }
    }
    return bytes;
}

QByteArray text(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    return head(3, utf8.size()) + utf8;
}

QByteArray integer(qint64 value)
{
    // A negative n goes as major type 1 with -1 - n, so -1 becomes 0x20 and -10 becomes 0x29.
    return value >= 0 ? head(0, value) : head(1, -1 - value);
}

// Page numbers arrive as single-precision floats and are widened unchanged.
QByteArray float64(float value)
{
    QByteArray bytes(9, '\0');
    // 0xfb is the one-byte head of a CBOR double, and the eight bytes after it hold the value in
    // network order.
    bytes[0] = static_cast<char>(0xfb);
    // The float is widened first, so float64(3.111f) carries the float's value, not 3.111 as a
    // double.
    qToBigEndian(static_cast<double>(value), bytes.data() + 1);
    return bytes;
}

QByteArray request(const QString &function, const QByteArray &members, int memberCount)
{
    // The map holds one pair more than memberCount, because the function name comes first, ahead
    // of the members, which arrive already encoded as key and value items; the random request with
    // no members gives 0xa1.
    return head(5, memberCount + 1) + text("function") + text(function) + members;
}

QByteArray response(const QVariantMap &members)
{
    // Answers go through Qt's own encoder, since only the requests are compared byte for byte.
    return QCborMap::fromVariantMap(members).toCborValue().toCbor();
}

// The sell-out request sends this JSON as one CBOR text string, not as a nested map.
const QString transactionList =
    QStringLiteral("{\"transactionList\":[{\"type\":\"buy\",\"price\":10.5,\"amount\":1000}], \"targetProfit\": 1838}");

using Arguments = QVariantList;

QByteArray assessAnswer()
{
    // The rows expect 12.345 as 12.35, 7.1289 as 7.13 and the amount 300.9 as 300, while 12 and 8
    // pass through.
    return response({{"function", "StockAssessResponse"},
                     {"averageHoldDateAmount", 12},
                     {"averageHoldProfit", 12.345},
                     {"averageBuyInPrice", 7.1289},
                     {"averageSellPrice", 8},
                     {"averageBuyAmount", 300.9}});
}

QByteArray sellAnswer()
{
    // The fractions test rounding to two places: 0.125 reaches the page as 0.13, -0.125 as -0.12
    // and 9.6667 as 9.67, and errorCode 0 still gives the normal response event.
    return response({{"function", "CalculateSellOutPriceResponse"},
                     {"quitFixPrice", 0.125},
                     {"quitSellPrice", -0.125},
                     {"fixPrice", 12},
                     {"sellPrice", 9.6667},
                     {"errorCode", 0}});
}

QByteArray fixAnswer()
{
    return response({{"function", "CalculateFixEffectResponse"},
                     {"fixEffectList", QVariantList{QVariantMap{{"fixPrice", 2.99}, {"sellPrice", 3.16}},
                                                    QVariantMap{{"fixPrice", 3.0}, {"sellPrice", 3.165}}}}});
}

QByteArray randomAnswer()
{
    return response({{"function", "RandomStockCodeResponse"}, {"stockCode", "600000"}});
}

// What a server that answers says to each of the four requests.
QByteArray answerTo(const QByteArray &request)
{
    // Qt's decoder is used here only to route a captured request to its answer; a function name
    // not in the table gives an empty answer.
    const QString function = QCborValue::fromCbor(request).toMap().value(QStringLiteral("function")).toString();
    const QMap<QString, QByteArray> answers{{QStringLiteral("StockAssessRequest"), assessAnswer()},
                                            {QStringLiteral("CalculateSellOutPrice"), sellAnswer()},
                                            {QStringLiteral("CalculateFixEffect"), fixAnswer()},
                                            {QStringLiteral("GenerateRandomStockCode"), randomAnswer()}};
    return answers.value(function);
}

const Arguments assessCall{"603183", 108615, 1838};
// The page's order is expected profit, hold price, hold amount, low and high fix prices, then
// money input, and the fix-effect request below sends them in a different order.
const Arguments fixCall{1838, 3.111, 24400, 2.99, 3.17, 10000};

// The events that end a request, and how the table below writes them.
const QStringList outcomeEvents{QStringLiteral("assessOneStockResponseEvent"),
                                QStringLiteral("calculateSellOutPriceResponseEvent"),
                                QStringLiteral("calculateFixEffectResponseEvent"),
                                QStringLiteral("randomStockCodeResponseEvent"), QStringLiteral("errorOccurredEvent")};

QString outcome(const PageClient::Event &event)
{
    if (event.first != QLatin1String("errorOccurredEvent")) {
        return event.first;
    }
    // Errors are written with their code and message so they compare with notSent and noAnswer
    // below.
    return QStringLiteral("error %1: %2").arg(event.second.value(0).toInt()).arg(event.second.value(1).toString());
}

// The outcomes a page heard, sorted: answers name no request, so only their number counts.
QStringList outcomes(const PageClient &page)
{
    QStringList heard;
    for (const PageClient::Event &event : page.events()) {
        // Only events that end a request count; others, such as a disconnection, are left out.
        if (outcomeEvents.contains(event.first)) {
            heard << outcome(event);
        }
    }
    heard.sort();
    return heard;
}

const QString notSent =
    QStringLiteral("error 200010: Request could not be sent: the assess-stock server cannot be reached");
const QString noAnswer = QStringLiteral("error 200011: No answer from the assess-stock server");

// How the fake assess-stock server behaves in a row of the table.
enum Server { NoServer, SilentServer, LateServer, AnsweringServer };

} // namespace

// Brantle and Quillet driven through core against a fake assess-stock server: each page
// call leaves as the exact request, and each answer comes back as the page's event.
class AssessStockThroughCoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requestAndAnswer_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("method");
        QTest::addColumn<Arguments>("arguments");
        QTest::addColumn<bool>("overUdp");
        QTest::addColumn<QByteArray>("expectedRequest");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("event");
        QTest::addColumn<Arguments>("expectedArguments");

        const QString brantle = QStringLiteral(BRANTLE_EXECUTABLE);
        const QString quillet = QStringLiteral(QUILLET_EXECUTABLE);

        // Three members, each a key followed by a value; money and profit go as doubles here,
        // while the fix-effect request sends its whole numbers as integers.
        const QByteArray assess = request("StockAssessRequest",
                                          text("stockCode") + text("603183") + text("moneyInput") + float64(108615) +
                                              text("expectedProfit") + float64(1838),
                                          3);
        const QByteArray sell = request("CalculateSellOutPrice", text("transactionList") + text(transactionList), 1);
        const QByteArray fix =
            request("CalculateFixEffect",
                    text("holdPrice") + float64(3.111f) + text("moneyInput") + integer(10000) + text("holdAmount") +
                        integer(24400) + text("fixLowPrice") + float64(2.99f) + text("fixHighPrice") + float64(3.17f) +
                        text("expectedProfit") + integer(1838),
                    6);
        // No members, so the map holds only the function pair.
        const QByteArray random = request("GenerateRandomStockCode", QByteArray(), 0);
        // A 64-bit code whose low 32 bits are 95059 (0x17353).
        const QByteArray errorAnswer =
            response({{"function", "StockAssessResponse"}, {"errorCode", qint64(0x100017353)}});

        // Fix-effect results are compared as fixPrice/sellPrice pairs, and 3.0 prints as 3.
        const Arguments fixEffect{"2.99/3.16 3/3.165"};

        // Each Brantle row runs once with protocol ws and once with udp in the settings, and the
        // overUdp column says which fake server should receive the request.
        for (const QString &protocol : {QStringLiteral("ws"), QStringLiteral("udp")}) {
            const bool udp = protocol == QLatin1String("udp");
            const QByteArray tag = "brantle " + protocol.toLatin1();
            QTest::newRow(tag + " assessment")
                << brantle << protocol << "assessOneStock" << assessCall << udp << assess << assessAnswer()
                << "assessOneStockResponseEvent" << Arguments{12, 12.35, 7.13, 8.0, 300};
            QTest::newRow(tag + " sell-out prices")
                << brantle << protocol << "calculateSellOutPrice" << Arguments{transactionList} << udp << sell
                << sellAnswer() << "calculateSellOutPriceResponseEvent" << Arguments{0.13, -0.12, 12.0, 9.67};
            QTest::newRow(tag + " fix effect") << brantle << protocol << "calculateFixEffect" << fixCall << udp << fix
                                               << fixAnswer() << "calculateFixEffectResponseEvent" << fixEffect;
            // This row sets overUdp even under ws, so the random stock code request is expected on
            // the UDP server either way.
            QTest::newRow(tag + " random stock code always over udp")
                << brantle << protocol << "generateRandomStockCode" << Arguments{} << true << random << randomAnswer()
                << "randomStockCodeResponseEvent" << Arguments{"600000"};
            // The error answer's code has bits set above the low 32, yet the row expects 95059
            // with its message.
            QTest::newRow(tag + " error code")
                << brantle << protocol << "assessOneStock" << assessCall << udp << assess << errorAnswer
                << "errorOccurredEvent" << Arguments{95059, "Stock code is invalid"};
        }
        // Quillet has rows only for WebSocket and only for the sell-out and fix-effect calls.
        QTest::newRow("quillet sell-out prices")
            << quillet << "ws"
            << "calculateSellOutPrice" << Arguments{transactionList} << false << sell << sellAnswer()
            << "calculateSellOutPriceResponseEvent" << Arguments{0.13, -0.12, 12.0, 9.67};
        QTest::newRow("quillet fix effect") << quillet << "ws"
                                            << "calculateFixEffect" << fixCall << false << fix << fixAnswer()
                                            << "calculateFixEffectResponseEvent" << fixEffect;
    }

    void requestAndAnswer()
    {
        QFETCH(QString, executable);
        QFETCH(QString, protocol);
        QFETCH(QString, method);
        QFETCH(Arguments, arguments);
        QFETCH(bool, overUdp);
        QFETCH(QByteArray, expectedRequest);
        QFETCH(QByteArray, answer);
        QFETCH(QString, event);
        QFETCH(Arguments, expectedArguments);

        FakeAssessStockWebSocketServer webSocketServer;
        FakeAssessStockUdpServer udpServer;
        QVERIFY(webSocketServer.listen());
        QVERIFY(udpServer.bind());

        ProgramRunner program(executable);
        // The settings name the transport and point the program at the fake servers on the local
        // host.
        program.writeSettings("rpcsubsystem.yml",
                              "protocol: " + protocol.toUtf8() + "\nassessStockServerIp: 127.0.0.1\n");
        QVERIFY(program.start());
        // The bridge port follows the executable: 1926 for Quillet, 9502 for Brantle.
        const quint16 bridgePort = executable.endsWith("quillet") ? 1926 : 9502;
        QVERIFY(program.waitForListening(bridgePort));
        if (protocol == QLatin1String("ws")) {
            // Under ws the program connects to the fake server on its own, and the test waits for
            // that connection before the page calls anything.
            QVERIFY(waitUntil([&] { return webSocketServer.connectionCount() > 0; }));
        }
        PageClient page(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(bridgePort)));
        QVERIFY(page.waitUntilReady());

        page.call(method, arguments);
        if (overUdp) {
            QVERIFY(waitUntil([&] { return !udpServer.payloads().isEmpty(); }));
            // Hex with spaces shows a mismatch byte by byte, and the other server must have
            // received nothing.
            QCOMPARE(udpServer.payloads().first().toHex(' '), expectedRequest.toHex(' '));
            QVERIFY(webSocketServer.messages().isEmpty());
            // The answer goes back on the transport the request came in on.
            udpServer.reply(answer);
        } else {
            QVERIFY(waitUntil([&] { return !webSocketServer.messages().isEmpty(); }));
            QCOMPARE(webSocketServer.messages().first().toHex(' '), expectedRequest.toHex(' '));
            QVERIFY(udpServer.payloads().isEmpty());
            webSocketServer.replyBinary(answer);
        }

        // If the event never comes, the program's output is printed to help find why.
        QVERIFY2(page.waitForEvent(event), qPrintable(program.output()));
        const Arguments received = page.events(event).first().second;
        // The fix-effect event carries a JSON string, which is compared by its pairs; the other
        // events carry one value per field.
        if (event == QLatin1String("calculateFixEffectResponseEvent")) {
            compareFixEffect(received.value(0).toString(), expectedArguments.value(0).toString());
        } else {
            compareArguments(received, expectedArguments);
        }
    }

    // Every request of the page ends, over either transport, whatever the server does: in its
    // answer, or in an error that says why there is none, and in nothing else. The four
    // requests go out together; the time-outs are shortened but for one row, which keeps
    // the default of 5 s.
    void everyRequestEnds_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<int>("server");
        QTest::addColumn<int>("answerTimeout");
        QTest::addColumn<QStringList>("expected");

        const QStringList answers{
            QStringLiteral("assessOneStockResponseEvent"), QStringLiteral("calculateSellOutPriceResponseEvent"),
            QStringLiteral("calculateFixEffectResponseEvent"), QStringLiteral("randomStockCodeResponseEvent")};
        const QStringList unanswered{noAnswer, noAnswer, noAnswer, noAnswer};
        const int shortTimeout = 3000;

        // The random stock code goes over UDP in every row.
        QTest::newRow("ws, no server") << "ws" << int(NoServer) << shortTimeout
                                       << QStringList{notSent, notSent, notSent, noAnswer};
        QTest::newRow("ws, server never answers") << "ws" << int(SilentServer) << shortTimeout << unanswered;
        QTest::newRow("ws, server answers late") << "ws" << int(LateServer) << shortTimeout << unanswered + answers;
        QTest::newRow("ws, server answers") << "ws" << int(AnsweringServer) << shortTimeout << answers;
        QTest::newRow("udp, no server") << "udp" << int(NoServer) << shortTimeout << unanswered;
        QTest::newRow("udp, server never answers, default time-out") << "udp" << int(SilentServer) << 0 << unanswered;
        QTest::newRow("udp, server answers late") << "udp" << int(LateServer) << shortTimeout << unanswered + answers;
        QTest::newRow("udp, server answers") << "udp" << int(AnsweringServer) << shortTimeout << answers;
    }

    void everyRequestEnds()
    {
        QFETCH(QString, protocol);
        QFETCH(int, server);
        QFETCH(int, answerTimeout);
        QFETCH(QStringList, expected);
        const bool udp = protocol == QLatin1String("udp");
        FakeAssessStockWebSocketServer webSocketServer;
        FakeAssessStockUdpServer udpServer;
        // With NoServer neither fake server binds, so a ws program has nothing to connect to and
        // UDP datagrams go unanswered; SilentServer listens but never replies.
        if (server != NoServer) {
            QVERIFY(webSocketServer.listen());
            QVERIFY(udpServer.bind());
        }
        ProgramRunner program(QStringLiteral(BRANTLE_EXECUTABLE));
        program.writeSettings("rpcsubsystem.yml",
                              "protocol: " + protocol.toUtf8() + "\nassessStockServerIp: 127.0.0.1\n");
        // An answerTimeout of 0 leaves the variable unset so the program keeps its default;
        // otherwise the time-out is shortened to 3000 ms.
        if (answerTimeout > 0) {
            program.setEnvironment(QStringLiteral("OMBREL_ANSWER_TIMEOUT_MS"), QString::number(answerTimeout));
        }
        QVERIFY(program.start());
        QVERIFY(program.waitForListening(9502));
        // Without a server there is no connection to wait for, and under udp there is none either.
        if (!udp && server != NoServer) {
            QVERIFY(waitUntil([&] { return webSocketServer.connectionCount() > 0; }));
        }
        PageClient page(QUrl(QStringLiteral("ws://127.0.0.1:9502")));
        QVERIFY(page.waitUntilReady());

        // All four go out at once, with no wait between them, so their time-outs run together.
        page.call(QStringLiteral("assessOneStock"), assessCall);
        page.call(QStringLiteral("calculateSellOutPrice"), {transactionList});
        page.call(QStringLiteral("calculateFixEffect"), fixCall);
        page.call(QStringLiteral("generateRandomStockCode"));
        if (server == LateServer || server == AnsweringServer) {
            // Under ws three requests use the WebSocket and the random stock code uses UDP; under
            // udp all four use UDP.
            const int overWebSocket = udp ? 0 : 3;
            QVERIFY(waitUntil([&] {
                return webSocketServer.messages().size() == overWebSocket &&
                       udpServer.payloads().size() == 4 - overWebSocket;
            }));
            if (server == LateServer) {
                // A late server first waits for the four noAnswer errors, so its answers come
                // after every time-out and the page hears both.
                QVERIFY(waitUntil([&] { return outcomes(page).count(noAnswer) == 4; }));
            }
            // Each captured request gets its own answer, routed by its function name.
            for (const QByteArray &request : webSocketServer.messages()) {
                webSocketServer.replyBinary(answerTo(request));
            }
            for (const QByteArray &request : udpServer.payloads()) {
                udpServer.reply(answerTo(request));
            }
        }

        // outcomes() returns a sorted list, so the expected list is sorted too.
        std::sort(expected.begin(), expected.end());
        // This waits for at least as many outcomes as expected and prints what was heard on
        // failure; the next wait gives extra outcomes time to show.
        QVERIFY2(waitUntil([&] { return outcomes(page).size() >= expected.size(); }),
                 qPrintable(outcomes(page).join(QStringLiteral(", "))));
        // Long enough for a time-out that should not come to have come.
        QTest::qWait(server == AnsweringServer ? answerTimeout + 500 : 500);
        QCOMPARE(outcomes(page), expected);
    }

    void webSocketLossReachesThePage()
    {
        auto webSocketServer = std::make_unique<FakeAssessStockWebSocketServer>();
        QVERIFY(webSocketServer->listen());
        ProgramRunner program(QStringLiteral(BRANTLE_EXECUTABLE));
        program.writeSettings("rpcsubsystem.yml", "protocol: ws\n");
        QVERIFY(program.start());
        QVERIFY(program.waitForListening(9502));
        QVERIFY(waitUntil([&] { return webSocketServer->connectionCount() > 0; }));
        PageClient page(QUrl(QStringLiteral("ws://127.0.0.1:9502")));
        QVERIFY(page.waitUntilReady());

        // Destroying the fake server closes the program's WebSocket connection, and the page must
        // hear of it as an event.
        webSocketServer.reset();
        QVERIFY(page.waitForEvent("webSocketDisconnectedEvent"));
    }

private:
    static void compareArguments(const Arguments &received, const Arguments &expected)
    {
        // Sizes are compared first, so a missing or extra argument fails before the loop.
        QCOMPARE(received.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            // Doubles are compared within 1e-5 and everything else as strings, so an expected int
            // such as 300 needs the received value to print as 300.
            if (expected.at(i).type() == QVariant::Double) {
                // Prices travel as single-precision floats.
                QVERIFY2(qAbs(received.at(i).toDouble() - expected.at(i).toDouble()) < 1e-5,
                         qPrintable(QStringLiteral("argument %1: %2").arg(i).arg(received.at(i).toDouble())));
            } else {
                QCOMPARE(received.at(i).toString(), expected.at(i).toString());
            }
        }
    }

    // expected lists "fixPrice/sellPrice" pairs separated by spaces.
    static void compareFixEffect(const QString &json, const QString &expected)
    {
        // A string that does not parse gives an empty object and no pairs, which fails the
        // comparison.
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        QStringList pairs;
        for (const QJsonValue &entry : object.value("fixEffectList").toArray()) {
            pairs << QStringLiteral("%1/%2")
                         .arg(entry.toObject().value("fixPrice").toDouble())
                         .arg(entry.toObject().value("sellPrice").toDouble());
        }
        QCOMPARE(pairs.join(' '), expected);
        // The JSON must be in indented form, with fixEffectList as a top-level key on its own
        // line.
        QVERIFY(json.contains("\n    \"fixEffectList\": ["));
    }
};

QTEST_MAIN(AssessStockThroughCoreTest)
#include "tst_assessstockthroughcore.moc"
