/*
 * Launches the two built programs as child processes through ProgramRunner and checks what they
 * publish and how they behave at start, at quit and under contention. Each test writes settings
 * files, starts a program and waits for its bridge port to listen. It then talks to the bridge
 * with PageClient or a raw QWebSocket and inspects the log text that ProgramRunner gathers. The
 * contract lists below are compared, in order, with what the page reports once QObject's own
 * members are removed. Refusal tests end by opening a PageClient, which shows that the rejected
 * connection left the bridge usable.
 */
#include "BridgeAccess.h"
#include "PageClient.h"
#include "ProgramRunner.h"
#include "Wait.h"

#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

namespace {

// The page contract of each program, in declaration order.
const QStringList quilletSignals = {"md5ResultEvent",
                                    "shouldSavePhoto",
                                    "speechStartedEvent",
                                    "calculateSellOutPriceResponseEvent",
                                    "calculateFixEffectResponseEvent",
                                    "assessOneStockResponseEvent",
                                    "webSocketDisconnectedEvent",
                                    "randomStockCodeResponseEvent",
                                    "shouldAssessOneStock",
                                    "shouldWirteClipboard",
                                    "shouldCalculateSellOutPrice",
                                    "shouldCalculateMd5",
                                    "shouldCalculateFixEffect",
                                    "shouldQuit",
                                    "qrCodeScanResultEvent",
                                    "errorOccurredEvent",
                                    "macroFinishedEvent",
                                    "macroVoiceFinishedEvent",
                                    "voiceControlEvent",
                                    "touchKeepAliveEvent",
                                    "applicationStateChangedEvent",
                                    "qrOcrHybridScanResultEvent",
                                    "translateResponseEvent",
                                    "sendText"};
// Compared whole and in order, so the order here must match the program's declaration order.
// Unlike brantle, quillet has calculateMd5 and no generateRandomStockCode.
const QStringList quilletSlots = {"writeClipboard",        "quit",         "assessOneStock",    "savePhoto",
                                  "calculateSellOutPrice", "calculateMd5", "calculateFixEffect"};
// Against quillet this drops md5ResultEvent and shouldCalculateMd5 and adds
// shouldGenerateRandomStockCode and humanBodyDetectStatusEvent.
const QStringList brantleSignals = {"shouldSavePhoto",
                                    "speechStartedEvent",
                                    "calculateSellOutPriceResponseEvent",
                                    "calculateFixEffectResponseEvent",
                                    "assessOneStockResponseEvent",
                                    "webSocketDisconnectedEvent",
                                    "randomStockCodeResponseEvent",
                                    "shouldAssessOneStock",
                                    "shouldWirteClipboard",
                                    "shouldCalculateSellOutPrice",
                                    "shouldCalculateFixEffect",
                                    "shouldGenerateRandomStockCode",
                                    "shouldQuit",
                                    "qrCodeScanResultEvent",
                                    "errorOccurredEvent",
                                    "macroFinishedEvent",
                                    "macroVoiceFinishedEvent",
                                    "voiceControlEvent",
                                    "touchKeepAliveEvent",
                                    "applicationStateChangedEvent",
                                    "qrOcrHybridScanResultEvent",
                                    "humanBodyDetectStatusEvent",
                                    "translateResponseEvent",
                                    "sendText"};
const QStringList brantleSlots = {"writeClipboard",          "quit",      "assessOneStock",
                                  "generateRandomStockCode", "savePhoto", "calculateSellOutPrice",
                                  "calculateFixEffect"};

// What QObject itself contributes to every published object.
const QStringList objectSignals = {"destroyed", "objectNameChanged"};
// Stripped from the page's lists before comparison, so the expected lists hold only each program's
// own members.
const QStringList objectSlots = {"deleteLater"};

// Takes names by value, so the caller's list is never changed. removeAll drops every copy of each
// removed name, and names that are absent are ignored. The remaining names keep their relative
// order, which the ordered QCOMPARE depends on.
QStringList without(QStringList names, const QStringList &removed)
{
    for (const QString &name : removed) {
        names.removeAll(name);
    }
    return names;
}

QUrl bridgeUrl(quint16 port)
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port));
}

// A settings file that keeps the test's programs away from the assess-stock server.
const QByteArray quietRpc = "protocol: amqp\n";

} // namespace

