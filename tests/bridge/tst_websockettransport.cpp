/*
 * Runs a WebSocketClientWrapper on a loopback QWebSocketServer and checks the WebSocketTransport
 * each accepted client gets. init connects clientConnected to QWebChannel::connectTo, so every
 * transport joins a channel that publishes one object. It also connects it to a lambda that keeps
 * the latest transport in a QPointer, which clears when that transport is deleted. A raw
 * QWebSocket then opens the page URL carrying the secret, and its incoming frames are collected
 * for the tests to inspect. The secret is made once per test object and shared by every test; it
 * is never published.
 */
#include "BridgeAccess.h"
#include "BridgeSecret.h"
#include "LogCapture.h"
#include "Wait.h"
#include "WebSocketClientWrapper.h"
#include "WebSocketTransport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWebChannel>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

// A bridge on a free loopback port with a channel that publishes one object, and a raw
// client socket, which brings the bridge's secret, that sends whatever frames a test wants.
class WebSocketTransportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<QWebSocketServer>(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
        // Port 0 lets the system choose a free port, which pageUrl reads back from serverPort().
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
        m_wrapper = std::make_unique<WebSocketClientWrapper>(m_server.get(), m_secret);
        m_channel = std::make_unique<QWebChannel>();
        m_channel->registerObject(QStringLiteral("core"), &m_published);
        connect(m_wrapper.get(), &WebSocketClientWrapper::clientConnected, m_channel.get(), &QWebChannel::connectTo);
        connect(m_wrapper.get(), &WebSocketClientWrapper::clientConnected, this,
                [this](WebSocketTransport *transport) { m_transport = transport; });

        m_client = std::make_unique<QWebSocket>();
        connect(m_client.get(), &QWebSocket::textMessageReceived, this,
                [this](const QString &frame) { m_frames << frame; });
        m_client->open(pageUrl(m_secret.text()));
        // Both the wrapper's transport and the client must be up before a test sends anything.
        QVERIFY(waitUntil([this] { return m_transport && m_client->state() == QAbstractSocket::ConnectedState; }));
        // Frames from the connection setup are dropped, so each test sees only its own replies.
        m_frames.clear();
    }

    void cleanup()
    {
        // Torn down in the reverse order of init, starting with the client.
        m_client.reset();
        m_channel.reset();
        m_wrapper.reset();
        m_server.reset();
    }

    void malformedFramesAreDroppedWithAWarning_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("warning");
        // An array parses as JSON but is not an object. The other rows fail to parse at all.
        QTest::newRow("array") << "[1,2]"
                               << "^Received JSON message that is not an object: \\[1,2\\]$";
        QTest::newRow("number") << "42"
                                << "^Failed to parse text message as JSON object: 42 Error is: .+";
        QTest::newRow("not json") << "hello"
                                  << "^Failed to parse text message as JSON object: hello Error is: .+";
        QTest::newRow("truncated") << "{\"type\":"
                                   << "^Failed to parse text message as JSON object: .+ Error is: .+";
    }

    void malformedFramesAreDroppedWithAWarning()
    {
        QFETCH(QString, frame);
        QFETCH(QString, warning);
        QSignalSpy received(m_transport.data(), &QWebChannelAbstractTransport::messageReceived);

        // The warning must appear and match the pattern; a missing or different warning fails the
        // test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        m_client->sendTextMessage(frame);
        // Gives the frame time to arrive, since nothing is signalled when it is dropped.
        QTest::qWait(100);

        // Dropped frames are not passed on as messageReceived, and the connection stays open.
        QCOMPARE(received.count(), 0);
        QCOMPARE(m_client->state(), QAbstractSocket::ConnectedState);
        // The page can still talk to the channel afterwards.
        m_client->sendTextMessage(QStringLiteral("{\"type\":3,\"id\":1}"));
        QVERIFY(waitUntil([this] { return !m_frames.isEmpty(); }));
    }

    void everyOutgoingMessageIsOneCompactTextFrame()
    {
        m_client->sendTextMessage(QStringLiteral("{\"type\":3,\"id\":7}"));
        QVERIFY(waitUntil([this] { return !m_frames.isEmpty(); }));

        const QString frame = m_frames.first();
        // The reply echoes the id, and its data lists the published object under its registered
        // name.
        const QJsonDocument document = QJsonDocument::fromJson(frame.toUtf8());
        QVERIFY(document.isObject());
        QCOMPARE(document.object().value("id").toInt(), 7);
        QVERIFY(document.object().value("data").toObject().contains("core"));
        // The frame equals its own compact re-serialization, so it carries no whitespace between
        // tokens.
        QCOMPARE(frame, QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
        QVERIFY(!frame.contains('\n'));
    }

    void transportGoesAwayWithItsPage()
    {
        QPointer<WebSocketTransport> transport = m_transport;
        m_client->close();
        // Closing the page deletes its transport, which the QPointer shows by becoming null.
        QVERIFY(waitUntil([&] { return transport.isNull(); }));
    }

    void eachPageGetsItsOwnTransport()
    {
        QPointer<WebSocketTransport> first = m_transport;
        QWebSocket second;
        second.open(pageUrl(m_secret.text()));
        // The new page replaces m_transport with its own transport, while the first one stays
        // alive.
        QVERIFY(waitUntil([&] { return m_transport != first; }));
        QVERIFY(!first.isNull());
    }

    void connectionsWithoutTheSecretNeverReachTheChannel_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::newRow("no secret") << "none";
        QTest::newRow("empty secret") << "empty";
        QTest::newRow("wrong secret") << "wrong";
        QTest::newRow("shorter") << "shorter";
        QTest::newRow("longer") << "longer";
        QTest::newRow("upper case") << "upper";
        // The secret placed in the URL path, instead of where withToken puts it, must be refused
        // as well.
        QTest::newRow("in the path") << "path";
    }

    void connectionsWithoutTheSecretNeverReachTheChannel()
    {
        QFETCH(QString, offered);
        QSignalSpy transports(m_wrapper.get(), &WebSocketClientWrapper::clientConnected);
        const LogCapture log;
        QWebSocket intruder;
        QStringList answers;
        connect(&intruder, &QWebSocket::textMessageReceived, this, [&](const QString &frame) { answers << frame; });
        connect(&intruder, &QWebSocket::connected, this,
                [&] { intruder.sendTextMessage(QStringLiteral("{\"type\":3,\"id\":1}")); });

        intruder.open(intruderUrl(offered));
        // The server must close the connection; a refused client ends up unconnected.
        QVERIFY(waitUntil([&] { return intruder.state() == QAbstractSocket::UnconnectedState; }));

        QCOMPARE(transports.count(), 0);
        QVERIFY(answers.isEmpty());
        const QStringList warnings = log.linesContaining(QStringLiteral("refused a bridge connection"));
        // Exactly one warning per refusal, under the wrapper's category.
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().startsWith(QStringLiteral("WARN WebSocketClientWrapper ")));
        // Neither the secret nor what was offered for it is written down.
        QVERIFY(!warnings.first().contains(m_secret.text().left(16)));
        QVERIFY(!warnings.first().contains(m_secret.text().left(16).toUpper()));
    }

