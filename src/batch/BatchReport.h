#pragma once

#include "PictureResult.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QIODevice;

// What ombrel-mask tells while it works and when it is done. On a terminal one progress line
// is rewritten in place (done / total, pictures per second, time left); otherwise each picture
// gets a line of its own as it is done, for logs and scripts. The summary at the end is the
// same in both cases: pictures masked, faces covered, the pictures with no face (they need a
// look), the failures with their reasons, and the files skipped; after an interruption, how
// many pictures were left unmasked.
class BatchReport : public QObject {
    Q_OBJECT
public:
    static constexpr int refreshMilliseconds = 1000;

    // out stays the caller's.
    BatchReport(QIODevice *out, bool terminal, int total, QObject *parent = nullptr);

    void record(const PictureResult &result);
    // failuresBefore: pictures that failed before masking started (paths that name nothing),
    // counted and listed among the failures. Pictures of the total never recorded were left
    // unmasked by an interruption.
    void finish(const QList<PictureResult> &failuresBefore, const QStringList &skipped);

    // "12/100 pictures, 1.8 pictures/s, 49 s left"
    static QString progressLine(int done, int total, qint64 elapsedMilliseconds);
    // "album/a.jpg: 2 faces -> masked/album/a.webp", "album/b.jpg: failed: <reason>"
    static QString pictureLine(const PictureResult &result);
    static QString summary(const QList<PictureResult> &results, const QStringList &skipped, qint64 elapsedMilliseconds,
                           int interrupted = 0);
    // "49 s", "3 min 20 s", "2 h 5 min"
    static QString duration(qint64 seconds);

private:
    void showProgress();
    void write(const QString &text);

    QIODevice *m_out;
    bool m_terminal;
    int m_total;
    QList<PictureResult> m_results;
    QElapsedTimer m_elapsed;
    QTimer m_refresh;
    // The length of the progress line on the terminal, to blank what a shorter one leaves.
    int m_shownLength = 0;
};
