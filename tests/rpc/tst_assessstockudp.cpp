/*
 * Integration test of the UDP transport of AssessStockServerWorker. Each case binds the fake
 * server, builds a worker and drives it with requests, while spies record the signals it reports.
 * The cases check that each request becomes one datagram carrying MessageFactory's bytes and that
 * replies are reported in arrival order. They also check that datagrams from other senders and
 * malformed ones are ignored. Requests over the datagram limit, or aimed at a non-numeric server
 * address, must be reported as not sent, and answer time-outs must be reported once per unanswered
 * request.
 */
#include "AnswerTimeoutSetting.h"
#include "AssessStockServerWorker.h"
#include "FakeAssessStockUdpServer.h"
#include "MessageFactory.h"
#include "RpcSettingsFile.h"

#include <QCborMap>
#include <QHostAddress>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

namespace {

QByteArray randomStockCodeResponse(const QString &stockCode)
{
    return QCborMap{{QStringLiteral("function"), QStringLiteral("RandomStockCodeResponse")},
                    {QStringLiteral("stockCode"), stockCode}}
        .toCborValue()
        .toCbor();
}

QByteArray stockAssessResponse()
{
    return QCborMap{{QStringLiteral("function"), QStringLiteral("StockAssessResponse")},
                    {QStringLiteral("averageBuyAmount"), 300}}
        .toCborValue()
        .toCbor();
}

// Takes the first argument of each recorded report, the stock code, in arrival order.
QStringList stockCodes(const QSignalSpy &reports)
{
    QStringList codes;
    for (const QList<QVariant> &report : reports) {
        codes.append(report.constFirst().toString());
    }
    return codes;
}

// Long enough for a datagram that was going to arrive on loopback to have arrived.
constexpr int settleTime = 200;

// Size of a sell-out request around a transaction list of the given length: map header,
// "function" key and value, "transactionList" key, and a three-byte text header.
constexpr int sellOutRequestOverhead = 1 + 9 + 22 + 16 + 3;

} // namespace

// The UDP transport against a fake server on 127.0.0.1:12091.
class UdpTransportTest : public QObject {
    Q_OBJECT
private slots:
    void sendsOneDatagramPerRequest();
    void reportsResponsesInArrivalOrder();
    void ignoresDatagramsFromOtherSenders();
    void ignoresMalformedDatagrams();
    void reportsRequestsTooLargeForADatagram_data();
    void reportsRequestsTooLargeForADatagram();
    void reportsAnAddressThatIsNotNumeric();
    void reportsRequestsLeftUnanswered();
};

void UdpTransportTest::sendsOneDatagramPerRequest()
{
    FakeAssessStockUdpServer server;
    QVERIFY(server.bind());
    AssessStockServerWorker worker(ProgramFeature::UdpTransport);

    worker.assessOneStock(QStringLiteral("600519"), 5000.0f, 0.1f);
    worker.generateRandomStockCode();

    // QTRY_COMPARE keeps the event loop running until both datagrams have arrived or its timeout
    // passes.
    QTRY_COMPARE(server.datagrams().size(), 2);
    // Payloads must match MessageFactory's serialization byte for byte, in the order the requests
    // were made.
    QCOMPARE(server.payloads(),
             (QList<QByteArray>{MessageFactory::serializeRequest(
                                    MessageFactory::stockAssessRequest(QStringLiteral("600519"), 5000.0f, 0.1f)),
                                MessageFactory::serializeRequest(MessageFactory::generateRandomStockCodeRequest())}));
}

