/*
 * Starts each program under test with its on-demand service made unavailable and checks what the
 * page receives. Each data row pairs a program, its service and port, and a page method with one
 * way to fail: no service file, a script that exits at once, or Squatter holding the port while
 * the script would keep running. The test creates the services folder next to the copy
 * ProgramRunner runs. It then calls the method through a PageClient on the program's WebSocket
 * bridge, checks the error event, and checks how often the script ran.
 */
#include "PageClient.h"
#include "ProgramRunner.h"
#include "ServiceScript.h"

#include <QDir>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The first message is expected from the facedetect program. The second is expected for both
// methods of the assess-stock program.
const QString networkError = QStringLiteral("Network error");
const QString notSent = QStringLiteral("Request could not be sent: the assess-stock server cannot be reached");

using Arguments = QVariantList;

// Takes a port and closes every connection at once: a program that is not our service.
class Squatter : public QTcpServer {
public:
    // The handler is connected before listening, so no connection slips by. The result says
    // whether the port could be taken.
    bool take(quint16 port)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                socket->close();
                socket->deleteLater();
            }
        });
        return listen(QHostAddress::LocalHost, port);
    }
};

} // namespace

// An installed program whose bundled service cannot be had: the request that needed it ends
// in the program's usual error on the page, soon, and nothing is started beside a port that
// something else holds. The install tree is faked around a copy of the program: a script
// stands in for the service where the program looks for it.
class OnDemandStartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_pictures.isValid()); }

    void failedStartEndsInTheUsualError_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("service");
        QTest::addColumn<quint16>("servicePort");
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("portTaken");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("errorMessage");

        const struct {
            QString executable;
            QString service;
            quint16 port;
            QString method;
            int errorCode;
            QString errorMessage;
        } programs[] = {
            {QStringLiteral(QUILLET_EXECUTABLE), QStringLiteral("ombrel-facedetect"), 10415,
             QStringLiteral("calculateMd5"), 200001, networkError},
            {QStringLiteral(BRANTLE_EXECUTABLE), QStringLiteral("ombrel-assessd"), 11244,
             QStringLiteral("calculateSellOutPrice"), 200010, notSent},
            {QStringLiteral(BRANTLE_EXECUTABLE), QStringLiteral("ombrel-assessd"), 11244,
             QStringLiteral("generateRandomStockCode"), 200010, notSent},
        };
        for (const auto &program : programs) {
            // Tags read like "quillet calculateMd5: service missing": the executable's file name,
            // then the method, then the failure.
            const QString tag = QFileInfo(program.executable).fileName() + QLatin1Char(' ') + program.method;
            const auto row = [&](const char *failure, const QByteArray &script, bool portTaken) {
                QTest::addRow("%s: %s", qPrintable(tag), failure)
                    << program.executable << program.service << program.port << script << portTaken << program.method
                    << program.errorCode << program.errorMessage;
            };
            // An empty script means no service file is written at all.
            row("service missing", QByteArray(), false);
            row("service exits at once", "exit 1", false);
            // Random stock codes go over UDP, where a foreign program on the WebSocket port
            // cannot be told from a server that stays silent.
            if (program.method != QLatin1String("generateRandomStockCode")) {
                // The script would stay running, but the port is already held.
                row("port taken by another program", "exec sleep 60", true);
            }
        }
    }

    void failedStartEndsInTheUsualError()
    {
        QFETCH(QString, executable);
        QFETCH(QString, service);
        QFETCH(quint16, servicePort);
        QFETCH(QByteArray, script);
        QFETCH(bool, portTaken);
        QFETCH(QString, method);
        QFETCH(int, errorCode);
        QFETCH(QString, errorMessage);

        Squatter squatter;
        if (portTaken) {
            QVERIFY(squatter.take(servicePort));
        }
        ProgramRunner program(executable);
        // The program looks for services in a folder placed relative to its own directory by
        // OMBREL_SERVICES_FROM_PROGRAMS. The test therefore creates that folder beside the copy it
        // runs.
        const QString services =
            QDir::cleanPath(program.directory() + QStringLiteral("/" OMBREL_SERVICES_FROM_PROGRAMS));
        QVERIFY(QDir().mkpath(services));
        const QString serviceScript = services + QLatin1Char('/') + service;
        if (!script.isEmpty()) {
            QVERIFY(ServiceScript::write(serviceScript, script));
        }
        QVERIFY(program.start());
        // The bridge port depends on the program: 1926 when the file name ends in quillet, 9502
        // otherwise.
        const quint16 bridgePort = executable.endsWith(QLatin1String("quillet")) ? 1926 : 9502;
        QVERIFY2(program.waitForListening(bridgePort), qPrintable(program.output()));
        PageClient page(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(bridgePort)));
        QVERIFY(page.waitUntilReady());

        page.call(method, argumentsFor(method));

        QVERIFY2(page.waitForEvent(QStringLiteral("errorOccurredEvent")), qPrintable(program.output()));
        // The first error event must carry exactly the row's code and message.
        QCOMPARE(page.events(QStringLiteral("errorOccurredEvent")).first().second,
                 (Arguments{errorCode, errorMessage}));
        // calculateMd5 also ends with its usual result event, holding an empty path and false.
        if (method == QLatin1String("calculateMd5")) {
            QVERIFY(page.waitForEvent(QStringLiteral("md5ResultEvent")));
            QCOMPARE(page.events(QStringLiteral("md5ResultEvent")).first().second, (Arguments{QString(), false}));
        }
        // A missing script gives 0 runs, an exiting script gives 1, and a held port gives 0. So
        // the service is not started beside a squatter, and a failed start is not tried again.
        QCOMPARE(ServiceScript::runs(serviceScript).size(), script.isEmpty() || portTaken ? 0 : 1);
    }

    // The kernel stops the service when its program dies without quitting.
    void killedProgramLeavesNoServiceBehind()
    {
        ProgramRunner program(QStringLiteral(QUILLET_EXECUTABLE));
        const QString services =
            QDir::cleanPath(program.directory() + QStringLiteral("/" OMBREL_SERVICES_FROM_PROGRAMS));
        QVERIFY(QDir().mkpath(services));
        const QString serviceScript = services + QStringLiteral("/ombrel-facedetect");
        QVERIFY(ServiceScript::write(serviceScript, "exec sleep 60"));
        QVERIFY(program.start());
        QVERIFY2(program.waitForListening(1926), qPrintable(program.output()));
        PageClient page(QUrl(QStringLiteral("ws://127.0.0.1:1926")));
        QVERIFY(page.waitUntilReady());

        page.call(QStringLiteral("calculateMd5"), argumentsFor(QStringLiteral("calculateMd5")));
        // Waits until the calculateMd5 call has started the sleeping service script once.
        QTRY_COMPARE(ServiceScript::runs(serviceScript).size(), 1);
        const qint64 service = ServiceScript::firstProcessId(serviceScript);
        QVERIFY(ServiceScript::isAlive(service));
        // kill ends the program without letting it quit, so it cannot stop its service itself.
        program.process().kill();

        QTRY_VERIFY(!ServiceScript::isAlive(service));
    }

private:
    Arguments argumentsFor(const QString &method)
    {
        // calculateMd5 gets the file URL of a fresh 64 × 48 picture, and calculateSellOutPrice
        // gets JSON with one purchase and a target profit. Any other method, here
        // generateRandomStockCode, gets no arguments.
        if (method == QLatin1String("calculateMd5")) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            const QString path = m_pictures.filePath(QStringLiteral("picture.png"));
            picture.save(path);
            return {QUrl::fromLocalFile(path).toString()};
        }
        if (method == QLatin1String("calculateSellOutPrice")) {
            return {
                QStringLiteral(R"({"transactionList":[{"type":"buy","price":10,"amount":1000}],"targetProfit":1000})")};
        }
        return {};
    }

    // Lives for the whole class; initTestCase checks that it was created.
    QTemporaryDir m_pictures;
};

QTEST_MAIN(OnDemandStartTest)
#include "tst_ondemandstart.moc"
