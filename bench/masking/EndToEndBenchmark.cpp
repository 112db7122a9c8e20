// A whole masking as the user meets it, beside the Debian package facedetect and the bare
// codecs: the real Quillet, driven through core as its page does, masks a picture through the
// real ombrel-facedetect; the same picture goes to the service alone, to facedetect, and
// through the codecs that any masking needs. Runs alternate their order and each run's times
// are read as ratios to facedetect's, so that other work on the machine cancels out. README.md
// has the figures and how to run it.
#include "DetectClient.h"
#include "FaceCrowd.h"
#include "FaceMasker.h"
#include "PageClient.h"
#include "ProgramRunner.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QJsonArray>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QUrl bridgeUrl(QStringLiteral("ws://127.0.0.1:1926"));
// Keeps the program away from the assess-stock server.
const QByteArray quietRpc = "protocol: amqp\n";
constexpr int failed = -1;

struct Options {
    QString quillet;
    QString service;
    QString models;
    QString peer;
    QString picture;
    int runs = 7;
};

struct Run {
    double masking = 0;
    double service = 0;
    double peer = 0;
    double codecs = 0;
};

// The pictures: a 12-megapixel group of five faces 48 to 237 pixels wide, the crowd of the
// recall benchmark, and a 1-megapixel picture of three faces.
FaceCrowd::Layout layoutOf(const QString &name)
{
    if (name == QStringLiteral("crowd")) {
        return FaceCrowd::twelveMegapixels();
    }
    if (name == QStringLiteral("small")) {
        return {QSize(1155, 866), 3, 1, 40, 160, 0};
    }
    return {QSize(4000, 3000), 5, 1, 48, 237, 0};
}