void UdpTransportTest::reportsResponsesInArrivalOrder()
{
    FakeAssessStockUdpServer server;
    QVERIFY(server.bind());
    AssessStockServerWorker worker(ProgramFeature::UdpTransport);
    QSignalSpy reports(&worker, &AssessStockServerWorker::shouldReportRandomStockCodeResponse);
    worker.generateRandomStockCode();
    // The test waits for the request because the fake server learns the worker's address only from
    // a received datagram, and reply sends to that sender.
    QTRY_COMPARE(server.datagrams().size(), 1);

    // Three answers to a single request are all reported, so nothing pairs a response with one
    // request.
    server.reply(randomStockCodeResponse(QStringLiteral("000001")));
    server.reply(randomStockCodeResponse(QStringLiteral("000002")));
    server.reply(randomStockCodeResponse(QStringLiteral("000003")));

    QTRY_COMPARE(reports.size(), 3);
    QCOMPARE(stockCodes(reports),
             (QStringList{QStringLiteral("000001"), QStringLiteral("000002"), QStringLiteral("000003")}));
}

void UdpTransportTest::ignoresDatagramsFromOtherSenders()
{
    FakeAssessStockUdpServer server;
    QVERIFY(server.bind());
    AssessStockServerWorker worker(ProgramFeature::UdpTransport);
    QSignalSpy reports(&worker, &AssessStockServerWorker::shouldReportRandomStockCodeResponse);
    worker.generateRandomStockCode();
    QTRY_COMPARE(server.datagrams().size(), 1);
    QUdpSocket stranger;
    // Binding to port 0 lets the system pick a free port, which differs from the server's port
    // that the worker must check the sender against.
    QVERIFY(stranger.bind(QHostAddress(QHostAddress::LocalHost), 0));

    stranger.writeDatagram(randomStockCodeResponse(QStringLiteral("forged")), QHostAddress(QHostAddress::LocalHost),
                           server.clientPort());
    // The pause lets the forged datagram arrive before the genuine one, so the test shows it was
    // ignored rather than merely reported out of order.
    QTest::qWait(settleTime);
    server.reply(randomStockCodeResponse(QStringLiteral("genuine")));

    QTRY_COMPARE(reports.size(), 1);
    // A second pause after the genuine report gives a late forged datagram time to appear as a
    // second report.
    QTest::qWait(settleTime);
    QCOMPARE(stockCodes(reports), QStringList{QStringLiteral("genuine")});
}

void UdpTransportTest::ignoresMalformedDatagrams()
{
    FakeAssessStockUdpServer server;
    QVERIFY(server.bind());
    AssessStockServerWorker worker(ProgramFeature::UdpTransport);
    QSignalSpy reports(&worker, &AssessStockServerWorker::shouldReportRandomStockCodeResponse);
    QSignalSpy errors(&worker, &AssessStockServerWorker::shouldReportErrorCode);
    worker.generateRandomStockCode();
    QTRY_COMPARE(server.datagrams().size(), 1);

    // Plain text, an empty datagram and a truncated response come first. None of them gives a
    // report or an error, and the worker still handles the valid one that follows.
    server.reply(QByteArray("not cbor at all"));
    server.reply(QByteArray());
    server.reply(randomStockCodeResponse(QStringLiteral("600000")).left(12));
    server.reply(randomStockCodeResponse(QStringLiteral("600000")));

    QTRY_COMPARE(reports.size(), 1);
    QCOMPARE(stockCodes(reports), QStringList{QStringLiteral("600000")});
    QCOMPARE(errors.size(), 0);
}

void UdpTransportTest::reportsRequestsTooLargeForADatagram_data()
{
    QTest::addColumn<int>("listLength");
    QTest::addColumn<bool>("sent");

    // 65507 minus the 51 bytes of overhead leaves 65456 bytes of list. That makes a request of
    // exactly 65507 bytes, the largest UDP payload over IPv4.
    const int largestList = 65507 - sellOutRequestOverhead;
    QTest::newRow("largest that fits") << largestList << true;
    QTest::newRow("one byte too many") << largestList + 1 << false;
    // 200000 bytes is far beyond the limit and fails in the same way.
    QTest::newRow("far too large") << 200000 << false;
}

