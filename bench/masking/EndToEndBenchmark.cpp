// A whole masking as the user meets it, beside the Debian package facedetect and the bare
// codecs: the real Quillet, driven through core as its page does, masks a picture through the
// real ombrel-facedetect; the same picture goes to the service alone, to facedetect, and
// through the codecs that any masking needs. Runs alternate their order and each run's times
// are read as ratios to facedetect's, so that other work on the machine cancels out. README.md
// has the figures and how to run it.
#include "BenchProcesses.h"
#include "DetectClient.h"
#include "FaceCrowd.h"
#include "FaceMasker.h"
#include "MaskedPicture.h"
#include "PageClient.h"
#include "ProgramRunner.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QUrl bridgeUrl(QStringLiteral("ws://127.0.0.1:1926"));
// Keeps the program away from the assess-stock server.
const QByteArray quietRpc = "protocol: amqp\n";

struct Options {
    QString quillet;
    BenchProcesses::Programs programs;
    QString picture;
    int runs = 7;
};

struct Run {
    double masking = 0;
    double service = 0;
    double peer = 0;
    double codecs = 0;
    // Processor time, which other work on the machine changes less than the times above.
    double maskingCpu = 0;
    double serviceCpu = 0;
    double peerCpu = 0;
};

Options parseOptions(const QGuiApplication &application)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption quillet(QStringLiteral("quillet"), QStringLiteral("Quillet executable."),
                                     QStringLiteral("file"), QStringLiteral(OMBREL_QUILLET));
    const QCommandLineOption picture(QStringLiteral("picture"), QStringLiteral("group, crowd or small."),
                                     QStringLiteral("name"), QStringLiteral("group"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Paired runs."), QStringLiteral("n"),
                                  QStringLiteral("7"));
    parser.addOptions(BenchProcesses::programOptions() + QList<QCommandLineOption>{quillet, picture, runs});
    parser.process(application);
    return {parser.value(quillet), BenchProcesses::programsOf(parser), parser.value(picture),
            parser.value(runs).toInt()};
}

// Runs the event loop until done() is called or a minute has passed; true when done. The
// benchmark's thread then serves the sockets at once, where polling would sleep between looks.
bool runUntilDone(const std::function<void(const std::function<void()> &done)> &start)
{
    QEventLoop loop;
    bool finished = false;
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    start([&] {
        finished = true;
        loop.quit();
    });
    if (!finished) {
        loop.exec();
    }
    return finished;
}

// One masking through core, from the page's call to the masked file's URL in md5ResultEvent.
// The file's number tells this masking's answer from any other.
bool maskThroughPage(PageClient &page, const QString &picture, quint64 number)
{
    const QString masked = QStringLiteral("/vej.%1.webp").arg(number);
    QMetaObject::Connection answered;
    const bool done = runUntilDone([&](const std::function<void()> &finish) {
        answered =
            QObject::connect(&page, &PageClient::eventReceived, [=](const QString &name, const QVariantList &args) {
                if (name == QStringLiteral("md5ResultEvent") && args.value(0).toString().endsWith(masked) &&
                    args.value(1).toBool()) {
                    finish();
                }
            });
        page.call(QStringLiteral("calculateMd5"), {QUrl::fromLocalFile(picture).toString()});
    });
    QObject::disconnect(answered);
    return done;
}

// The picture posted to the service alone, as Quillet posts it, until the answer is read.
bool askService(DetectClient &client, const QByteArray &jpeg)
{
    QNetworkReply *reply = client.startUpload(jpeg);
    const bool done = runUntilDone(
        [&](const std::function<void()> &finish) { QObject::connect(reply, &QNetworkReply::finished, finish); });
    return done && DetectClient::finish(reply).status == 200;
}

// What any masking must do with the picture however fast its search: decode it and write the
// WebP file.
bool runCodecs(const QString &picture)
{
    const QImage decoded = QImageReader(picture).read();
    return !MaskedPicture::webp(decoded).isEmpty();
}

void printRun(int index, const Run &run)
{
    std::printf("%4d | %8.0f %8.0f %8.0f %8.0f | %6.2f %6.2f | %8.0f %8.0f %8.0f | %6.2f %6.2f\n", index, run.masking,
                run.service, run.peer, run.codecs, run.masking / run.peer, run.service / run.peer, run.maskingCpu,
                run.serviceCpu, run.peerCpu, run.maskingCpu / run.peerCpu, run.serviceCpu / run.peerCpu);
}