double millisecondsOf(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    return work() ? timer.nsecsElapsed() / 1e6 : failed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

bool waitForPort(quint16 port)
{
    for (int attempt = 0; attempt < 300; ++attempt) {
        if (ProgramRunner::isListening(port)) {
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

Options parseOptions(const QGuiApplication &application)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption quillet(QStringLiteral("quillet"), QStringLiteral("Quillet executable."),
                                     QStringLiteral("file"), QStringLiteral(OMBREL_QUILLET));
    const QCommandLineOption service(QStringLiteral("service"), QStringLiteral("ombrel-facedetect executable."),
                                     QStringLiteral("file"), QStringLiteral(OMBREL_FACEDETECT));
    const QCommandLineOption models(QStringLiteral("models"), QStringLiteral("Folder of the BlazeFace model."),
                                    QStringLiteral("dir"), QStringLiteral(OMBREL_MODELS));
    const QCommandLineOption peer(QStringLiteral("peer"), QStringLiteral("The facedetect program."),
                                  QStringLiteral("file"), QStringLiteral("facedetect"));
    const QCommandLineOption picture(QStringLiteral("picture"), QStringLiteral("group, crowd or small."),
                                     QStringLiteral("name"), QStringLiteral("group"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Paired runs."), QStringLiteral("n"),
                                  QStringLiteral("7"));
    parser.addOptions({quillet, service, models, peer, picture, runs});
    parser.process(application);
    return {parser.value(quillet), parser.value(service), parser.value(models),
            parser.value(peer),    parser.value(picture), parser.value(runs).toInt()};
}

// One masking through core, from the page's call to the masked file's URL in md5ResultEvent.
bool maskThroughPage(PageClient &page, const QString &picture)
{
    const int before = page.events(QStringLiteral("md5ResultEvent")).size();
    page.call(QStringLiteral("calculateMd5"), {QUrl::fromLocalFile(picture).toString()});
    return page.waitForEvent(QStringLiteral("md5ResultEvent"), before + 1, 60000) &&
           page.events(QStringLiteral("md5ResultEvent")).last().second.value(1).toBool();
}

bool runPeer(const QString &peer, const QString &picture)
{
    QProcess process;
    process.start(peer, {picture});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() != 255;
}

// What any masking must do with the picture however fast its search: decode it and write the
// WebP file.
bool runCodecs(const QString &picture)
{
    const QImage decoded = QImageReader(picture).read();
    return !FaceMasker::webpOf(decoded).isEmpty();
}

void printRun(int index, const Run &run)
{
    std::printf("%4d | %8.0f %8.0f %8.0f %8.0f | %6.2f %6.2f\n", index, run.masking, run.service, run.peer, run.codecs,
                run.masking / run.peer, run.service / run.peer);
}

void printSummary(const std::vector<Run> &runs)
{
    std::vector<double> masking, service, peer, codecs, maskingRatio, serviceRatio;
    for (const Run &run : runs) {
        masking.push_back(run.masking);
        service.push_back(run.service);
        peer.push_back(run.peer);
        codecs.push_back(run.codecs);
        maskingRatio.push_back(run.masking / run.peer);
        serviceRatio.push_back(run.service / run.peer);
    }
    std::printf("-----+-------------------------------------+--------------\n");
    std::printf(" med | %8.0f %8.0f %8.0f %8.0f | %6.2f %6.2f\n", median(masking), median(service), median(peer),
                median(codecs), median(maskingRatio), median(serviceRatio));
}

} // namespace

int main(int argc, char *argv[])
{
    // FaceCrowd paints with QPainter; PageClient runs qwebchannel.js in a QML engine.
    QGuiApplication application(argc, argv);
    const Options options = parseOptions(application);

    QTemporaryDir pictures;
    const QString picture = pictures.filePath(options.picture + QStringLiteral(".jpg"));
    const FaceCrowd crowd(FaceCrowd::faceFreeBackgrounds().first(), layoutOf(options.picture));
    crowd.picture().save(picture, "JPEG", 92);
    QFile file(picture);
    file.open(QIODevice::ReadOnly);
    const QByteArray jpeg = file.readAll();

    const quint16 servicePort = freePort();
    QProcess service;
    service.setStandardOutputFile(QProcess::nullDevice());
    service.setStandardErrorFile(QProcess::nullDevice());
    service.start(options.service,
                  {QStringLiteral("--port"), QString::number(servicePort), QStringLiteral("--models"), options.models});
    const QString serviceUrl = QStringLiteral("http://127.0.0.1:%1/api/face/Detect").arg(servicePort);
    ProgramRunner quillet(options.quillet);
    quillet.writeSettings(QStringLiteral("rpcsubsystem.yml"), quietRpc);
    quillet.writeSettings(QStringLiteral("camerasubsystem.yml"), "serverFaceDetectUrl: " + serviceUrl.toUtf8() + "\n");
    if (!waitForPort(servicePort) || !quillet.start() || !quillet.waitForListening(1926)) {
        std::fprintf(stderr, "the service or Quillet did not start (is 127.0.0.1:1926 free?)\n");
        return 1;
    }
    PageClient page(bridgeUrl);
    DetectClient client{QUrl(serviceUrl)};
    if (!page.waitUntilReady() || !maskThroughPage(page, picture) || !runPeer(options.peer, picture)) {
        std::fprintf(stderr, "the first masking or facedetect failed (apt-get install facedetect)\n");
        return 1;
    }
    const int faces = static_cast<int>(client.upload(jpeg).json.value(QStringLiteral("face_records")).toArray().size());
    std::printf("%s: %dx%d, %d faces pasted, %d found by the service; times in ms\n", qPrintable(options.picture),
                crowd.picture().width(), crowd.picture().height(), crowd.faces().size(), faces);
    std::printf(" run |  masking  service     peer   codecs | mask/p serv/p\n");

    std::vector<Run> runs;
    for (int index = 0; index < options.runs; ++index) {
        Run run;
        const std::vector<std::function<void()>> steps = {
            [&] { run.masking = millisecondsOf([&] { return maskThroughPage(page, picture); }); },
            [&] { run.service = millisecondsOf([&] { return client.upload(jpeg).status == 200; }); },
            [&] { run.peer = millisecondsOf([&] { return runPeer(options.peer, picture); }); },
            [&] { run.codecs = millisecondsOf([&] { return runCodecs(picture); }); },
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
