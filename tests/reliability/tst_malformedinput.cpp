/*
 * Feeds one running program input that breaks the web-channel protocol, the WebSocket protocol or
 * the assess-stock answer format, then checks that it still runs and still answers. The bridge
 * test first sends each protocol-breaking frame over a fresh raw peer. It then opens a rogue
 * web-channel client that reads core's method table from the bridge's reply and sends every
 * malformed text frame plus every core method with wrong arguments. The two assess-stock tests
 * push the malformed CBOR responses from the server side, over WebSocket and over UDP, then make
 * one real call and check that its answer arrives. verifyAnswering is the closing check of the
 * bridge test.
 */
#include "AnsweringAssessStockServer.h"
#include "FakeAssessStockUdpServer.h"
#include "FakeAssessStockWebSocketServer.h"
#include "PageClient.h"
#include "ProgramRunner.h"
#include "ProgramSetup.h"
#include "RawWebSocketPeer.h"
#include "Wait.h"

#include <QCborMap>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUdpSocket>
#include <QWebSocket>
#include <QtTest>

#include <memory>

namespace {

// Builds a call on core with a method index and a raw JSON argument array spliced in unescaped,
// always with id 1; for example invoke(3, "[]") gives
// {"type":6,"object":"core","method":3,"args":[],"id":1}.
QByteArray invoke(int method, const QByteArray &arguments)
{
    return "{\"type\":6,\"object\":\"core\",\"method\":" + QByteArray::number(method) + ",\"args\":" + arguments +
           ",\"id\":1}";
}

// Web-channel messages no page of ours sends. Method numbers 0 to 4 are QObject's own
// (destroyed, destroyed, objectNameChanged, deleteLater, a private slot).
QList<QByteArray> malformedTextFrames()
{
    // The list runs from frames that are not JSON objects, through objects lacking object or
    // method, to well-formed calls that name an unknown object, give out-of-range or negative
    // indices or carry property and signal indices far beyond any member, ending with 100000
    // unclosed brackets and a 4 MiB string.
    return {"",
            "[1,2]",
            "42",
            "hello",
            "{\"type\":",
            "{}",
            "{\"type\":6}",
            "{\"type\":6,\"object\":\"core\"}",
            "{\"type\":6,\"object\":\"nobody\",\"method\":5,\"args\":[]}",
            "{\"type\":6,\"object\":\"core\",\"method\":\"x\",\"args\":\"x\"}",
            invoke(9999, "[]"),
            invoke(-1, "[]"),
            invoke(0, "[null]"),
            invoke(2, "[\"renamed\"]"),
            invoke(3, "[]"),
            invoke(4, "[null]"),
            invoke(4, "[123456789]"),
            "{\"type\":9,\"object\":\"core\",\"property\":0,\"value\":\"renamed\"}",
            "{\"type\":9,\"object\":\"core\",\"property\":999,\"value\":1}",
            "{\"type\":7,\"object\":\"core\",\"signal\":-5}",
            "{\"type\":8,\"object\":\"core\",\"signal\":99999}",
            "{\"type\":5,\"data\":{\"a\":[1,2,3]}}",
            "{\"type\":99}",
            "{\"type\":3,\"id\":{\"nested\":true}}",
            QByteArray(100000, '['),
            "\"" + QByteArray(4 * 1024 * 1024, 'a') + "\""};
}

// Every method of core, signals included (a page may invoke those too), with arguments of
// every wrong kind; all but the two that quit the program.
QList<QByteArray> invocationsWithWrongArguments(const QJsonObject &core)
{
    QList<QByteArray> frames;
    // core is the object description taken from the bridge's reply; each entry of its methods
    // array is read as a name at index 0 and a method index at index 1.
    for (const QJsonValue &member : core.value(QStringLiteral("methods")).toArray()) {
        // Each method is listed by name and again by signature.
        const QString name = member.toArray().at(0).toString().section(QLatin1Char('('), 0, 0);
        // Invoking either of these ends the program, and the final check that the process is still
        // running would then fail for a reason other than malformed input.
        if (name == QLatin1String("quit") || name == QLatin1String("shouldQuit")) {
            continue;
        }
        // Three argument lists for each method: none, then six values of mixed JSON kinds, then
        // numbers outside int range (1.5e19 exceeds qint64, -2147483649 is one below the smallest
        // int) and a numeric string.
        for (const QByteArray &arguments : {QByteArray("[]"), QByteArray("[{\"a\":1},[1],null,true,\"x\",1e308]"),
                                            QByteArray("[1e308,-1e308,1.5e19,-2147483649,\"1\",null]")}) {
            // Each listing yields three frames, so a method listed by name and by signature yields
            // six.
            frames << invoke(member.toArray().at(1).toInt(), arguments);
        }
    }
    return frames;
}

// Frames that break the WebSocket protocol itself.
QList<QByteArray> malformedRawFrames()
{
    using Peer = RawWebSocketPeer;
    // Each entry is one whole transmission for its own raw peer; the sixth joins two Text frames
    // into a single send, the first built with false as its third argument and holding only the
    // start of a JSON message.
    return {Peer::frame(Peer::Text, "\xc3\x28 invalid UTF-8"),
            Peer::frame(Peer::Text, "{\"type\":3,\"id\":1}", true, 0x7),
            Peer::frame(Peer::Opcode(0x3), "unknown opcode"),
            Peer::frame(Peer::Ping, QByteArray(200, 'p')),
            Peer::frame(Peer::Continuation, "no start"),
            Peer::frame(Peer::Text, "{\"type\":", false) + Peer::frame(Peer::Text, "3}"),
            Peer::frame(Peer::Close, "\x03\xe7"),
            QByteArray::fromHex("817f7fffffffffffffff00000000")};
}

// Returns depth copies of the byte 0x81 followed by one zero byte; for example nested(3) is 81 81
// 81 00, and nested(60000) is 60001 bytes long.
QByteArray nested(int depth)
{
    return QByteArray(depth, char(0x81)) + QByteArray(1, '\0');
}

// CBOR that is not one response: the stored response corpus, the fuzzer's seeds and a few
// more, each of which a server might send.
QList<QByteArray> malformedResponses()
{
    // The fixed cases come first: empty input, 65000 bytes of 0xff, nested(60000), short hex
    // sequences, a map whose function field is an integer rather than a string, and the first 10
    // bytes of whatever probe() returns.
    QList<QByteArray> responses{QByteArray(),
                                QByteArray(65000, char(0xff)),
                                nested(60000),
                                QByteArray::fromHex("baffffffff"),
                                QByteArray::fromHex("7b7fffffffffffffff"),
                                QByteArray::fromHex("d9d9f7d9d9f7c0c0c0"),
                                QByteArray::fromHex("f7"),
                                QCborMap{{QStringLiteral("function"), 12}}.toCborValue().toCbor(),
                                FakeAssessStockWebSocketServer::probe().left(10)};
    // Both folders come from compile-time macros; a folder that is absent or empty adds nothing,
    // because entryInfoList then returns an empty list.
    for (const QString &folder : {QStringLiteral(OMBREL_RPC_RESPONSE_CORPUS), QStringLiteral(OMBREL_RPC_FUZZ_SEEDS)}) {
        // Sorting by name keeps the order of responses the same on every run.
        for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
            QFile input(file.filePath());
            // A file that cannot be opened is skipped without failing the test.
            if (input.open(QIODevice::ReadOnly)) {
                responses << input.readAll();
            }
        }
    }
    return responses;
}

