/*
 * Starts a fresh server for each row, on ports of its own, with a price folder holding one stock's
 * closes and, optionally, a fees file. It checks that the start-up log states the schedule in use
 * and that three requests give the expected figures. Prices are compared in whole cents after
 * rounding, so differences below half a cent do not fail a row. A second test gives malformed or
 * missing fees files and expects exit code 2, with a message naming the path and the problem. The
 * price folder and the configuration directory live for the whole test case, so files written
 * while the data rows are built are still there when the tests run.
 */
#include "AssessRequests.h"
#include "PriceFolder.h"
#include "TypicalFees.h"
#include "WebSocketTestClient.h"

#include <QCborArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Cents = QVector<qint64>;

namespace {
const QString Executable = QStringLiteral(ASSESSD_EXECUTABLE);
// The only stock in the price folder; its closes are written in initTestCase.
const QString ReadmeStock = QStringLiteral("000002");
// Ports of their own, so that no program or test on the usual ports gets in the way.
constexpr quint16 WebSocketPort = 21244;
constexpr quint16 UdpPort = 22091;

qint64 centsOf(const QCborValue &price)
{
    // Rounds to the nearest cent, e.g. 9.6700001 becomes 967.
    return qRound64(price.toDouble() * 100.0);
}

Cents sellOutCents(const QCborMap &answer)
{
    Cents cents;
    // The order of these keys sets the order of the list compared with the row's sellOut column.
    for (const char *key : {"sellPrice", "quitSellPrice", "fixPrice", "quitFixPrice"}) {
        cents.append(centsOf(answer.value(QLatin1String(key))));
    }
    return cents;
}

Cents fixEffectCents(const QCborMap &answer)
{
    Cents cents;
    // A missing list reads as an empty array, which gives an empty Cents list.
    for (const QCborValue &entry : answer.value(QStringLiteral("fixEffectList")).toArray()) {
        cents.append(centsOf(entry.toMap().value(QStringLiteral("sellPrice"))));
    }
    return cents;
}

// Hold days, profit, buy-in and sell prices in cents, amount.
Cents assessmentFigures(const QCborMap &answer)
{
    // Hold days and amount are already integers, so only the three prices are converted to cents.
    return {answer.value(QStringLiteral("averageHoldDateAmount")).toInteger(),
            centsOf(answer.value(QStringLiteral("averageHoldProfit"))),
            centsOf(answer.value(QStringLiteral("averageBuyInPrice"))),
            centsOf(answer.value(QStringLiteral("averageSellPrice"))),
            answer.value(QStringLiteral("averageBuyAmount")).toInteger()};
}
} // namespace

class AssessdFeesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answersTheReadmeExamples_data();
    void answersTheReadmeExamples();
    void refusesAMalformedSchedule_data();
    void refusesAMalformedSchedule();

private:
    QString writeFeesFile(const QString &fileName, const QByteArray &content);
    // Starts the server on the README's closes; what it logged up to listening, or to its end.
    QByteArray start(QProcess &server, const QStringList &arguments);

    // Holds the closes of ReadmeStock for every server started by this test case.
    PriceFolder m_prices;
    QTemporaryDir m_configuration;
};

void AssessdFeesTest::initTestCase()
{
    // Five varied closes followed by fifteen at 5.00, twenty rows in all.
    m_prices.writeCloses(ReadmeStock, QVector<double>{5.00, 5.50, 4.00, 4.20, 4.60} + QVector<double>(15, 5.00));
    QVERIFY(m_configuration.isValid());
}

void AssessdFeesTest::answersTheReadmeExamples_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("feesLine");
    QTest::addColumn<Cents>("sellOut");
    QTest::addColumn<Cents>("fixEffect");
    QTest::addColumn<Cents>("assessment");

    // Without --fees the log says no fees. Every figure is a little lower than in the typical-fees
    // row, e.g. sell price 967 against 969, except the assessment, which holds one day instead of
    // two and buys 267 instead of 300.
    QTest::newRow("no fees by default") << QStringList{} << QByteArrayLiteral("fees: no fees")
                                        << Cents{967, 900, 900, 860} << Cents{956, 957, 957}
                                        << Cents{1, 13333, 440, 490, 267};
    // The fees file is written while the data rows are built, and its path is passed with --fees.
    QTest::newRow("typical fees")
        << QStringList{QStringLiteral("--fees"), writeFeesFile(QStringLiteral("fees.conf"), TypicalFees::file())}
        << QByteArrayLiteral("fees: commission 0.025% (at least 5), stamp duty 0.05% on sells, transfer fee 0.001%")
        << Cents{969, 902, 902, 862} << Cents{958, 958, 958} << Cents{2, 13928, 410, 460, 300};
}

