#include "Communicator.h"
#include "FakeAssessStockUdpServer.h"
#include "FakeAssessStockWebSocketServer.h"
#include "OnDemandService.h"
#include "RpcSettingsFile.h"
#include "ServiceScript.h"

#include <QCborMap>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const ProgramFeatures brantle = ProgramFeature::UdpTransport;
const QString notSent = QStringLiteral("Request could not be sent: the assess-stock server cannot be reached");

QStringList functions(const QList<QByteArray> &messages)
{
    QStringList names;
    for (const QByteArray &message : messages) {
        names.append(QCborValue::fromCbor(message).toMap().value(QLatin1String("function")).toString());
    }
    return names;
}

// Brantle's facade with the settings given and the script as its on-demand server.
struct OnDemandCommunicator {
    OnDemandCommunicator(const QByteArray &settings, const QString &script)
        : file(settings)
        , service(script, {}, QStringLiteral("127.0.0.1"), FakeAssessStockWebSocketServer::port)
    {
        communicator.setOnDemandService(&service);
    }

    RpcSettingsFile file;
    Communicator communicator{brantle};
    OnDemandService service;
};

} // namespace

// The facade with an assess-stock server that is started on demand: requests wait for the
// server (and for the WebSocket to open) and then go out; a server that cannot be had fails
// each request with 200010. A script stands in for the server, and the fake servers open the
// ports once it has run.
class CommunicatorOnDemandTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_script = m_folder->filePath(QStringLiteral("ombrel-assessd"));
    }

    void requestsWaitForTheServerItStarts()
    {
        QVERIFY(ServiceScript::write(m_script, "exec sleep 60"));
        OnDemandCommunicator client("protocol: ws\n", m_script);
        Communicator &communicator = client.communicator;

        communicator.calculateSellOutPrice(QStringLiteral("[]"));
        communicator.generateRandomStockCode();
        QTRY_COMPARE(ServiceScript::runs(m_script).size(), 1);
        FakeAssessStockUdpServer udpServer;
        QVERIFY(udpServer.bind());
        FakeAssessStockWebSocketServer webSocketServer;
        QVERIFY(webSocketServer.listen());

        QTRY_COMPARE(functions(webSocketServer.messages()), QStringList{QStringLiteral("CalculateSellOutPrice")});
        QTRY_COMPARE(functions(udpServer.payloads()), QStringList{QStringLiteral("GenerateRandomStockCode")});
        QCOMPARE(ServiceScript::runs(m_script).size(), 1);
    }

    void serverThatCannotBeHadFailsEachRequest_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("portTaken");
        QTest::newRow("not installed") << QByteArray() << false;
        QTest::newRow("exits at once") << QByteArray("exit 1") << false;
        QTest::newRow("port taken by something else") << QByteArray("exec sleep 60") << true;
    }

    void serverThatCannotBeHadFailsEachRequest()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, portTaken);
        if (!script.isEmpty()) {
            QVERIFY(ServiceScript::write(m_script, script));
        }
        // Accepts connections and says nothing: no WebSocket handshake ever completes.
        QTcpServer squatter;
        if (portTaken) {
            QVERIFY(squatter.listen(QHostAddress::LocalHost, FakeAssessStockWebSocketServer::port));
        }
        OnDemandCommunicator client("protocol: ws\n", m_script);
        Communicator &communicator = client.communicator;
        QSignalSpy errors(&communicator, &Communicator::shouldReportErrorCode);

        communicator.calculateSellOutPrice(QStringLiteral("[]"));
        communicator.calculateFixEffect(10, 12.5f, 1000, 11.0f, 12.0f, 20000);

        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 2, 10000);
        for (const QList<QVariant> &error : errors) {
            QCOMPARE(error.value(0).toLongLong(), 200010);
            QCOMPARE(error.value(1).toString(), notSent);
        }
        QCOMPARE(ServiceScript::runs(m_script).size(), portTaken || script.isEmpty() ? 0 : 1);
    }

    void protocolThatSendsNothingStartsNothing()
    {
        QVERIFY(ServiceScript::write(m_script, "exec sleep 60"));
        OnDemandCommunicator client("protocol: amqp\n", m_script);
        Communicator &communicator = client.communicator;
        QSignalSpy errors(&communicator, &Communicator::shouldReportErrorCode);

        communicator.calculateSellOutPrice(QStringLiteral("[]"));

        QTest::qWait(500);
        QCOMPARE(ServiceScript::runs(m_script), QStringList());
        // The request still ends, in the error of a server that cannot be reached.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().value(1).toString(), notSent);
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_script;
};

QTEST_GUILESS_MAIN(CommunicatorOnDemandTest)
#include "tst_communicatorondemand.moc"