// Each private slot is one test case. A slot with a _data suffix supplies rows to the slot of the
// same name, which reads them by column name and type with QFETCH.
class ProgramStartupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void publishesCoreWithItsContract_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<quint16>("port");
        QTest::addColumn<QStringList>("expectedSignals");
        QTest::addColumn<QStringList>("expectedSlots");
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QStringList>("objects");
        // Quillet must publish two objects and brantle one. The lists are kept sorted because the
        // test sorts the published names before comparing.
        QTest::newRow("quillet") << QStringLiteral(QUILLET_EXECUTABLE) << quint16(1926) << quilletSignals
                                 << quilletSlots << "Orrery.20190729.080241.791.1080.1.jpg"
                                 << QStringList{"core", "review"};
        QTest::newRow("brantle") << QStringLiteral(BRANTLE_EXECUTABLE) << quint16(9502) << brantleSignals
                                 << brantleSlots << "Orrery.20190706.175325.111.1080.1.webp" << QStringList{"core"};
    }

    void publishesCoreWithItsContract()
    {
        QFETCH(QString, executable);
        QFETCH(quint16, port);
        QFETCH(QStringList, expectedSignals);
        QFETCH(QStringList, expectedSlots);
        QFETCH(QString, photo);
        QFETCH(QStringList, objects);

        ProgramRunner program(executable);
        // Written before start, so the file is already there when the program is launched.
        program.writeSettings("rpcsubsystem.yml", quietRpc);
        QVERIFY(program.start());
        // On failure the message carries the program's captured output, which shows why the port
        // never opened.
        QVERIFY2(program.waitForListening(port), qPrintable(program.output()));
        // Besides the bridge port, both of these ports must be listening once startup has gone
        // this far.
        QVERIFY(ProgramRunner::isListening(15454));
        QVERIFY(ProgramRunner::isListening(11375));

        PageClient page(bridgeUrl(port));
        QVERIFY(page.waitUntilReady());
        // The program's own page is expected to have asked for the photo, and that request created
        // the copy this waits for.
        QCOMPARE(without(page.signalNames(), objectSignals), expectedSignals);
        QCOMPARE(without(page.methodNames(), objectSlots), expectedSlots);
        QStringList published = page.objectNames();
        published.sort();
        QCOMPARE(published, objects);

        // The program's own page asked for the photo when it connected; asking again
        // leaves the copy alone.
        const QString copy = program.home() + "/.local/share/DCIM/Hollowmere/" + photo;
        QVERIFY(waitUntil([&] { return QFile::exists(copy); }));
        page.call("savePhoto");
        // Two copy log lines are awaited first so that both requests have finished. Exactly one
        // must report true, from the first copy, and one false, from the repeated request that
        // left the existing copy alone.
        QVERIFY(waitUntil([&] { return program.logFiles().count("copy reuslt:") >= 2; }));
        QCOMPARE(program.logFiles().count("copy reuslt:  true"), 1);
        QCOMPARE(program.logFiles().count("copy reuslt:  false"), 1);
    }

    void quitEndsTheProcessShortlyAfter()
    {
        ProgramRunner program(QStringLiteral(BRANTLE_EXECUTABLE));
        program.writeSettings("rpcsubsystem.yml", quietRpc);
        QVERIFY(program.start());
        QVERIFY(program.waitForListening(9502));
        PageClient page(bridgeUrl(9502));
        QVERIFY(page.waitUntilReady());

        // Started just before quit, so elapsed covers the whole shutdown.
        QElapsedTimer elapsed;
        elapsed.start();
        page.call("quit");
        // The bridge must stop listening within the 400 passed here. The check at 160 then
        // requires the process to end no sooner than 450 ms after the call, so the port closes
        // well before the process exits.
        QVERIFY(waitUntil([] { return !ProgramRunner::isListening(9502); }, 400));
        QVERIFY(program.waitForExit(3000));
        QVERIFY(elapsed.elapsed() >= 450);
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        // Confirms the start line was logged, so the run was a full start and not an early
        // failure.
        QVERIFY(program.logFiles().contains("Start running, "));
    }

    void secondInstanceFailsWithALogLine()
    {
        ProgramRunner first(QStringLiteral(QUILLET_EXECUTABLE));
        first.writeSettings("rpcsubsystem.yml", quietRpc);
        QVERIFY(first.start());
        QVERIFY(first.waitForListening(1926));

        ProgramRunner second(QStringLiteral(QUILLET_EXECUTABLE));
        second.writeSettings("rpcsubsystem.yml", quietRpc);
        QVERIFY(second.start());
        // The second instance must end on its own. It exits normally but with a nonzero code.
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
        QVERIFY(second.process().exitCode() != 0);
        QVERIFY2(second.logFiles().contains("Failed to open web socket server."), qPrintable(second.logFiles()));
        // The failed second start must not disturb the first instance's bridge.
        QVERIFY(ProgramRunner::isListening(1926));
    }

    void takenServicePortDoesNotStopTheProgram()
    {
        QTcpServer squatter;
        // Occupying 15454 on every interface before the start forces the program to meet a taken
        // port. The bridge and 11375 must still come up, and a page must still connect.
        QVERIFY(squatter.listen(QHostAddress::Any, 15454));

        ProgramRunner program(QStringLiteral(QUILLET_EXECUTABLE));
        program.writeSettings("rpcsubsystem.yml", quietRpc);
        QVERIFY(program.start());
        QVERIFY(program.waitForListening(1926));
        QVERIFY(program.waitForListening(11375));
        PageClient page(bridgeUrl(1926));
        QVERIFY(page.waitUntilReady());
    }

    void logServerReceivesTheStartLine()
    {
        QStringList lines;
        QWebSocketServer logServer(QStringLiteral("log"), QWebSocketServer::NonSecureMode);
        // The program is expected to connect here as a client and send its log lines as text
        // frames.
        QVERIFY(logServer.listen(QHostAddress::LocalHost, 14573));
        connect(&logServer, &QWebSocketServer::newConnection, this, [&] {
            QWebSocket *socket = logServer.nextPendingConnection();
            // Reparented so the socket is freed together with the server when the test returns.
            socket->setParent(&logServer);
            // Both lambdas capture lines and logServer by reference. This is valid only because
            // both outlive the program and the waiting in this function.
            connect(socket, &QWebSocket::textMessageReceived, this, [&](const QString &line) { lines << line; });
        });

        ProgramRunner program(QStringLiteral(BRANTLE_EXECUTABLE));
        program.writeSettings("rpcsubsystem.yml", quietRpc);
        QVERIFY(program.start());
        QVERIFY(waitUntil([&] { return !lines.filter("Start running, ").isEmpty(); }));
        // Checks the full line layout around the message, not just the text.
        QVERIFY(lines.filter("Start running, ").first().contains(" INFO root - Start running, "));
    }

    // Loopback is no boundary between users: only who brings the secret reaches core, on the
    // loopback address and on every interface alike.
    void bridgeRefusesConnectionsWithoutTheSecret_data()
    {
        QTest::addColumn<bool>("everyInterface");
        QTest::addColumn<QString>("offered");
        // Gives six rows: three kinds of offer, each on loopback-only binding and on
        // every-interface binding.
        for (const bool everyInterface : {false, true}) {
            const char *where = everyInterface ? "every interface" : "loopback";
            QTest::addRow("%s, no secret", where) << everyInterface << "none";
            QTest::addRow("%s, wrong secret", where) << everyInterface << "wrong";
            QTest::addRow("%s, secret of another length", where) << everyInterface << "short";
        }
    }

    void bridgeRefusesConnectionsWithoutTheSecret()
    {
        QFETCH(bool, everyInterface);
        QFETCH(QString, offered);
        ProgramRunner program(QStringLiteral(QUILLET_EXECUTABLE));
        program.writeSettings("rpcsubsystem.yml", quietRpc);
        program.writeSettings("logiccontrolsubsystem.yml",
                              everyInterface ? "webSocketDebug: true\n" : "webSocketDebug: false\n");
        QVERIFY(program.start());
        QVERIFY(program.waitForListening(1926));
        // Read through BridgeAccess and expected to be 64 characters. "wrong" offers another value
        // of that same length, and "short" offers the real secret's first 32 characters, so length
        // alone and prefix alone both have to fail.
        const QString secret = BridgeAccess::token(bridgeUrl(1926));
        QCOMPARE(secret.size(), 64);
        const QHash<QString, QUrl> urls = {
            {QStringLiteral("none"), bridgeUrl(1926)},
            {QStringLiteral("wrong"), BridgeAccess::withToken(bridgeUrl(1926), QString(64, QLatin1Char('0')))},
            {QStringLiteral("short"), BridgeAccess::withToken(bridgeUrl(1926), secret.left(32))},
        };

        QWebSocket intruder;
        QStringList answers;
        connect(&intruder, &QWebSocket::textMessageReceived, this, [&](const QString &frame) { answers << frame; });
        // Once connected, a request frame is sent at once. Any answer would show that the bridge
        // handled traffic from a client without the secret.
        connect(&intruder, &QWebSocket::connected, this,
                [&] { intruder.sendTextMessage(QStringLiteral("{\"type\":3,\"id\":1}")); });
        intruder.open(urls.value(offered));
        // Waits for the bridge to drop the connection, and then the request must have gone
        // unanswered.
        QVERIFY(waitUntil([&] { return intruder.state() == QAbstractSocket::UnconnectedState; }));
        QVERIFY2(answers.isEmpty(), qPrintable(answers.join('\n')));
        QVERIFY(waitUntil([&] { return program.logFiles().contains("without the secret"); }));
        // The refusal is logged, but the secret itself must never appear in the logs.
        QVERIFY(!program.logFiles().contains(secret));

        // After a refusal, a client holding the secret still gets in.
        PageClient page(bridgeUrl(1926));
        QVERIFY(page.waitUntilReady());
    }

    void secretFileIsTheUsersAloneAndGoesAtQuit()
    {
        ProgramRunner program(QStringLiteral(BRANTLE_EXECUTABLE));
        program.writeSettings("rpcsubsystem.yml", quietRpc);
        QVERIFY(program.start());
        QVERIFY(program.waitForListening(9502));
        const QString file = BridgeAccess::tokenFile(QStringLiteral("brantle"));
        QVERIFY(!BridgeAccess::token(bridgeUrl(9502)).isEmpty());
        // Under Qt's permission flags the mask keeps the owner, group and other bits and ignores
        // the current-user bits. The file must therefore be read-write for its owner only.
        QCOMPARE(QFileInfo(file).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The folder holding the file must be owner-only too, with search permission so the owner
        // can reach the file.
        QCOMPARE(QFileInfo(QFileInfo(file).absolutePath()).permissions() & 0x7077,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        PageClient page(bridgeUrl(9502));
        QVERIFY(page.waitUntilReady());

        page.call("quit");
        QVERIFY(program.waitForExit(3000));
        // The secret file must be gone once the program has quit through the bridge.
        QVERIFY(!QFileInfo::exists(file));
    }

    void bridgeRefusesWebPageOrigins_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::newRow("web site") << "http://example.com";
        QTest::newRow("secure web site") << "https://example.com";
        // The literal string "null" is the Origin that browsers send from local file pages.
        QTest::newRow("local file page") << "null";
    }

    void bridgeRefusesWebPageOrigins()
    {
        QFETCH(QString, origin);
        ProgramRunner program(QStringLiteral(QUILLET_EXECUTABLE));
        program.writeSettings("rpcsubsystem.yml", quietRpc);
        QVERIFY(program.start());
        QVERIFY(program.waitForListening(1926));

        // The constructor's first argument sets the Origin header that the socket sends in its
        // handshake.
        QWebSocket browser(origin);
        bool connected = false;
        bool closed = false;
        connect(&browser, &QWebSocket::connected, this, [&] { connected = true; });
        connect(&browser, &QWebSocket::disconnected, this, [&] { closed = true; });
        // With the right secret: the origin alone keeps it out.
        browser.open(BridgeAccess::withToken(bridgeUrl(1926)));
        // Waits for either outcome so that a refusal does not have to time out. The connection
        // must then not have been made.
        QVERIFY(waitUntil([&] { return closed || connected; }));
        QVERIFY(!connected);

        PageClient page(bridgeUrl(1926));
        QVERIFY(page.waitUntilReady());
    }
};

// Creates the application object and runs every test slot. The moc include is needed because this
// Q_OBJECT class lives in a .cpp file.
QTEST_MAIN(ProgramStartupTest)
#include "tst_programstartup.moc"
