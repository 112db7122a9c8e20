// Eight pages (by default) on one real program, making core calls in rounds against a fake
// assess-stock server that answers at once, for as long as asked. After each round it prints
// the throughput, the answer latency and the program's memory, so a long run shows whether
// anything grows with the number of calls.
//
//   bench_page_load [--program brantle|quillet] [--pages N] [--calls N] [--window N]
//                   [--rounds N | --minutes M]
#include "AnsweringAssessStockServer.h"
#include "PageClient.h"
#include "PageLoad.h"
#include "ProcessMemory.h"
#include "ProgramRunner.h"
#include "ProgramSetup.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

namespace {

// Command-line settings; when minutes is above 0 it takes precedence over rounds.
struct Options {
    QString executable;
    PageLoad::Settings load;
    // Calls each page makes per round, so a round totals calls times pages.
    int calls = 2000;
    int rounds = 10;
    int minutes = 0;
};

Options parse(const QCoreApplication &application)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({{"program", "brantle or quillet", "name", "brantle"},
                       {"pages", "pages connected at once", "count", "8"},
                       {"calls", "calls per page and round", "count", "2000"},
                       {"window", "calls a page keeps in flight", "count", "16"},
                       {"rounds", "rounds to run", "count", "10"},
                       {"minutes", "run rounds for this long instead", "count", "0"}});
    parser.process(application);
    Options options;
    // Any program name other than "quillet" selects brantle.
    const bool quillet = parser.value("program") == QLatin1String("quillet");
    options.executable = quillet ? ProgramSetup::quillet() : ProgramSetup::brantle();
    // Assessment calls are enabled only for brantle.
    options.load.assessments = !quillet;
    options.load.pages = parser.value("pages").toInt();
    options.load.window = parser.value("window").toInt();
    options.calls = parser.value("calls").toInt();
    options.rounds = parser.value("rounds").toInt();
    options.minutes = parser.value("minutes").toInt();
    return options;
}

// Takes the values by copy because nth_element reorders them. The index is fraction times size,
// clamped to the last element. Example: 200 values at 0.99 give index 198. Example: 4 values at
// 0.5 give index 2, the upper middle. An empty round reports 0.
qint64 percentile(QVector<qint64> values, double fraction)
{
    if (values.isEmpty()) {
        return 0;
    }
    const auto index = std::min<qsizetype>(values.size() - 1, qsizetype(fraction * values.size()));
    std::nth_element(values.begin(), values.begin() + index, values.end());
    return values.at(index);
}

bool keepGoing(const Options &options, int round, const QElapsedTimer &elapsed)
{
    // Checked before each round, so in minutes mode the final round can end after the time is up.
    // Example: 30 minutes is 1,800,000 ms.
    return options.minutes > 0 ? elapsed.elapsed() < options.minutes * 60000LL : round < options.rounds;
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QGuiApplication is built so the application runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication application(argc, argv);
    const Options options = parse(application);

    AnsweringAssessStockServer server;
    ProgramRunner program(options.executable);
    ProgramSetup::prepare(program, "ws");
    // The || short-circuits, so the program is not started when the server cannot listen.
    if (!server.listen() || !ProgramSetup::start(program, options.executable)) {
        std::fprintf(stderr, "cannot start: is 127.0.0.1:11244 or the bridge port taken?\n");
        return 1;
    }
    PageLoad load(ProgramSetup::bridgeUrl(options.executable), options.load);
    {
        PageClient probe(ProgramSetup::bridgeUrl(options.executable));
        // Checks run in order: the probe is ready, the assess-stock link is up, then all pages
        // connect within the 20000 given.
        if (!probe.waitUntilReady() || !ProgramSetup::waitForAssessStockLink(probe) || !load.connectPages(20000)) {
            // Only the last 2000 characters of the program's output are shown.
            std::fprintf(stderr, "the program does not answer\n%s\n", qPrintable(program.output().right(2000)));
            return 1;
        }
    }
    const ProcessMemory memory(program.process().processId());
    std::printf("%s, %d pages, %d calls per page and round, %d in flight per page\n",
                qPrintable(QFileInfo(options.executable).fileName()), options.load.pages, options.calls,
                options.load.window);
    std::printf("round  calls/s  p50 us  p99 us  resident KiB  peak KiB\n");

    QElapsedTimer elapsed;
    elapsed.start();
    // The baseline is taken after the pages have connected, so their setup cost is not counted as
    // growth.
    const qint64 residentAtStart = memory.residentKiB();
    int round = 0;
    for (; keepGoing(options, round, elapsed); ++round) {
        QElapsedTimer roundTime;
        roundTime.start();
        if (!load.run(options.calls, 300000)) {
            std::fprintf(stderr, "round %d did not finish\n", round);
            return 1;
        }
        // Latencies are taken out each round, so the percentiles describe that round alone.
        const QVector<qint64> latencies = load.takeLatenciesMicroseconds();
        // Example: 2000 calls times 8 pages in 4000 ms gives 4000 calls/s. qMax avoids division by
        // zero for a round shorter than 1 ms.
        const double callsPerSecond =
            1000.0 * options.calls * options.load.pages / qMax<qint64>(1, roundTime.elapsed());
        std::printf("%5d  %7.0f  %6lld  %6lld  %12lld  %8lld\n", round, callsPerSecond, percentile(latencies, 0.5),
                    percentile(latencies, 0.99), memory.residentKiB(), memory.peakResidentKiB());
        std::fflush(stdout);
        load.forgetHeard();
    }
    // After the loop, round equals the number of completed rounds.
    std::printf("%d rounds, %lld calls in %lld s; resident %lld KiB after the first connection, %lld KiB at the "
                "end, peak %lld KiB; the program %s\n",
                round, qint64(round) * options.calls * options.load.pages, elapsed.elapsed() / 1000, residentAtStart,
                memory.residentKiB(), memory.peakResidentKiB(),
                program.process().state() == QProcess::Running ? "still runs" : "has stopped");
    // The exit code tells whether the program survived the whole run.
    return program.process().state() == QProcess::Running ? 0 : 1;
}
