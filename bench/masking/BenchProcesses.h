#pragma once

#include "FaceCrowd.h"

#include <QString>

class QCommandLineOption;
class QCommandLineParser;
class QProcess;

#include <functional>
#include <vector>

// What the masking benchmarks share: the pictures they make, the programs they run (the
// face-detection service, Debian's facedetect beside it) and their times and processor times.
class BenchProcesses {
public:
    // The programs both benchmarks run, as their options name them: --service and --models (the
    // built ombrel-facedetect and its models), --peer (facedetect).
    struct Programs {
        QString service;
        QString models;
        QString peer;
    };

    BenchProcesses() = delete;

    static QList<QCommandLineOption> programOptions();
    static Programs programsOf(const QCommandLineParser &parser);

    // The pictures by name: "group", 4000 x 3000 with five faces 48 to 237 pixels wide;
    // "crowd", the 24-face crowd of the recall benchmark; "small", 1155 x 866 with three faces
    // 40 to 160 pixels wide.
    static FaceCrowd::Layout pictureLayout(const QString &name);

    // Processor time a running process has used so far, in milliseconds.
    static double cpuMillisecondsOf(qint64 pid);
    // Processor time of the children that have ended so far, in milliseconds.
    static double cpuMillisecondsOfEndedChildren();
    // Processor time that work costs the given running processes.
    static double cpuOf(const std::vector<qint64> &pids, const std::function<void()> &work);
    // Wall time of work, or a negative number when it failed.
    static double millisecondsOf(const std::function<bool()> &work);
    static double median(std::vector<double> values);

    static quint16 freePort();
    // Starts ombrel-facedetect on a free port of 127.0.0.1, its output dropped, and waits until
    // it listens; returns its URL, empty when it did not start.
    static QString startService(QProcess &service, const QString &executable, const QString &models);
    // Debian's facedetect (OpenCV's Haar cascades, Python) on one picture.
    static bool runPeer(const QString &peer, const QString &picture);
};