void printSummary(const std::vector<Run> &runs)
{
    const auto medianOf = [&](const std::function<double(const Run &)> &field) {
        std::vector<double> values;
        for (const Run &run : runs) {
            values.push_back(field(run));
        }
        return BenchProcesses::median(values);
    };
    std::printf(
        "-----+-------------------------------------+---------------+----------------------------+--------------\n");
    std::printf(" med | %8.0f %8.0f %8.0f %8.0f | %6.2f %6.2f | %8.0f %8.0f %8.0f | %6.2f %6.2f\n",
                medianOf([](const Run &r) { return r.masking; }), medianOf([](const Run &r) { return r.service; }),
                medianOf([](const Run &r) { return r.peer; }), medianOf([](const Run &r) { return r.codecs; }),
                medianOf([](const Run &r) { return r.masking / r.peer; }),
                medianOf([](const Run &r) { return r.service / r.peer; }),
                medianOf([](const Run &r) { return r.maskingCpu; }),
                medianOf([](const Run &r) { return r.serviceCpu; }), medianOf([](const Run &r) { return r.peerCpu; }),
                medianOf([](const Run &r) { return r.maskingCpu / r.peerCpu; }),
                medianOf([](const Run &r) { return r.serviceCpu / r.peerCpu; }));
}

} // namespace

int main(int argc, char *argv[])
{
    // FaceCrowd paints with QPainter; PageClient runs qwebchannel.js in a QML engine.
    QGuiApplication application(argc, argv);
    const Options options = parseOptions(application);

    QTemporaryDir pictures;
    const QString picture = pictures.filePath(options.picture + QStringLiteral(".jpg"));
    const FaceCrowd crowd(FaceCrowd::faceFreeBackgrounds().first(), BenchProcesses::pictureLayout(options.picture));
    crowd.picture().save(picture, "JPEG", 92);
    QFile file(picture);
    file.open(QIODevice::ReadOnly);
    const QByteArray jpeg = file.readAll();

    QProcess service;
    const QString serviceUrl = BenchProcesses::startService(service, options.programs.service, options.programs.models);
    ProgramRunner quillet(options.quillet);
    quillet.writeSettings(QStringLiteral("rpcsubsystem.yml"), quietRpc);
    quillet.writeSettings(QStringLiteral("camerasubsystem.yml"), "serverFaceDetectUrl: " + serviceUrl.toUtf8() + "\n");
    if (serviceUrl.isEmpty() || !quillet.start() || !quillet.waitForListening(1926)) {
        std::fprintf(stderr, "the service or Quillet did not start (is 127.0.0.1:1926 free?)\n");
        return 1;
    }
    PageClient page(bridgeUrl);
    DetectClient client{QUrl(serviceUrl)};
    quint64 number = FaceMasker::firstMaskedImageNumber;
    if (!page.waitUntilReady() || !maskThroughPage(page, picture, number++) ||
        !BenchProcesses::runPeer(options.programs.peer, picture)) {
        std::fprintf(stderr, "the first masking or facedetect failed (apt-get install facedetect)\n");
        return 1;
    }
    const int faces = static_cast<int>(client.upload(jpeg).json.value(QStringLiteral("face_records")).toArray().size());
    std::printf("%s: %dx%d, %d faces pasted, %d found by the service; times in ms\n", qPrintable(options.picture),
                crowd.picture().width(), crowd.picture().height(), crowd.faces().size(), faces);
    std::printf(
        "     | wall time                           | wall ratios   | processor time             | cpu ratios\n");
    std::printf(
        " run |  masking  service     peer   codecs | mask/p serv/p |  masking  service     peer | mask/p serv/p\n");

    std::vector<Run> runs;
    for (int index = 0; index < options.runs; ++index) {
        Run run;
        const std::vector<std::function<void()>> steps = {
            [&] {
                run.maskingCpu = BenchProcesses::cpuOf({quillet.process().processId(), service.processId()}, [&] {
                    run.masking =
                        BenchProcesses::millisecondsOf([&] { return maskThroughPage(page, picture, number++); });
                });
            },
            [&] {
                run.serviceCpu = BenchProcesses::cpuOf({service.processId()}, [&] {
                    run.service = BenchProcesses::millisecondsOf([&] { return askService(client, jpeg); });
                });
            },
            [&] {
                const double before = BenchProcesses::cpuMillisecondsOfEndedChildren();
                run.peer = BenchProcesses::millisecondsOf(
                    [&] { return BenchProcesses::runPeer(options.programs.peer, picture); });
                run.peerCpu = BenchProcesses::cpuMillisecondsOfEndedChildren() - before;
            },
            [&] { run.codecs = BenchProcesses::millisecondsOf([&] { return runCodecs(picture); }); },
        };
        // Every other run backwards, so that no step always follows the same one.
        for (size_t step = 0; step < steps.size(); ++step) {
            steps[index % 2 ? steps.size() - 1 - step : step]();
        }
        printRun(index, run);
        runs.push_back(run);
    }
    printSummary(runs);
    quillet.stop();
    service.terminate();
    service.waitForFinished();
    return 0;
}