void UdpTransportTest::reportsRequestsTooLargeForADatagram()
{
    QFETCH(int, listLength);
    QFETCH(bool, sent);
    FakeAssessStockUdpServer server;
    QVERIFY(server.bind());
    AssessStockServerWorker worker(ProgramFeature::UdpTransport);
    QSignalSpy errors(&worker, &AssessStockServerWorker::shouldReportErrorCode);

    // A string of spaces encodes as one byte per character, so listLength counts the bytes of the
    // transaction list.
    worker.calculateSellOutPrice(QString(listLength, QLatin1Char(' ')));
    // A fixed wait is used rather than QTRY, because the rows that are not sent expect nothing to
    // arrive.
    QTest::qWait(settleTime);

    QCOMPARE(server.datagrams().size(), sent ? 1 : 0);
    if (sent) {
        QCOMPARE(server.payloads().constFirst().size(), 65507);
        QCOMPARE(errors.size(), 0);
    } else {
        // An oversized request is neither truncated nor split; it becomes error 200010 with the
        // cannot-be-reached message.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(
            errors.constFirst(),
            (QList<QVariant>{qint64(200010),
                             QStringLiteral("Request could not be sent: the assess-stock server cannot be reached")}));
    }
}

void UdpTransportTest::reportsAnAddressThatIsNotNumeric()
{
    // The settings file has to exist before the worker is built, since only clients built while it
    // lives read it.
    const RpcSettingsFile settings("assessStockServerIp: not-a-numeric-address\n");
    FakeAssessStockUdpServer server;
    QVERIFY(server.bind());
    AssessStockServerWorker worker(ProgramFeature::UdpTransport);
    QSignalSpy errors(&worker, &AssessStockServerWorker::shouldReportErrorCode);

    worker.generateRandomStockCode();
    QTest::qWait(settleTime);

    QCOMPARE(server.datagrams().size(), 0);
    QCOMPARE(errors.size(), 1);
    // The address is refused before any sending, which gives the same 200010 code as an oversized
    // request.
    QCOMPARE(errors.constFirst().constFirst().toLongLong(), qint64(200010));
}

// A request without an answer is reported once; an answer ends only the wait of its own
// kind; and an answer that comes after the report is still reported as a result.
void UdpTransportTest::reportsRequestsLeftUnanswered()
{
    // Declared before the worker, like the settings file, so that the worker is built while the
    // 2000 ms setting is in place.
    const AnswerTimeoutSetting timeout(2000);
    FakeAssessStockUdpServer server;
    QVERIFY(server.bind());
    AssessStockServerWorker worker(ProgramFeature::UdpTransport);
    QSignalSpy codes(&worker, &AssessStockServerWorker::shouldReportRandomStockCodeResponse);
    QSignalSpy assessments(&worker, &AssessStockServerWorker::shouldReportStockAssessResponse);
    QSignalSpy errors(&worker, &AssessStockServerWorker::shouldReportErrorCode);

    worker.assessOneStock(QStringLiteral("600519"), 5000.0f, 0.1f);
    worker.generateRandomStockCode();
    QTRY_COMPARE(server.datagrams().size(), 2);
    // Only the random-code request is answered, and the assessment is left to run out.
    server.reply(randomStockCodeResponse(QStringLiteral("600000")));
    QTRY_COMPARE(codes.size(), 1);

    // Exactly one time-out error is expected, for the assessment, carrying code 200011.
    QTRY_COMPARE(errors.size(), 1);
    QCOMPARE(errors.constFirst(),
             (QList<QVariant>{qint64(200011), QStringLiteral("No answer from the assess-stock server")}));
    // An answer that comes after the time-out report is still delivered as a normal assessment
    // report.
    server.reply(stockAssessResponse());
    QTRY_COMPARE(assessments.size(), 1);
    // The random code was sent right after the assessment: it would have expired with it.
    QTest::qWait(settleTime);
    QCOMPARE(errors.size(), 1);
}

QTEST_GUILESS_MAIN(UdpTransportTest)
#include "tst_assessstockudp.moc"