private:
    QUrl intruderUrl(const QString &offered) const
    {
        const QString secret = m_secret.text();
        const QString bare = QStringLiteral("ws://127.0.0.1:%1/").arg(m_server->serverPort());
        QString oneDigitOff = secret;
        // Flips digit 10 between 0 and 1, so the length stays 64 and only one place differs.
        oneDigitOff[10] = oneDigitOff.at(10) == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        const QHash<QString, QUrl> urls = {
            {QStringLiteral("none"), QUrl(bare)},
            {QStringLiteral("empty"), pageUrl(QString())},
            {QStringLiteral("wrong"), pageUrl(oneDigitOff)},
            {QStringLiteral("shorter"), pageUrl(secret.left(secret.size() - 1))},
            {QStringLiteral("longer"), pageUrl(secret + QLatin1Char('0'))},
            {QStringLiteral("upper"), pageUrl(secret.toUpper())},
            {QStringLiteral("path"), QUrl(bare + secret)},
        };
        // A name missing from the table would give an empty QUrl.
        return urls.value(offered);
    }

    QUrl pageUrl(const QString &token) const
    {
        // The base URL has no trailing slash; withToken adds the token to it.
        return BridgeAccess::withToken(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server->serverPort())), token);
    }

    BridgeSecret m_secret{QStringLiteral("test")};
    QObject m_published;
    std::unique_ptr<QWebSocketServer> m_server;
    std::unique_ptr<WebSocketClientWrapper> m_wrapper;
    std::unique_ptr<QWebChannel> m_channel;
    std::unique_ptr<QWebSocket> m_client;
    // Set by the clientConnected lambda, and null once that transport is deleted.
    QPointer<WebSocketTransport> m_transport;
    QStringList m_frames;
};

QTEST_GUILESS_MAIN(WebSocketTransportTest)
#include "tst_websockettransport.moc"
