// A whole album masked by ombrel-mask beside Debian's facedetect, which only detects the
// faces, one file after another, as a user would run it on a folder. Both work on the same
// 12-megapixel camera JPEGs, in one run: facedetect, then ombrel-mask with each --jobs value,
// then facedetect again, so that a change of load on the machine shows. ombrel-mask asks a
// real ombrel-facedetect that runs already; the service alone, sent the same pictures two at a
// time, shows what the search costs by itself. README.md has the figures and how to run it.
#include "BenchProcesses.h"
#include "DetectClient.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

struct Options {
    QString mask;
    BenchProcesses::Programs programs;
    int pictures = 100;
    // ombrel-mask's runs: --jobs and --format of each.
    QList<QPair<int, QString>> runs;
};

// Wall and processor times of one pass over the album, in milliseconds.
struct Pass {
    double wall = -1;
    double cpu = 0;
    // Of the service, when it took part.
    double serviceCpu = 0;
};

Options parseOptions(const QGuiApplication &application)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption mask(QStringLiteral("mask"), QStringLiteral("ombrel-mask executable."),
                                  QStringLiteral("file"), QStringLiteral(OMBREL_MASK));
    const QCommandLineOption pictures(QStringLiteral("pictures"), QStringLiteral("Pictures in the album."),
                                      QStringLiteral("n"), QStringLiteral("100"));
    const QCommandLineOption runs(QStringLiteral("runs"),
                                  QStringLiteral("ombrel-mask's runs by commas: --jobs, or --jobs:--format."),
                                  QStringLiteral("list"), QStringLiteral("1,2,3,4"));
    parser.addOptions(BenchProcesses::programOptions() + QList<QCommandLineOption>{mask, pictures, runs});
    parser.process(application);
    Options options{parser.value(mask), BenchProcesses::programsOf(parser), parser.value(pictures).toInt(), {}};
    for (const QString &run : parser.value(runs).split(QLatin1Char(','))) {
        const QStringList parts = run.split(QLatin1Char(':'));
        options.runs.append({parts.value(0).toInt(), parts.value(1, QStringLiteral("webp"))});
    }
    return options;
}

// The album: eight 12-megapixel pictures, the group and the crowd on each face-free
// background, as JPEGs at quality 92 (upright, without orientation: sent as stored), repeated
// until there are `count` files.
QStringList writeAlbum(const QString &folder, int count)
{
    QList<QByteArray> distinct;
    for (const QString &background : FaceCrowd::faceFreeBackgrounds()) {
        for (const QString &layout : {QStringLiteral("group"), QStringLiteral("crowd")}) {
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            FaceCrowd(background, BenchProcesses::pictureLayout(layout)).picture().save(&buffer, "JPEG", 92);
            distinct.append(jpeg);
        }
    }
    QStringList files;
    for (int index = 0; index < count; ++index) {
        const QString path = QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(index, 3, 10, QLatin1Char('0')));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(distinct.at(index % distinct.size())) < 0) {
            return {};
        }
        files.append(path);
    }
    return files;
}

// Processor time of the children that end during work, and of the service meanwhile.
Pass timed(qint64 service, const std::function<bool()> &work)
{
    Pass pass;
    const double before = BenchProcesses::cpuMillisecondsOfEndedChildren();
    pass.serviceCpu = BenchProcesses::cpuOf({service}, [&] { pass.wall = BenchProcesses::millisecondsOf(work); });
    pass.cpu = BenchProcesses::cpuMillisecondsOfEndedChildren() - before;
    return pass;
}

Pass runPeer(const Options &options, const QStringList &files, qint64 service)
{
    return timed(service, [&] {
        for (const QString &file : files) {
            if (!BenchProcesses::runPeer(options.programs.peer, file)) {
                return false;
            }
        }
        return true;
    });
}

Pass runMask(const Options &options, const QString &album, const QString &output, const QString &serviceUrl, int jobs,
             const QString &format, qint64 service)
{
    QDir(output).removeRecursively();
    return timed(service, [&] {
        QProcess mask;
        mask.setStandardOutputFile(QProcess::nullDevice());
        mask.start(options.mask,
                   {QStringLiteral("--service"), serviceUrl, QStringLiteral("--jobs"), QString::number(jobs),
                    QStringLiteral("--format"), format, QStringLiteral("--output"), output, album});
        return mask.waitForFinished(30 * 60 * 1000) && mask.exitStatus() == QProcess::NormalExit &&
               mask.exitCode() == 0;
    });
}

// The service alone, sent the album two pictures at a time, as the search's own cost.
Pass runServiceAlone(const QStringList &files, const QString &serviceUrl, qint64 service)
{
    DetectClient client{QUrl(serviceUrl)};
    return timed(service, [&] {
        for (int index = 0; index < files.size(); index += 2) {
            QList<QNetworkReply *> replies;
            for (const QString &path : files.mid(index, 2)) {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                replies.append(client.startUpload(file.readAll()));
            }
            for (QNetworkReply *reply : replies) {
                if (DetectClient::finish(reply).status != 200) {
                    return false;
                }
            }
        }
        return true;
    });
}

void printPass(const char *name, const Pass &pass, const Pass &peer, int pictures)
{
    std::printf("%-24s | %8.1f s %6.2f pict/s | %8.1f s %8.1f s | %6.2f %6.2f\n", name, pass.wall / 1000,
                pictures * 1000.0 / pass.wall, pass.cpu / 1000, pass.serviceCpu / 1000, pass.wall / peer.wall,
                (pass.cpu + pass.serviceCpu) / (peer.cpu + peer.serviceCpu));
}

} // namespace

int main(int argc, char *argv[])
{
    // FaceCrowd paints with QPainter.
    QGuiApplication application(argc, argv);
    const Options options = parseOptions(application);

    QTemporaryDir root;
    const QString album = root.filePath(QStringLiteral("album"));
    QDir().mkpath(album);
    const QStringList files = writeAlbum(album, options.pictures);
    QProcess service;
    const QString serviceUrl = BenchProcesses::startService(service, options.programs.service, options.programs.models);
    if (files.isEmpty() || serviceUrl.isEmpty() || !BenchProcesses::runPeer(options.programs.peer, files.first())) {
        std::fprintf(stderr, "the album, the service or facedetect failed (apt-get install facedetect)\n");
        return 1;
    }
    std::printf("%d pictures of 4000x3000, JPEG quality 92; times in s\n", int(files.size()));
    std::printf("%-24s | %8s   %6s      | %8s   %8s   | %6s %6s\n", "", "wall", "rate", "cpu", "service", "wall/p",
                "cpu/p");

    const Pass peerBefore = runPeer(options, files, service.processId());
    printPass("facedetect", peerBefore, peerBefore, files.size());
    const QString output = root.filePath(QStringLiteral("masked"));
    for (const auto &[jobs, format] : qAsConst(options.runs)) {
        const Pass mask = runMask(options, album, output, serviceUrl, jobs, format, service.processId());
        printPass(qPrintable(QStringLiteral("ombrel-mask -j %1 %2").arg(jobs).arg(format)), mask, peerBefore,
                  files.size());
    }
    const Pass alone = runServiceAlone(files, serviceUrl, service.processId());
    printPass("service alone, 2 at once", alone, peerBefore, files.size());
    const Pass peerAfter = runPeer(options, files, service.processId());
    printPass("facedetect again", peerAfter, peerBefore, files.size());
    service.terminate();
    service.waitForFinished();
    return 0;
}
