/*
 * Starts the built server once for the whole test case, against the sample data folder on its
 * default ports. It then checks stock assessment over WebSocket, random code draws over UDP, and
 * the exit codes of bad command lines. initTestCase waits for the server's listening line before
 * any test runs, and cleanupTestCase terminates it. The bad-command-line test launches separate
 * processes, and its last row depends on the shared server still holding the default ports.
 */
#include "AssessRequests.h"
#include "UdpTestClient.h"
#include "WebSocketTestClient.h"

#include <QProcess>
#include <QSet>
#include <QTest>

namespace {
// Both paths come from build-time macros.
const QString Executable = QStringLiteral(ASSESSD_EXECUTABLE);
const QString SampleData = QStringLiteral(SAMPLE_DATA_FOLDER);
} // namespace

class AssessdExecutableTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void assessesSampleStocksOverWebSocket_data();
    void assessesSampleStocksOverWebSocket();
    void drawsSampleCodesOverUdp();
    void refusesABadCommandLine_data();
    void refusesABadCommandLine();

private:
    // Shared by every test: started in initTestCase and stopped in cleanupTestCase.
    QProcess m_server;
};

void AssessdExecutableTest::initTestCase()
{
    // Standard output goes straight to the test's output, while standard error stays readable so
    // the listening line can be found.
    m_server.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_server.start(Executable, {QStringLiteral("--data"), SampleData});
    QVERIFY2(m_server.waitForStarted(), qPrintable(m_server.errorString()));
    QByteArray log;
    // Standard error is collected across retries because the line may arrive split over several
    // reads. The macro re-evaluates the expression until it is true or 10 s pass.
    QTRY_VERIFY_WITH_TIMEOUT((log += m_server.readAllStandardError()).contains("listening on"), 10000);
}

void AssessdExecutableTest::cleanupTestCase()
{
    m_server.terminate();
    QVERIFY(m_server.waitForFinished());
}

void AssessdExecutableTest::assessesSampleStocksOverWebSocket_data()
{
    QTest::addColumn<QString>("stockCode");
    QTest::addColumn<qint64>("errorCode");

    // An error code of 0 means success; the other rows expect the exact code the server returns
    // for that case.
    QTest::newRow("603183") << QStringLiteral("603183") << qint64(0);
    QTest::newRow("000001") << QStringLiteral("000001") << qint64(0);
    QTest::newRow("600519 costs more than the money") << QStringLiteral("600519") << qint64(10285);
    QTest::newRow("unknown code") << QStringLiteral("123456") << qint64(95059);
}

void AssessdExecutableTest::assessesSampleStocksOverWebSocket()
{
    QFETCH(QString, stockCode);
    QFETCH(qint64, errorCode);
    WebSocketTestClient client;
    QVERIFY(client.open());

    // Asks for 108615 of money and 1838 of expected profit; the client uses the default WebSocket
    // port 11244.
    const std::optional<QCborMap> answer = client.request(AssessRequests::stockAssess(stockCode, 108615.0, 1838.0));

    QVERIFY(answer);
    QCOMPARE(answer->value(QStringLiteral("function")).toString(), QStringLiteral("StockAssessResponse"));
    QCOMPARE(answer->value(QStringLiteral("errorCode")).toInteger(), errorCode);
    if (errorCode == 0) {
        // A successful answer must reach the profit target, buy at least 100, and sell above its
        // buy-in price.
        QVERIFY(answer->value(QStringLiteral("averageHoldProfit")).toDouble() >= 1838.0);
        QVERIFY(answer->value(QStringLiteral("averageBuyAmount")).toInteger() >= 100);
        QVERIFY(answer->value(QStringLiteral("averageSellPrice")).toDouble() >
                answer->value(QStringLiteral("averageBuyInPrice")).toDouble());
    }
}

void AssessdExecutableTest::drawsSampleCodesOverUdp()
{
    const QSet<QString> sampleCodes{QStringLiteral("000001"), QStringLiteral("000858"), QStringLiteral("300750"),
                                    QStringLiteral("600000"), QStringLiteral("600519"), QStringLiteral("603183")};
    UdpTestClient client;

    // Ten draws in a row, each of which must be one of the six codes in the sample folder; the
    // client uses the default UDP port 12091.
    for (int draw = 0; draw < 10; ++draw) {
        const std::optional<QCborMap> answer = client.request(AssessRequests::randomStockCode());
        QVERIFY(answer);
        QVERIFY(sampleCodes.contains(answer->value(QStringLiteral("stockCode")).toString()));
    }
}

void AssessdExecutableTest::refusesABadCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    // As these rows expect, usage errors exit with 2, and failures at start-up, such as a missing
    // folder or taken ports, exit with 1.
    QTest::newRow("no data folder") << QStringList{} << 2;
    QTest::newRow("data folder missing") << QStringList{QStringLiteral("--data"),
                                                        SampleData + QStringLiteral("/missing")}
                                         << 1;
    QTest::newRow("port not a number") << QStringList{QStringLiteral("--data"), SampleData, QStringLiteral("--ws-port"),
                                                      QStringLiteral("web")}
                                       << 2;
    QTest::newRow("port out of range") << QStringList{QStringLiteral("--data"), SampleData,
                                                      QStringLiteral("--udp-port"), QStringLiteral("70000")}
                                       << 2;
    QTest::newRow("address not an IP address")
        << QStringList{QStringLiteral("--data"), SampleData, QStringLiteral("--address"), QStringLiteral("localhost")}
        << 2;
    // An unknown option gives 2 even though --data is also missing.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--verbose")} << 2;
    // This row works only because the shared server already holds the default ports.
    QTest::newRow("ports already taken") << QStringList{QStringLiteral("--data"), SampleData} << 1;
}

void AssessdExecutableTest::refusesABadCommandLine()
{
    QFETCH(QStringList, arguments);
    QProcess process;

    process.start(Executable, arguments);

    // waitForFinished waits up to 30 s by default, so a process that starts serving instead of
    // exiting fails here.
    QVERIFY(process.waitForFinished());
    // NormalExit rules out a crash, so the exit code that follows means something.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // QTEST compares against this row's exitCode column.
    QTEST(process.exitCode(), "exitCode");
}

QTEST_GUILESS_MAIN(AssessdExecutableTest)
#include "tst_assessdexecutable.moc"
