/*
 * Starts one program against an answering server, confirms through a throwaway probe page that the
 * server link is up, then drives PageLoad's pages through a warm-up run and a measured run.
 * Resident memory is read after the warm-up, so start-up allocations do not count as growth.
 * forgetHeard clears what the pages heard, so only the measured run's tags are compared with the
 * server's answers. Every page must hear exactly the server's list, and memory may grow by less
 * than 50 MiB.
 */
#include "AnsweringAssessStockServer.h"
#include "PageClient.h"
#include "PageLoad.h"
#include "ProcessMemory.h"
#include "ProgramRunner.h"
#include "ProgramSetup.h"

#include <QtTest>

namespace {

// Calls each page makes; OMBREL_LOAD_CALLS raises it for a longer run by hand.
int callsPerPage()
{
    const int calls = qEnvironmentVariableIntValue("OMBREL_LOAD_CALLS");
    // An unset or non-numeric variable reads as 0, and that or any negative value falls back to
    // 2000.
    return calls > 0 ? calls : 2000;
}

constexpr int warmUpCalls = 40;
// 50 MiB expressed in KiB, the unit the memory readings use.
constexpr qint64 allowedGrowthKiB = 50 * 1024;

} // namespace

// Eight pages on one program, each making thousands of core calls that a fake assess-stock
// server answers at once: every page hears every answer, in the order the server sent them,
// and the program's memory does not grow with the number of calls.
class PageLoadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyPageHearsEveryAnswerInOrder_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<bool>("assessments");
        QTest::newRow("brantle") << ProgramSetup::brantle() << true;
        QTest::newRow("quillet") << ProgramSetup::quillet() << false;
    }

    void everyPageHearsEveryAnswerInOrder()
    {
        QFETCH(QString, executable);
        QFETCH(bool, assessments);
        AnsweringAssessStockServer server;
        QVERIFY(server.listen());
        ProgramRunner program(executable);
        ProgramSetup::prepare(program, "ws");
        QVERIFY(ProgramSetup::start(program, executable));
        {
            PageClient probe(ProgramSetup::bridgeUrl(executable));
            QVERIFY(probe.waitUntilReady());
            QVERIFY(ProgramSetup::waitForAssessStockLink(probe));
        }

        PageLoad::Settings settings;
        settings.assessments = assessments;
        PageLoad load(ProgramSetup::bridgeUrl(executable), settings);
        QVERIFY(load.connectPages(20000));
        QVERIFY(load.run(warmUpCalls, 30000));
        const ProcessMemory memory(program.process().processId());
        const qint64 residentBefore = memory.residentKiB();

        load.forgetHeard();
        const int firstAnswer = server.answers().size();
        const int calls = callsPerPage();
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY2(load.run(calls, 100000), qPrintable(program.output().right(2000)));
        const qint64 milliseconds = elapsed.elapsed();

        const QStringList sent = server.answers().mid(firstAnswer);
        // The expected count is pages times answeredCalls over the measured run's call range, from
        // warmUpCalls to warmUpCalls + calls - 1.
        QCOMPARE(sent.size(), settings.pages * load.answeredCalls(warmUpCalls, warmUpCalls + calls - 1));
        QVERIFY(load.waitUntilEveryPageHeard(sent.size(), 10000));
        for (int page = 0; page < settings.pages; ++page) {
            QCOMPARE(load.tagsHeardBy(page), sent);
        }

        // Half a second for the program to settle before the second memory reading.
        QTest::qWait(500);
        const qint64 residentAfter = memory.residentKiB();
        qInfo("%d pages x %d calls in %lld ms; program resident %lld KiB before, %lld KiB after, peak %lld KiB",
              settings.pages, calls, milliseconds, residentBefore, residentAfter, memory.peakResidentKiB());
        QVERIFY2(residentAfter - residentBefore < allowedGrowthKiB,
                 qPrintable(QStringLiteral("grew by %1 KiB").arg(residentAfter - residentBefore)));
        QCOMPARE(program.process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(PageLoadTest)
#include "tst_pageload.moc"
