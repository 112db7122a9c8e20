/*
 * Tests BatchReport's text output: the progress line's rate and remaining time, the per-picture
 * line, and the summary with its lists of pictures to look at. It also checks how a whole run
 * reads in a log and on a terminal. The helpers build PictureResult values in field order: shown
 * name, output, success flag, face count and reason. A masked result therefore has no reason, and
 * a failed one has no output and zero faces.
 */
#include "BatchReport.h"

#include <QBuffer>
#include <QtTest>

namespace {

PictureResult masked(const QString &shown, int faces, const QString &output)
{
    return PictureResult{shown, output, true, faces, QString()};
}

PictureResult failed(const QString &shown, const QString &reason)
{
    return PictureResult{shown, QString(), false, 0, reason};
}

} // namespace

// What ombrel-mask prints: a line per picture or one progress line on a terminal, and the
// summary.
class BatchReportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void progressLine_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<QString>("line");

        // With nothing done, the rate is 0.0 and no time left can be worked out.
        QTest::newRow("start") << 0 << 100 << qint64(0) << "0/100 pictures, 0.0 pictures/s, time left unknown";
        // 12 pictures in 6000 ms is 2.0 per second, and the 88 left take 44 s.
        QTest::newRow("seconds left") << 12 << 100 << qint64(6000) << "12/100 pictures, 2.0 pictures/s, 44 s left";
        // 10 pictures in 20000 ms is 0.5 per second, and the 990 left take 1980 s, shown as 33 min
        // 0 s.
        QTest::newRow("minutes left") << 10 << 1000 << qint64(20000)
                                      << "10/1000 pictures, 0.5 pictures/s, 33 min 0 s left";
        // 1 picture in 1500 ms is 0.67 per second, shown with one decimal. The 9999 left take
        // 14998.5 s, which is 4 h 9 min 58.5 s, and the hours form leaves out the seconds.
        QTest::newRow("hours left") << 1 << 10000 << qint64(1500) << "1/10000 pictures, 0.7 pictures/s, 4 h 9 min left";
        // With everything done and nothing left, the line shows 0 s.
        QTest::newRow("done") << 7 << 7 << qint64(3500) << "7/7 pictures, 2.0 pictures/s, 0 s left";
    }

    void progressLine()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(qint64, elapsed);
        QFETCH(QString, line);
        QCOMPARE(BatchReport::progressLine(done, total, elapsed), line);
    }

    void pictureLine_data()
    {
        QTest::addColumn<PictureResult>("result");
        QTest::addColumn<QString>("line");

        // The count is plural for 2, singular for 1 and "no face" for 0; a failure shows its
        // reason in place of an output.
        QTest::newRow("faces") << masked("album/a.jpg", 2, "masked/a.webp") << "album/a.jpg: 2 faces -> masked/a.webp";
        QTest::newRow("one face") << masked("a.png", 1, "out/a.png") << "a.png: 1 face -> out/a.png";
        QTest::newRow("no face") << masked("b.jpg", 0, "masked/b.webp") << "b.jpg: no face -> masked/b.webp";
        QTest::newRow("failed") << failed("album/torn.jpg", "not a readable picture")
                                << "album/torn.jpg: failed: not a readable picture";
    }

    void pictureLine()
    {
        QFETCH(PictureResult, result);
        QFETCH(QString, line);
        QCOMPARE(BatchReport::pictureLine(result), line);
    }

    void summaryListsWhatNeedsALook()
    {
        const QList<PictureResult> results{
            masked("album/a.jpg", 2, "masked/a.webp"), failed("nowhere", "no such file or folder"),
            masked("album/b.jpg", 0, "masked/b.webp"), failed("album/torn.jpg", "not a readable picture"),
            masked("album/c.jpg", 3, "masked/c.webp"), masked("album/d.jpg", 0, "masked/d.webp")};

        // Masked counts the four successes out of six, and the faces add 2, 0, 3 and 0 to make 5.
        // The pictures with no face and the failures keep the order of the results, and 75000 ms
        // is shown as 1 min 15 s.
        QCOMPARE(BatchReport::summary(results, {"album/notes.txt", "album/x.pdf"}, 75000),
                 QStringLiteral("Pictures masked: 4 of 6\n"
                                "Faces covered: 5\n"
                                "Pictures with no face: 2\n"
                                "  album/b.jpg\n"
                                "  album/d.jpg\n"
                                "Failures: 2\n"
                                "  nowhere: no such file or folder\n"
                                "  album/torn.jpg: not a readable picture\n"
                                "Files skipped (not pictures): 2\n"
                                "Time: 1 min 15 s\n"));
    }

    void summaryAfterAnInterruption()
    {
        const QList<PictureResult> results{masked("album/a.jpg", 2, "masked/a.webp"),
                                           failed("album/torn.jpg", "not a readable picture")};

        // The fourth argument, 3, counts pictures never reached: 1 masked and 1 failed plus 3 make
        // 5. The extra "Left unmasked" line is absent from the other summaries.
        QCOMPARE(BatchReport::summary(results, {}, 4000, 3), QStringLiteral("Pictures masked: 1 of 5\n"
                                                                            "Left unmasked (interrupted): 3\n"
                                                                            "Faces covered: 2\n"
                                                                            "Pictures with no face: 0\n"
                                                                            "Failures: 1\n"
                                                                            "  album/torn.jpg: not a readable picture\n"
                                                                            "Files skipped (not pictures): 0\n"
                                                                            "Time: 4 s\n"));
    }

    void summaryOfNothing()
    {
        // With empty lists every count is 0 and no names are listed under the headings; 10 ms
        // shows as 0 s.
        QCOMPARE(BatchReport::summary({}, {}, 10),
                 QStringLiteral("Pictures masked: 0 of 0\nFaces covered: 0\nPictures with no face: 0\nFailures: 0\n"
                                "Files skipped (not pictures): 0\nTime: 0 s\n"));
    }

    void linesForALogProgressForATerminal_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addRow("log") << false;
        QTest::addRow("terminal") << true;
    }

    void linesForALogProgressForATerminal()
    {
        QFETCH(bool, terminal);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // The third argument, 2, is the number of pictures to come, which appears as the
        // denominator of the progress line.
        BatchReport report(&out, terminal, 2);
        report.record(masked("a.jpg", 1, "masked/a.webp"));
        report.record(failed("b.jpg", "not a readable picture"));
        // Failures given to finish count toward the total, making it 1 of 3, and they come first
        // in the failure list, before b.jpg, which was recorded earlier.
        report.finish({failed("nowhere", "no such file or folder")}, {"notes.txt"});

        const QString text = QString::fromUtf8(out.data());
        const int summary = text.indexOf(QStringLiteral("Pictures masked: 1 of 3\n"));
        QVERIFY2(summary >= 0, qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Failures: 2\n  nowhere: no such file or folder\n"
                                             "  b.jpg: not a readable picture\n")));
        const QString before = text.left(summary);
        if (!terminal) {
            QCOMPARE(before, QStringLiteral("a.jpg: 1 face -> masked/a.webp\nb.jpg: failed: not a readable picture\n"));
            return;
        }
        // One line, rewritten from its start, and ended before the summary.
        QVERIFY2(!before.chopped(1).contains(QLatin1Char('\n')) && before.endsWith(QLatin1Char('\n')),
                 qPrintable(before));
        // Each '\r' starts a rewrite, so the pieces are the line as shown before any picture,
        // after the first picture and after the second.
        const QStringList shown = before.chopped(1).split(QLatin1Char('\r'), Qt::SkipEmptyParts);
        QCOMPARE(shown.size(), 3);
        QVERIFY2(shown.at(0).startsWith(QStringLiteral("0/2 pictures, ")), qPrintable(shown.at(0)));
        QVERIFY2(shown.at(1).startsWith(QStringLiteral("1/2 pictures, ")), qPrintable(shown.at(1)));
        QVERIFY2(shown.at(2).startsWith(QStringLiteral("2/2 pictures, ")), qPrintable(shown.at(2)));
    }
};

QTEST_GUILESS_MAIN(BatchReportTest)
#include "tst_batchreport.moc"
