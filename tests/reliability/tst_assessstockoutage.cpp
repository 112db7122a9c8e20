#include "AnsweringAssessStockServer.h"
#include "ClosingAssessStockServer.h"
#include "PageClient.h"
#include "ProcessMemory.h"
#include "ProgramRunner.h"
#include "ProgramSetup.h"
#include "Wait.h"

#include <QtTest>

#include <memory>

namespace {

constexpr int halfOutageMilliseconds = 4000;
// A client that backs off makes a handful of attempts in the whole outage; one that does not
// makes hundreds a second.
constexpr int allowedAttempts = 20;
constexpr qint64 allowedGrowthKiB = 20 * 1024;

const QString lossEvent = QStringLiteral("webSocketDisconnectedEvent");
const QString errorEvent = QStringLiteral("errorOccurredEvent");

// The codes of the errors a page heard from the count-th on.
QList<int> errorCodes(const PageClient &page, int from)
{
    QList<int> codes;
    for (const PageClient::Event &event : page.events(errorEvent).mid(from)) {
        codes << event.second.value(0).toInt();
    }
    return codes;
}

void callEveryWebSocketRequest(PageClient &page)
{
    page.call(QStringLiteral("calculateSellOutPrice"), {QStringLiteral("1:1")});
    page.call(QStringLiteral("calculateFixEffect"), {1, 3.1, 2, 2.9, 3.2, 10000});
    page.call(QStringLiteral("assessOneStock"), {QStringLiteral("1:3"), 100000, 1000});
}

} // namespace

// Brantle's assess-stock server goes away for a while: it refuses connections, or accepts and
// drops each one. The program keeps trying at a bounded rate, its page hears of each loss, its
// memory stays put, and it is back as soon as the server is.
class AssessStockOutageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void retriesStayBoundedWhileTheServerIsAway_data()
    {
        QTest::addColumn<int>("behaviour");
        QTest::newRow("refused") << -1;
        QTest::newRow("closed before the handshake") << int(ClosingAssessStockServer::BeforeHandshake);
        QTest::newRow("closed after the handshake") << int(ClosingAssessStockServer::AfterHandshake);
    }

    void retriesStayBoundedWhileTheServerIsAway()
    {
        QFETCH(int, behaviour);
        auto server = std::make_unique<AnsweringAssessStockServer>();
        QVERIFY(server->listen());
        ProgramRunner program(ProgramSetup::brantle());
        ProgramSetup::prepare(program, "ws");
        QVERIFY(ProgramSetup::start(program, ProgramSetup::brantle()));
        PageClient page(ProgramSetup::bridgeUrl(ProgramSetup::brantle()));
        QVERIFY(page.waitUntilReady());
        QVERIFY(ProgramSetup::waitForAssessStockLink(page));
        const ProcessMemory memory(program.process().processId());
        const qint64 residentBefore = memory.residentKiB();

        server.reset();
        std::unique_ptr<ClosingAssessStockServer> closing;
        if (behaviour >= 0) {
            closing = std::make_unique<ClosingAssessStockServer>(ClosingAssessStockServer::Moment(behaviour));
            QVERIFY(closing->listen());
        }
        const int lossesBefore = page.events(lossEvent).size();
        QTest::qWait(halfOutageMilliseconds);
        const int lossesHalfway = page.events(lossEvent).size();
        QTest::qWait(halfOutageMilliseconds);
        const int attempts = page.events(lossEvent).size() - lossesBefore;
        const int lateAttempts = page.events(lossEvent).size() - lossesHalfway;
        const int arrivals = closing ? closing->connectionCount() : 0;
        closing.reset();

        server = std::make_unique<AnsweringAssessStockServer>();
        QVERIFY(server->listen());
        QElapsedTimer comeback;
        comeback.start();
        QVERIFY(ProgramSetup::waitForAssessStockLink(page));
        const qint64 residentAfter = memory.residentKiB();
        qInfo("%d losses reported in %d ms (%d in the second half), %d connections reached the server; "
              "answering again %lld ms after it was back; resident %lld KiB before, %lld KiB after",
              attempts, 2 * halfOutageMilliseconds, lateAttempts, arrivals, comeback.elapsed(), residentBefore,
              residentAfter);
        QVERIFY2(attempts <= allowedAttempts, qPrintable(QString::number(attempts)));
        QVERIFY2(arrivals <= allowedAttempts, qPrintable(QString::number(arrivals)));
        QVERIFY2(lateAttempts >= 1, "the program stopped trying");
        QVERIFY2(residentAfter - residentBefore < allowedGrowthKiB,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg(residentAfter - residentBefore)));
    }

    // The server goes down while it still owes three answers, and stays down while the page
    // asks again: every request ends in an error of its own, the owed ones as unanswered as
    // soon as the connection is gone (long before their time-out), the later ones as not
    // sent at once. Once the server is back, requests are answered again.
    void everyRequestEndsWhileTheServerIsAway()
    {
        auto server = std::make_unique<AnsweringAssessStockServer>();
        QVERIFY(server->listen());
        ProgramRunner program(ProgramSetup::brantle());
        ProgramSetup::prepare(program, "ws");
        program.setEnvironment(QStringLiteral("OMBREL_ANSWER_TIMEOUT_MS"), QStringLiteral("600000"));
        QVERIFY(ProgramSetup::start(program, ProgramSetup::brantle()));
        PageClient page(ProgramSetup::bridgeUrl(ProgramSetup::brantle()));
        QVERIFY(page.waitUntilReady());
        QVERIFY(ProgramSetup::waitForAssessStockLink(page));
        const int errorsBefore = page.events(errorEvent).size();
        server->holdAnswers();
        const int requestsBefore = server->requestCount();

        callEveryWebSocketRequest(page);
        QVERIFY(waitUntil([&] { return server->requestCount() == requestsBefore + 3; }));
        server.reset();
        QVERIFY(waitUntil([&] { return page.events(errorEvent).size() == errorsBefore + 3; }));
        QCOMPARE(errorCodes(page, errorsBefore), (QList<int>{200011, 200011, 200011}));

        callEveryWebSocketRequest(page);
        QVERIFY(waitUntil([&] { return page.events(errorEvent).size() == errorsBefore + 6; }));
        QCOMPARE(errorCodes(page, errorsBefore + 3), (QList<int>{200010, 200010, 200010}));
        QCOMPARE(page.events(errorEvent).last().second.value(1).toString(),
                 QStringLiteral("Request could not be sent: the assess-stock server cannot be reached"));

        server = std::make_unique<AnsweringAssessStockServer>();
        QVERIFY(server->listen());
        QVERIFY(ProgramSetup::waitForAssessStockLink(page));
    }
};

QTEST_GUILESS_MAIN(AssessStockOutageTest)
#include "tst_assessstockoutage.moc"