void AssessdFeesTest::answersTheReadmeExamples()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, feesLine);
    QProcess server;
    const QByteArray log = start(server, arguments);
    // The log is shown on failure, so a server that did not start explains why.
    QVERIFY2(log.contains("listening on"), log.constData());
    QVERIFY2(log.contains(feesLine), log.constData());
    WebSocketTestClient client;
    QVERIFY(client.open(WebSocketPort));

    // Buys 1000 at 10.00 and 1000 at 8.00, sells 500 at 9.00, with a target profit of 1000.
    const std::optional<QCborMap> sellOut =
        client.request(AssessRequests::sellOutPrice({{QStringLiteral("buy"), 10.00, 1000},
                                                     {QStringLiteral("buy"), 8.00, 1000},
                                                     {QStringLiteral("sell"), 9.00, 500}},
                                                    1000));
    const std::optional<QCborMap> fixEffect =
        client.request(AssessRequests::fixEffect(10.00, 5000, 1000, 8.00, 8.02, 500));
    // Money 1300 and expected profit 100 for the stock with the written closes.
    const std::optional<QCborMap> assessment = client.request(AssessRequests::stockAssess(ReadmeStock, 1300.0, 100.0));

    // A missing answer means no reply came within WaitMilliseconds.
    QVERIFY(sellOut && fixEffect && assessment);
    QTEST(sellOutCents(*sellOut), "sellOut");
    QTEST(fixEffectCents(*fixEffect), "fixEffect");
    QTEST(assessmentFigures(*assessment), "assessment");
    // The server is stopped here so that the next row's server can bind the same ports.
    server.terminate();
    QVERIFY(server.waitForFinished());
}

void AssessdFeesTest::refusesAMalformedSchedule_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");

    // The expected texts are compared as substrings of the log, after the --fees path prefix.
    QTest::newRow("rate without percent sign")
        << writeFeesFile(QStringLiteral("no-percent.conf"), QByteArrayLiteral("commission = 0.025\n"))
        << QStringLiteral("line 1: commission needs a percentage from 0% to 10%, such as 0.025%");
    QTest::newRow("unknown key") << writeFeesFile(QStringLiteral("unknown.conf"),
                                                  QByteArrayLiteral("commission = 0.025%\nstamp = 0.05%\n"))
                                 << QStringLiteral("line 2: unknown key \"stamp\"");
    // This path is never written, so the server cannot read it.
    QTest::newRow("missing file") << m_configuration.filePath(QStringLiteral("missing.conf"))
                                  << QStringLiteral("cannot be read");
}

void AssessdFeesTest::refusesAMalformedSchedule()
{
    QFETCH(QString, path);
    QFETCH(QString, error);
    QProcess server;

    // Only the fees option is under test here, so the default ports are used.
    server.start(Executable, {QStringLiteral("--data"), m_prices.path(), QStringLiteral("--fees"), path});

    QVERIFY(server.waitForFinished());
    QCOMPARE(server.exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.exitCode(), 2);
    const QString log = QString::fromUtf8(server.readAllStandardError());
    // The message must have the form --fees <path>: <error>.
    QVERIFY2(log.contains(QStringLiteral("--fees %1: %2").arg(path, error)), qPrintable(log));
}

QString AssessdFeesTest::writeFeesFile(const QString &fileName, const QByteArray &content)
{
    const QString path = m_configuration.filePath(fileName);
    QFile file(path);
    // qFatal stops the whole run, because a row without its file would test nothing.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

QByteArray AssessdFeesTest::start(QProcess &server, const QStringList &arguments)
{
    // Standard output is passed through, so only standard error is left to read as the log.
    server.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    // Standard error is made the read channel, so waitForReadyRead wakes on log output.
    server.setReadChannel(QProcess::StandardError);
    server.start(Executable,
                 QStringList{QStringLiteral("--data"), m_prices.path(), QStringLiteral("--ws-port"),
                             QString::number(WebSocketPort), QStringLiteral("--udp-port"), QString::number(UdpPort)} +
                     arguments);
    QByteArray log;
    // One 10 s deadline for the whole start, not for each read.
    const QDeadlineTimer deadline(10000);
    // The loop stops when the listening line appears, when the server exits, or when the deadline
    // runs out; each wait uses only the time that is left.
    while (!log.contains("listening on") && server.waitForReadyRead(int(deadline.remainingTime()))) {
        log += server.readAllStandardError();
    }
    // A last read picks up output written with or after the final chunk, so the error message of a
    // server that failed to start is included.
    return log + server.readAllStandardError();
}

QTEST_GUILESS_MAIN(AssessdFeesTest)
#include "tst_assessdfees.moc"
