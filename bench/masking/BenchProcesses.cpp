/*
 * Holds the helpers that the masking benchmarks share. They cover the options for the three
 * programs, the picture layouts by name, processor time from /proc and getrusage, wall timing, and
 * starting the service. startService takes a port from freePort, starts the executable and polls
 * until something listens there. cpuOf reads the given processes before and after the work, while
 * cpuMillisecondsOfEndedChildren sees only children that have ended and been waited for.
 */
#include "BenchProcesses.h"

#include "ProgramRunner.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Kept at namespace scope, so programsOf reads the very option objects that programOptions gave to
// the parser.
const QCommandLineOption serviceOption(QStringLiteral("service"), QStringLiteral("ombrel-facedetect executable."),
                                       QStringLiteral("file"), QStringLiteral(OMBREL_FACEDETECT));
const QCommandLineOption modelsOption(QStringLiteral("models"), QStringLiteral("Folder of the BlazeFace model."),
                                      QStringLiteral("dir"), QStringLiteral(OMBREL_MODELS));
const QCommandLineOption peerOption(QStringLiteral("peer"), QStringLiteral("The facedetect program."),
                                    QStringLiteral("file"), QStringLiteral("facedetect"));

} // namespace

QList<QCommandLineOption> BenchProcesses::programOptions()
{
    return {serviceOption, modelsOption, peerOption};
}

BenchProcesses::Programs BenchProcesses::programsOf(const QCommandLineParser &parser)
{
    return {parser.value(serviceOption), parser.value(modelsOption), parser.value(peerOption)};
}

FaceCrowd::Layout BenchProcesses::pictureLayout(const QString &name)
{
    // Any name other than "crowd" or "small", including "group" or a misspelt name, falls through
    // to the 4000 x 3000 layout.
    if (name == QStringLiteral("crowd")) {
        return FaceCrowd::twelveMegapixels();
    }
    if (name == QStringLiteral("small")) {
        return {QSize(1155, 866), 3, 1, 40, 160, 0};
    }
    return {QSize(4000, 3000), 5, 1, 48, 237, 0};
}

double BenchProcesses::cpuMillisecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        // A process whose stat file cannot be opened, for example one that has ended, reads as 0
        // milliseconds.
        return 0;
    }
    // The fields after the command name, which ends with the last ')': utime and stime are
    // the 12th and 13th of them.
    const QByteArray text = stat.readAll();
    // The two characters after the last ')' are skipped, so index 0 is the state, field 3 of the
    // file; utime, field 14, is then index 11 and stime is index 12. Splitting after the last ')'
    // copes with spaces or parentheses inside the command name.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Clock ticks become milliseconds: at 100 ticks per second, 250 ticks give 2500 ms.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) * 1000.0 / sysconf(_SC_CLK_TCK);
}

double BenchProcesses::cpuMillisecondsOfEndedChildren()
{
    rusage usage{};
    // RUSAGE_CHILDREN counts only children that have ended and been waited for, so a child that is
    // still running adds nothing yet.
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto milliseconds = [](const timeval &time) {
        return time.tv_sec * 1000.0 + time.tv_usec / 1000.0;
    };
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

// Sums each process before and after the work and returns the difference, so the work's own thread
// is not counted unless its pid is in the list.
double BenchProcesses::cpuOf(const std::vector<qint64> &pids, const std::function<void()> &work)
{
    double before = 0;
    for (qint64 pid : pids) {
        before += cpuMillisecondsOf(pid);
    }
    work();
    double after = 0;
    for (qint64 pid : pids) {
        after += cpuMillisecondsOf(pid);
    }
    return after - before;
}

double BenchProcesses::millisecondsOf(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    // A failed work returns -1 however long it took.
    return work() ? timer.nsecsElapsed() / 1e6 : -1;
}

double BenchProcesses::median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper middle value; an empty list gives 0.
    return values.empty() ? 0 : values[values.size() / 2];
}

quint16 BenchProcesses::freePort()
{
    QTcpServer probe;
    // Listening on port 0 lets the system choose a free port. The probe closes when it goes out of
    // scope at return, which leaves that port for the service.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

QString BenchProcesses::startService(QProcess &service, const QString &executable, const QString &models)
{
    const quint16 port = freePort();
    service.setStandardOutputFile(QProcess::nullDevice());
    service.setStandardErrorFile(QProcess::nullDevice());
    service.start(executable, {QStringLiteral("--port"), QString::number(port), QStringLiteral("--models"), models});
    // Gives up after 300 polls 50 ms apart, about 15 seconds.
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (ProgramRunner::isListening(port)) {
            return QStringLiteral("http://127.0.0.1:%1/api/face/Detect").arg(port);
        }
        QThread::msleep(50);
    }
    return QString();
}

bool BenchProcesses::runPeer(const QString &peer, const QString &picture)
{
    QProcess process;
    process.start(peer, {picture});
    // Waits up to 60 seconds. A crash, a timeout or exit code 255 counts as failure; any other
    // exit code, including other nonzero codes, counts as success.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() != 255;
}
