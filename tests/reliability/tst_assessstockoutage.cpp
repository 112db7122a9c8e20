#include "AnsweringAssessStockServer.h"
#include "ClosingAssessStockServer.h"
#include "PageClient.h"
#include "ProcessMemory.h"
#include "ProgramRunner.h"
#include "ProgramSetup.h"

#include <QtTest>

#include <memory>

namespace {

constexpr int halfOutageMilliseconds = 4000;
// A client that backs off makes a handful of attempts in the whole outage; one that does not
// makes hundreds a second.
constexpr int allowedAttempts = 20;
constexpr qint64 allowedGrowthKiB = 20 * 1024;

const QString lossEvent = QStringLiteral("webSocketDisconnectedEvent");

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
};

QTEST_GUILESS_MAIN(AssessStockOutageTest)
#include "tst_assessstockoutage.moc"
