#include "MaskProgram.h"

#include "BatchReport.h"
#include "FaceDetectClient.h"
#include "MaskBatch.h"
#include "MaskCommandLine.h"
#include "OnDemandService.h"
#include "OutputPlan.h"
#include "PictureWalk.h"
#include "StopSignals.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QThread>

#include <log4cxx/logger.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

// The local service serves four pictures at a time; a request may wait behind all the others
// in flight before the service starts on it.
constexpr int picturesServedAtOnce = 4;

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

QList<PictureResult> failuresOf(const QList<PictureWalk::Missing> &missing)
{
    QList<PictureResult> failures;
    for (const PictureWalk::Missing &path : missing) {
        PictureResult result;
        result.shown = path.shown;
        result.failure = path.reason;
        failures.append(result);
    }
    return failures;
}

int mask(const MaskOptions &options, const StopSignals &stopSignals)
{
    const PictureWalk walk(options.paths, options.outputDirectory);
    const QList<OutputPlan::Entry> plan =
        OutputPlan::plan(walk.pictures(), walk.files(), options.outputDirectory, options.suffix, options.boxes);

    QNetworkAccessManager network;
    FaceDetectClient client(&network, options.serviceUrl);
    client.setReplyTimeout(FaceDetectClient::defaultReplyTimeoutMilliseconds *
                           ((options.jobs + picturesServedAtOnce - 1) / picturesServedAtOnce));
    const std::unique_ptr<OnDemandService> service(FaceDetectClient::bundledService(options.serviceUrl));
    if (service) {
        // Its lines would break into the report.
        service->setOutputForwarded(false);
    }
    client.setOnDemandService(service.get());

    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    BatchReport report(&out, isatty(STDOUT_FILENO), plan.size());
    MaskBatch batch(client, options.format, options.jobs);
    QEventLoop loop;
    bool failed = !walk.missing().isEmpty();
    QObject::connect(&batch, &MaskBatch::pictureFinished, &report, [&](const PictureResult &result) {
        failed = failed || !result.masked;
        report.record(result);
    });
    QObject::connect(&batch, &MaskBatch::finished, &loop, &QEventLoop::quit);
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &batch, &MaskBatch::stop);
    batch.start(plan);
    loop.exec();
    report.finish(failuresOf(walk.missing()), walk.skipped());
    return failed ? MaskProgram::SomeFailed : MaskProgram::AllMasked;
}

} // namespace

int MaskProgram::run(const QStringList &arguments)
{
    const MaskCommandLine::Parsed parsed = MaskCommandLine::parse(arguments, QThread::idealThreadCount());
    switch (parsed.request) {
    case MaskCommandLine::Request::Help:
        print(stdout, MaskCommandLine::helpText());
        return AllMasked;
    case MaskCommandLine::Request::Version:
        print(stdout, MaskCommandLine::versionText());
        return AllMasked;
    case MaskCommandLine::Request::Wrong:
        print(stderr, MaskCommandLine::wrongText(parsed.problem));
        return WrongCommandLine;
    case MaskCommandLine::Request::Mask:
        break;
    }
    // What goes wrong is told in the report; the classes' trace lines and the image plugins'
    // warnings ("JPEG datastream contains no image") would only break into it.
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getOff());
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // A reader of the report that goes away (a pager quit) must not end the run in the middle
    // of writing a copy: the report is then lost, the masking goes on.
    std::signal(SIGPIPE, SIG_IGN);
    const StopSignals stopSignals;
    const int status = mask(parsed.options, stopSignals);
    // Here, once the service it started is stopped and every copy under way is written.
    if (stopSignals.received() != 0) {
        stopSignals.endByReceivedSignal();
    }
    return status;
}