// Puts page in quitFixPrice and call in quitSellPrice; the tests read these back as the event's
// arguments 0 and 1, so sellOutAnswer(7, 1) is later checked for 7 at index 0.
QByteArray sellOutAnswer(int page, int call)
{
    return QCborMap{{QStringLiteral("function"), QStringLiteral("CalculateSellOutPriceResponse")},
                    {QStringLiteral("quitFixPrice"), page},
                    {QStringLiteral("quitSellPrice"), call},
                    {QStringLiteral("errorCode"), 0}}
        .toCborValue()
        .toCbor();
}

// The UDP test sends this shape both from the fake server and from a second socket, and tells them
// apart by the code string.
QByteArray randomStockCodeAnswer(const QString &code)
{
    return QCborMap{{QStringLiteral("function"), QStringLiteral("RandomStockCodeResponse")},
                    {QStringLiteral("stockCode"), code}}
        .toCborValue()
        .toCbor();
}

} // namespace

// Malformed input from every side a program listens to: its pages, its assess-stock server
// over the WebSocket and over UDP. Each program keeps running and keeps answering.
class MalformedInputTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row per program; each row starts its own server and program in the test below.
    void bridgeShrugsOffMalformedFrames_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::newRow("quillet") << ProgramSetup::quillet();
        QTest::newRow("brantle") << ProgramSetup::brantle();
    }

    void bridgeShrugsOffMalformedFrames()
    {
        QFETCH(QString, executable);
        // The server listens before the program starts so that the program's assess-stock link can
        // come up, which waitForAssessStockLink confirms.
        AnsweringAssessStockServer server;
        QVERIFY(server.listen());
        ProgramRunner program(executable);
        ProgramSetup::prepare(program, "ws");
        QVERIFY(ProgramSetup::start(program, executable));
        PageClient page(ProgramSetup::bridgeUrl(executable));
        QVERIFY(page.waitUntilReady());
        QVERIFY(ProgramSetup::waitForAssessStockLink(page));

        // Each raw frame gets a fresh peer, destroyed at the end of its pass, so whatever one bad
        // frame does to its connection cannot affect the next frame.
        for (const QByteArray &frame : malformedRawFrames()) {
            RawWebSocketPeer peer;
            QVERIFY(peer.open(ProgramSetup::bridgePort(executable)));
            peer.send(frame);
        }
        QWebSocket rogue;
        QJsonObject core;
        // Only a reply whose data holds a core entry is kept, so other messages cannot overwrite
        // it; core stays empty until that reply arrives.
        connect(&rogue, &QWebSocket::textMessageReceived, this, [&core](const QString &message) {
            const QJsonObject data = QJsonDocument::fromJson(message.toUtf8()).object().value("data").toObject();
            if (data.contains(QStringLiteral("core"))) {
                core = data.value(QStringLiteral("core")).toObject();
            }
        });
        rogue.open(ProgramSetup::bridgeUrl(executable));
        QVERIFY(waitUntil([&] { return rogue.state() == QAbstractSocket::ConnectedState; }));
        // Asks the bridge for its object table; the reply's data.core lists core's methods, which
        // invocationsWithWrongArguments turns into calls.
        rogue.sendTextMessage(QStringLiteral("{\"type\":3,\"id\":0}"));
        QVERIFY(waitUntil([&] { return !core.isEmpty(); }));
        // Every frame goes out twice, as a text message and as the same bytes in a binary message,
        // so both text and binary handling see each case.
        for (const QByteArray &frame : malformedTextFrames() + invocationsWithWrongArguments(core)) {
            rogue.sendTextMessage(QString::fromUtf8(frame));
            rogue.sendBinaryMessage(frame);
        }
        // Flushing pushes out the queued frames; the one-second wait gives the program time to
        // process them before the checks begin.
        rogue.flush();
        QTest::qWait(1000);

        verifyAnswering(program, page, executable);
    }

    void assessStockServerSendsNonsense()
    {
        FakeAssessStockWebSocketServer server;
        QVERIFY(server.listen());
        ProgramRunner program(ProgramSetup::brantle());
        ProgramSetup::prepare(program, "ws");
        QVERIFY(ProgramSetup::start(program, ProgramSetup::brantle()));
        PageClient page(ProgramSetup::bridgeUrl(ProgramSetup::brantle()));
        QVERIFY(page.waitUntilReady());
        // Replies can only go out over a connection, so the test waits until the program has
        // connected to the fake server.
        QVERIFY(waitUntil([&] { return server.latestConnection(); }));

        // Each response goes both as binary and as its hex digits in a text message, so the text
        // path also receives every case.
        for (const QByteArray &response : malformedResponses()) {
            server.replyBinary(response);
            server.replyText(QString::fromLatin1(response.toHex()));
        }
        QTest::qWait(1000);

        const QString answer = QStringLiteral("calculateSellOutPriceResponseEvent");
        const int answersBefore = page.events(answer).size();
        // Each attempt sends a call, answers it as page 7, call 1, and allows 300 ms for a new
        // event; an attempt that goes unheard is repeated until the outer wait gives up.
        QVERIFY(waitUntil([&] {
            page.call(QStringLiteral("calculateSellOutPrice"), {QStringLiteral("7:1")});
            server.replyBinary(sellOutAnswer(7, 1));
            return waitUntil([&] { return page.events(answer).size() > answersBefore; }, 300);
        }));
        // Index 0 carries quitFixPrice, here the 7 passed to sellOutAnswer.
        QCOMPARE(page.events(answer).last().second.value(0).toInt(), 7);
        QCOMPARE(program.process().state(), QProcess::Running);
    }

    void datagramsThatMakeNoSense()
    {
        FakeAssessStockUdpServer server;
        QVERIFY(server.bind());
        ProgramRunner program(ProgramSetup::brantle());
        ProgramSetup::prepare(program, "udp");
        QVERIFY(ProgramSetup::start(program, ProgramSetup::brantle()));
        PageClient page(ProgramSetup::bridgeUrl(ProgramSetup::brantle()));
        QVERIFY(page.waitUntilReady());
        // This first call makes the program send a datagram, which is how the fake server learns
        // the program's port.
        page.call(QStringLiteral("generateRandomStockCode"));
        QVERIFY(waitUntil([&] { return server.clientPort() != 0; }));

        QUdpSocket stranger;
        // Port 0 lets the system pick a free port, so the stranger sends from an address the
        // program has not talked to.
        QVERIFY(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));
        for (const QByteArray &response : malformedResponses()) {
            server.reply(response);
            // Alongside each nonsense reply from the server, a well-formed answer carrying the
            // code "stranger" arrives from another port; the loop at the end checks that none of
            // them reached the page.
            stranger.writeDatagram(randomStockCodeAnswer(QStringLiteral("stranger")), QHostAddress::LocalHost,
                                   server.clientPort());
        }
        QTest::qWait(1000);

        page.call(QStringLiteral("generateRandomStockCode"));
        // Two datagrams means the first call and this one; the real answer is sent only once the
        // second request has arrived.
        QVERIFY(waitUntil([&] { return server.datagrams().size() == 2; }));
        server.reply(randomStockCodeAnswer(QStringLiteral("600000")));
        const QString answer = QStringLiteral("randomStockCodeResponseEvent");
        QVERIFY(waitUntil([&] {
            return !page.events(answer).isEmpty() &&
                   page.events(answer).last().second.value(0).toString() == QLatin1String("600000");
        }));
        for (const PageClient::Event &event : page.events(answer)) {
            QVERIFY(event.second.value(0).toString() != QLatin1String("stranger"));
        }
        QCOMPARE(program.process().state(), QProcess::Running);
    }

private:
    // Checks that the process still runs (showing the last 3000 characters of its output if not),
    // that a new call "3:4" comes back with 4 at index 1, and that a page connecting now still
    // sees the response signal.
    static void verifyAnswering(ProgramRunner &program, PageClient &page, const QString &executable)
    {
        QVERIFY2(program.process().state() == QProcess::Running, qPrintable(program.output().right(3000)));
        page.call(QStringLiteral("calculateSellOutPrice"), {QStringLiteral("3:4")});
        QVERIFY(waitUntil([&] {
            const auto answers = page.events(QStringLiteral("calculateSellOutPriceResponseEvent"));
            return !answers.isEmpty() && answers.last().second.value(1).toInt() == 4;
        }));
        PageClient newcomer(ProgramSetup::bridgeUrl(executable));
        QVERIFY(newcomer.waitUntilReady());
        QVERIFY(newcomer.signalNames().contains(QStringLiteral("calculateSellOutPriceResponseEvent")));
    }
};

QTEST_GUILESS_MAIN(MalformedInputTest)
#include "tst_malformedinput.moc"
