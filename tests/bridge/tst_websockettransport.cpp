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
// client socket that sends whatever frames a test wants.
class WebSocketTransportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<QWebSocketServer>(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
        QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
        m_wrapper = std::make_unique<WebSocketClientWrapper>(m_server.get());
        m_channel = std::make_unique<QWebChannel>();
        m_channel->registerObject(QStringLiteral("core"), &m_published);
        connect(m_wrapper.get(), &WebSocketClientWrapper::clientConnected, m_channel.get(), &QWebChannel::connectTo);
        connect(m_wrapper.get(), &WebSocketClientWrapper::clientConnected, this,
                [this](WebSocketTransport *transport) { m_transport = transport; });

        m_client = std::make_unique<QWebSocket>();
        connect(m_client.get(), &QWebSocket::textMessageReceived, this,
                [this](const QString &frame) { m_frames << frame; });
        m_client->open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server->serverPort())));
        QVERIFY(waitUntil([this] { return m_transport && m_client->state() == QAbstractSocket::ConnectedState; }));
        m_frames.clear();
    }

    void cleanup()
    {
        m_client.reset();
        m_channel.reset();
        m_wrapper.reset();
        m_server.reset();
    }

    void malformedFramesAreDroppedWithAWarning_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("warning");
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

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        m_client->sendTextMessage(frame);
        QTest::qWait(100);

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
        const QJsonDocument document = QJsonDocument::fromJson(frame.toUtf8());
        QVERIFY(document.isObject());
        QCOMPARE(document.object().value("id").toInt(), 7);
        QVERIFY(document.object().value("data").toObject().contains("core"));
        QCOMPARE(frame, QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
        QVERIFY(!frame.contains('\n'));
    }

    void transportGoesAwayWithItsPage()
    {
        QPointer<WebSocketTransport> transport = m_transport;
        m_client->close();
        QVERIFY(waitUntil([&] { return transport.isNull(); }));
    }

    void eachPageGetsItsOwnTransport()
    {
        QPointer<WebSocketTransport> first = m_transport;
        QWebSocket second;
        second.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server->serverPort())));
        QVERIFY(waitUntil([&] { return m_transport != first; }));
        QVERIFY(!first.isNull());
    }

private:
    QObject m_published;
    std::unique_ptr<QWebSocketServer> m_server;
    std::unique_ptr<WebSocketClientWrapper> m_wrapper;
    std::unique_ptr<QWebChannel> m_channel;
    std::unique_ptr<QWebSocket> m_client;
    QPointer<WebSocketTransport> m_transport;
    QStringList m_frames;
};

QTEST_GUILESS_MAIN(WebSocketTransportTest)
#include "tst_websockettransport.moc"
