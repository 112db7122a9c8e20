/*
 * Reports a mask run as it goes and sums it up at the end, onto a device the caller owns. Every
 * recorded result is kept in m_results. On a terminal, a one-second timer and each record() redraw
 * a single line in place with a carriage return; otherwise each result is written at once as its
 * own line. finish() comes last: it stops the timer, ends the progress line and writes the
 * summary. The static formatters hold no state and serve both modes.
 */
#include "BatchReport.h"

#include <QFileDevice>

#include <algorithm>
#include <cmath>

namespace {

// 0 gives "no face", 1 gives "1 face", and any other count, such as 3, gives "3 faces".
QString facesText(int faces)
{
    if (faces == 0) {
        return QStringLiteral("no face");
    }
    return faces == 1 ? QStringLiteral("1 face") : QStringLiteral("%1 faces").arg(faces);
}

// Each line is indented by two spaces and ended by a newline; an empty list gives an empty string,
// so a zero count in the summary stands alone.
QString listed(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines) {
        text += QStringLiteral("  ") + line + QLatin1Char('\n');
    }
    return text;
}

} // namespace

BatchReport::BatchReport(QIODevice *out, bool terminal, int total, QObject *parent)
    : QObject(parent)
    , m_out(out)
    , m_terminal(terminal)
    , m_total(total)
{
    // Started at construction, so the rate and the summary's time count from here.
    m_elapsed.start();
    if (m_terminal) {
        // The rate and the time left change while a slow picture is under way.
        connect(&m_refresh, &QTimer::timeout, this, &BatchReport::showProgress);
        m_refresh.start(refreshMilliseconds);
        // Draws "0/total" at once rather than after a full refresh period.
        showProgress();
    }
}

void BatchReport::record(const PictureResult &result)
{
    m_results.append(result);
    if (m_terminal) {
        showProgress();
        // On a terminal a result shows only through the counts of the progress line; a line of its
        // own would break the line being rewritten.
        return;
    }
    write(pictureLine(result) + QLatin1Char('\n'));
}

void BatchReport::finish(const QList<PictureResult> &failuresBefore, const QStringList &skipped)
{
    m_refresh.stop();
    if (m_terminal) {
        // The progress line has no newline of its own, so the summary would otherwise start on it.
        write(QStringLiteral("\n"));
    }
    // Pictures of the total never recorded count as interrupted: with 100 planned and 60 recorded,
    // 40 are reported as left unmasked.
    write(summary(failuresBefore + m_results, skipped, m_elapsed.elapsed(), m_total - m_results.size()));
}

QString BatchReport::progressLine(int done, int total, qint64 elapsedMilliseconds)
{
    const double seconds = elapsedMilliseconds / 1000.0;
    // With no time elapsed, the rate is 0 and the time left is unknown rather than a division by
    // zero. With 12 of 100 done after 6667 ms, the rate is 1.8 pictures/s, and 88 / 1.8 ≈ 48.9
    // rounds to "49 s left".
    const double rate = seconds > 0 ? done / seconds : 0;
    const QString left = rate > 0 ? duration(std::llround((total - done) / rate)) + QStringLiteral(" left")
                                  : QStringLiteral("time left unknown");
    return QStringLiteral("%1/%2 pictures, %3 pictures/s, %4").arg(done).arg(total).arg(rate, 0, 'f', 1).arg(left);
}

QString BatchReport::pictureLine(const PictureResult &result)
{
    // A result that was not masked is shown with its failure reason instead of a face count.
    if (!result.masked) {
        return result.shown + QStringLiteral(": failed: ") + result.failure;
    }
    return QStringLiteral("%1: %2 -> %3").arg(result.shown, facesText(result.faces), result.shownOutput);
}

QString BatchReport::summary(const QList<PictureResult> &results, const QStringList &skipped,
                             qint64 elapsedMilliseconds, int interrupted)
{
    int masked = 0;
    int faces = 0;
    QStringList faceless;
    QStringList failures;
    for (const PictureResult &result : results) {
        // Faces are summed over masked pictures only; failures and faceless pictures are listed by
        // their shown path.
        if (!result.masked) {
            failures.append(result.shown + QStringLiteral(": ") + result.failure);
            continue;
        }
        ++masked;
        faces += result.faces;
        if (result.faces == 0) {
            faceless.append(result.shown);
        }
    }
    const QString leftUnmasked =
        interrupted > 0 ? QStringLiteral("Left unmasked (interrupted): %1\n").arg(interrupted) : QString();
    // The "of" count is every result given plus the interrupted ones, so failures from before
    // masking count towards it too; the time is truncated to whole seconds.
    return QStringLiteral("Pictures masked: %1 of %2\n").arg(masked).arg(results.size() + interrupted) + leftUnmasked +
           QStringLiteral("Faces covered: %1\n").arg(faces) +
           QStringLiteral("Pictures with no face: %1\n").arg(faceless.size()) + listed(faceless) +
           QStringLiteral("Failures: %1\n").arg(failures.size()) + listed(failures) +
           QStringLiteral("Files skipped (not pictures): %1\n").arg(skipped.size()) +
           QStringLiteral("Time: %1\n").arg(duration(elapsedMilliseconds / 1000));
}

QString BatchReport::duration(qint64 seconds)
{
    // Under a minute shows seconds only; under an hour, minutes and seconds (200 gives "3 min 20
    // s"); beyond that, hours and minutes with the seconds dropped (7500 gives "2 h 5 min").
    if (seconds < 60) {
        return QStringLiteral("%1 s").arg(seconds);
    }
    if (seconds < 3600) {
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
    }
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60);
}

void BatchReport::showProgress()
{
    const QString line = progressLine(m_results.size(), m_total, m_elapsed.elapsed());
    // Pads with spaces over what a shorter line leaves of the previous one: after a 40-character
    // line, a 38-character line gets 2 spaces. The padding is not counted, since it shows only
    // blanks.
    const int blank = std::max(0, m_shownLength - line.size());
    m_shownLength = line.size();
    write(QLatin1Char('\r') + line + QString(blank, QLatin1Char(' ')));
}

void BatchReport::write(const QString &text)
{
    m_out->write(text.toUtf8());
    // Another program reads each line as it comes.
    if (auto *file = qobject_cast<QFileDevice *>(m_out)) {
        file->flush();
    }
}
