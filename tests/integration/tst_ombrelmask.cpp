/*
 * Runs the masking program as a separate process and checks what it prints, the files it writes
 * and its exit status. One FakeFaceDetectService opens in initTestCase and serves every test. init
 * gives each test a fresh temporary folder holding the album that TestAlbum writes. mask() starts
 * the program in that folder and collects its status and both outputs. The expected lines and
 * copies come from TestAlbum::photos() and TestAlbum::problemWith, and listUnder pulls the
 * indented lists out of the printed summary. Tests that need a terminal or a pipe start script(1)
 * or bash themselves instead of going through mask().
 */
#include "FakeFaceDetectService.h"
#include "TestAlbum.h"
#include "Wait.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// Every test uses this port except serviceThatDoesNotAnswerFailsEveryPicture, which is the only
// one to pass --service.
const quint16 servicePort = 10415;
// Tests that run the program through script or bash quote this path or pass it as an argument.
// They do not splice it into a command line unquoted.
const QString program = QStringLiteral(OMBREL_MASK_EXECUTABLE);

// exitCode stays -1 when the program did not start, did not end within a minute, or ended by a
// signal. Any comparison with a real exit status then fails.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Returns an empty array when the file cannot be opened. refusesToOverwriteAnInput compares this
// content before and after a run.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The summary's list under a heading such as "Failures: 2".
QStringList listUnder(const QString &out, const QString &heading)
{
    const QStringList lines = out.split(QLatin1Char('\n'));
    QStringList listed;
    // The heading line must be the heading, a colon, a space and a number, such as "Failures: 1";
    // the list begins on the next line. Without such a line, indexOf gives -1, so at starts at 0
    // and the at > 0 test ends the loop at once, giving an empty list. Lines that start with two
    // spaces are taken without those spaces, and the first line that does not ends the list. For
    // example, "Failures: 1" followed by "  album/2023/torn.jpg: not a readable picture" yields
    // that one entry.
    for (int at = lines.indexOf(QRegularExpression(QStringLiteral("^") + heading + QStringLiteral(": \\d+$"))) + 1;
         at > 0 && at < lines.size() && lines.at(at).startsWith(QLatin1String("  ")); ++at) {
        listed.append(lines.at(at).mid(2));
    }
    return listed;
}

} // namespace

// ombrel-mask as a user runs it: on an album of pictures with faces, one without, a damaged
// picture, a text file and a nested folder, against a fake face-detection service on
// 127.0.0.1:10415, where it looks by default.
class OmbrelMaskTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The fixed port may be held for a while by the closed connections of a service that
        // ran before.
        QVERIFY(waitUntil([&] { return m_service.listen(servicePort); }, 90000));
    }

    void init()
    {
        // anInterruptedRunStopsCleanly installs a counting reply on the shared service. Restoring
        // the album's replies here keeps that reply from reaching later tests.
        m_service.setReplies(&TestAlbum::replyFor);
        // Replacing the QTemporaryDir removes the last test's folder and every copy in it, so each
        // test starts from a bare album.
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        QVERIFY(TestAlbum::write(m_root->filePath(QStringLiteral("album"))));
    }

    void masksAnAlbum_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<bool>("boxes");

        // With no --output or --format, the copies are expected as WebP in "masked". --boxes adds
        // a .json file next to each copy.
        QTest::newRow("defaults, with boxes") << QStringList{"--boxes"} << "masked"
                                              << "webp" << true;
        // Changes every default at once. "out/deeper" does not exist before the run, so the
        // program must create both levels.
        QTest::newRow("png, one at a time, elsewhere")
            << QStringList{"--format", "png", "--jobs", "1", "--output", "out/deeper"} << "out/deeper"
            << "png" << false;
    }

    void masksAnAlbum()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, output);
        QFETCH(QString, suffix);
        QFETCH(bool, boxes);

        const Run run = mask(options + QStringList{"album"});

        // The status is 1 because the album's damaged picture always fails. Standard error stays
        // empty because that failure is reported on standard output.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QString());
        QStringList expectedFiles;
        for (const TestAlbum::Photo &photo : TestAlbum::photos()) {
            // The part of the path after the last dot is replaced by the suffix: "beach.jpg" keeps
            // "beach." and becomes "beach.webp".
            const QString copy = photo.relative.left(photo.relative.lastIndexOf(QLatin1Char('.')) + 1) + suffix;
            // The face count is worded as the program prints it: 0 gives "no face", 1 gives "1
            // face", 2 gives "2 faces".
            const QString faces = photo.faces.isEmpty()
                                      ? QStringLiteral("no face")
                                      : QStringLiteral("%1 face").arg(photo.faces.size()) +
                                            (photo.faces.size() > 1 ? QStringLiteral("s") : QString());
            // In the first row, beach.jpg with its two faces gives "album/beach.jpg: 2 faces ->
            // masked/beach.webp".
            const QString line = QStringLiteral("album/%1: %2 -> %3/%4\n").arg(photo.relative, faces, output, copy);
            QVERIFY2(run.out.contains(line), qPrintable(line + "\n" + run.out));
            // The copy is read back from disk and judged by TestAlbum::problemWith. An empty
            // answer passes; any other answer is printed with the photo's path.
            const QString problem =
                TestAlbum::problemWith(QImage(m_root->filePath(output + QLatin1Char('/') + copy)), photo);
            QVERIFY2(problem.isEmpty(), qPrintable(photo.relative + ": " + problem));
            expectedFiles << copy;
            if (boxes) {
                expectedFiles << copy + QStringLiteral(".json");
            }
        }
        // The copies, plus one .json per copy with --boxes, must be all the output folder holds.
        // Nothing may appear for the damaged picture or the text file. The expected list is sorted
        // before the comparison.
        expectedFiles.sort();
        QCOMPARE(TestAlbum::filesBelow(m_root->filePath(output)), expectedFiles);
        QVERIFY(run.out.contains(QStringLiteral("album/2023/torn.jpg: failed: not a readable picture\n")));
        // Six pictures are counted, while the text file appears only as skipped. The expected text
        // stops at "Time: " because the duration that follows varies.
        QVERIFY2(run.out.contains(QStringLiteral("Pictures masked: 5 of 6\n"
                                                 "Faces covered: 6\n"
                                                 "Pictures with no face: 1\n"
                                                 "  album/hills.jpg\n"
                                                 "Failures: 1\n"
                                                 "  album/2023/torn.jpg: not a readable picture\n"
                                                 "Files skipped (not pictures): 1\n"
                                                 "Time: ")),
                 qPrintable(run.out));
    }

    void exitStatusSaysWhetherAllWasMasked_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("failures");

        // hills.jpg has no face, yet it counts as masked, so the exit status is 0.
        QTest::newRow("every picture masked") << QStringList{"album/beach.jpg", "album/hills.jpg"} << 0 << QString();
        // A run that finds no picture at all also ends with 0.
        QTest::newRow("nothing but a text file") << QStringList{"album/notes.txt"} << 0 << QString();
        QTest::newRow("a damaged picture") << QStringList{"album/beach.jpg", "album/2023/torn.jpg"} << 1
                                           << "album/2023/torn.jpg: not a readable picture";
        QTest::newRow("a path that names nothing")
            << QStringList{"album/beach.jpg", "album/lost.jpg"} << 1 << "album/lost.jpg: no such file or folder";
    }

    void exitStatusSaysWhetherAllWasMasked()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, failures);

        const Run run = mask(arguments);

        QCOMPARE(run.exitCode, exitCode);
        // An empty failures column means no "Failures" list at all. listUnder returns an empty
        // list both when the heading is missing and when nothing is listed under it.
        QCOMPARE(listUnder(run.out, QStringLiteral("Failures")),
                 failures.isEmpty() ? QStringList() : QStringList{failures});
    }

    void wrongCommandLineDoesNothing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");

        QTest::newRow("no path") << QStringList{"--boxes"} << "no picture or folder given";
        QTest::newRow("unknown option") << QStringList{"--faces", "album"} << "Unknown option 'faces'.";
        QTest::newRow("unknown format") << QStringList{"--format", "gif", "album"}
                                        << "unknown format 'gif': choose webp, png or jpg";
        QTest::newRow("no jobs") << QStringList{"--jobs", "0", "album"}
                                 << "--jobs needs a whole number from 1 to 256, not '0'";
    }

    void wrongCommandLineDoesNothing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        // The shared service's upload count before the run. An equal count afterwards shows that
        // nothing was uploaded.
        const int uploads = m_service.uploads().size();

        const Run run = mask(arguments);

        // Status 2, empty standard output and no "masked" folder together show that a wrong
        // command line is refused before any picture is read.
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, QStringLiteral("ombrel-mask: %1\nTry 'ombrel-mask --help'.\n").arg(problem));
        QVERIFY(!QFileInfo::exists(m_root->filePath(QStringLiteral("masked"))));
        QCOMPARE(m_service.uploads().size(), uploads);
    }

    void helpIsPrinted()
    {
        const Run run = mask({QStringLiteral("--help")});

        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(QStringLiteral("Usage: ombrel-mask [--output DIR] [--format webp|png|jpg] "
                                                   "[--service URL] [--boxes] [--jobs N] PATH...\n")),
                 qPrintable(run.out));
        QCOMPARE(run.err, QString());
    }

    // The output folder is the album, whose party picture is a WebP already: its copy would
    // land on it.
    void refusesToOverwriteAnInput()
    {
        const QString input = m_root->filePath(QStringLiteral("album/2023/party.webp"));
        const QByteArray original = contentOf(input);

        const Run run = mask({QStringLiteral("--output"), QStringLiteral("album"), QStringLiteral("album")});

        QCOMPARE(run.exitCode, 1);
        // The clash fails only that picture and the run goes on. The damaged picture's failure is
        // listed after it.
        QCOMPARE(listUnder(run.out, QStringLiteral("Failures")),
                 (QStringList{"album/2023/party.webp: its copy would overwrite the input file album/2023/party.webp",
                              "album/2023/torn.jpg: not a readable picture"}));
        // The input's bytes must be unchanged.
        QCOMPARE(contentOf(input), original);
        QVERIFY(run.out.contains(QStringLiteral("album/beach.jpg: 2 faces -> album/beach.webp\n")));
        QVERIFY(QFileInfo::exists(m_root->filePath(QStringLiteral("album/beach.webp"))));
    }

    void serviceThatDoesNotAnswerFailsEveryPicture()
    {
        // The OS picks a free port, which is opened and then closed. The URL therefore names a
        // local port with no listener, and connecting is refused at once instead of waiting.
        QTcpServer vacated;
        QVERIFY(vacated.listen(QHostAddress::LocalHost));
        const QString url = QStringLiteral("http://127.0.0.1:%1/api/face/Detect").arg(vacated.serverPort());
        vacated.close();

        const Run run = mask({QStringLiteral("--service"), url, QStringLiteral("album/beach.jpg")});

        QCOMPARE(run.exitCode, 1);
        QCOMPARE(listUnder(run.out, QStringLiteral("Failures")),
                 QStringList{QStringLiteral("album/beach.jpg: the face-detection service at %1 did not answer: "
                                            "Connection refused")
                                 .arg(url)});
        // When every picture fails, no output folder is created.
        QVERIFY(!QFileInfo::exists(m_root->filePath(QStringLiteral("masked"))));
    }

    // On a pseudo-terminal (script(1) gives it one) a single progress line is rewritten in
    // place instead of a line per picture; the summary follows it.
    void showsProgressOnATerminal()
    {
        QProcess script;
        script.setWorkingDirectory(m_root->path());
        // --command hands this line to a shell, so the single quotes keep a path with spaces as
        // one word.
        const QString command = QStringLiteral("'%1' --jobs 2 album").arg(program);
        // --return makes script exit with the program's status, and --quiet keeps script's own
        // messages out of the output. /dev/null takes the typescript, so only standard output is
        // read.
        script.start(QStringLiteral("script"), {QStringLiteral("--quiet"), QStringLiteral("--return"),
                                                QStringLiteral("--command"), command, QStringLiteral("/dev/null")});
        QVERIFY(waitUntil([&] { return script.state() == QProcess::NotRunning; }, 60000));
        // The terminal turns each line's end into a carriage return and a line feed.
        const QString out = QString::fromUtf8(script.readAllStandardOutput()).replace(QStringLiteral("\r\n"), "\n");

        QCOMPARE(script.exitCode(), 1);
        const int summary = out.indexOf(QStringLiteral("Pictures masked: 5 of 6\n"));
        QVERIFY2(summary > 0, qPrintable(out));
        const QString progress = out.left(summary);
        // Everything before the summary is the progress. Its only line feed may be its last
        // character, the one that closes the progress line; every update before it ends in a
        // carriage return.
        QVERIFY2(!progress.chopped(1).contains(QLatin1Char('\n')), qPrintable(progress));
        QVERIFY2(progress.contains(QStringLiteral("\r6/6 pictures, ")), qPrintable(progress));
        // The first update shows nothing done, no rate and no estimate.
        QVERIFY2(progress.contains(QRegularExpression(QStringLiteral("\r0/6 pictures, 0.0 pictures/s, time left "
                                                                     "unknown"))),
                 qPrintable(progress));
        QVERIFY(!out.contains(QStringLiteral(" -> ")));
    }

    // Interrupted while the service holds two pictures after answering two: the two copies
    // written are there, whole, and nothing else; the summary says what was left; the program
    // ends by the signal, as a shell expects of an interrupted command.
    void anInterruptedRunStopsCleanly_data()
    {
        QTest::addColumn<bool>("onATerminal");
        QTest::newRow("Ctrl-C on a terminal") << true;
        QTest::newRow("SIGTERM from a script") << false;
    }

    void anInterruptedRunStopsCleanly()
    {
        QFETCH(bool, onATerminal);
        // The counter sits in a shared_ptr so every copy of the reply function counts into one
        // number. The first two uploads get the album's reply, and each later upload is never
        // answered.
        const auto answered = std::make_shared<int>(0);
        m_service.setReplies([answered](const FaceUpload &upload) {
            return ++*answered <= 2 ? TestAlbum::replyFor(upload) : FakeFaceDetectService::neverAnswer();
        });
        const int uploads = m_service.uploads().size();
        const QString output = m_root->filePath(QStringLiteral("masked"));
        QProcess process;
        process.setWorkingDirectory(m_root->path());
        if (onATerminal) {
            process.start(QStringLiteral("script"),
                          {QStringLiteral("--quiet"), QStringLiteral("--return"), QStringLiteral("--command"),
                           QStringLiteral("'%1' --jobs 2 album").arg(program), QStringLiteral("/dev/null")});
        } else {
            process.start(program, {QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("album")});
        }
        // The state to interrupt in is four uploads and two copies on disk. Uploads are counted
        // from the shared service's total before the run. The wait lasts up to 30 s.
        QVERIFY(waitUntil(
            [&] { return m_service.uploads().size() == uploads + 4 && TestAlbum::filesBelow(output).size() == 2; },
            30000));

        // On the terminal row a byte is written to script's input, which script passes on to the
        // program's pseudo-terminal. The other row sends SIGTERM straight to the program's process
        // id.
        if (onATerminal) {
            process.write("\x03");
        } else {
            ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        }

        QVERIFY(waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000));
        // Through script, the program's death by SIGINT is expected as a normal exit code of 128
        // plus the signal number. Run directly, a crash exit is expected whose code is SIGTERM.
        if (onATerminal) {
            QCOMPARE(process.exitCode(), 128 + SIGINT);
        } else {
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
            QCOMPARE(process.exitCode(), SIGTERM);
        }
        const QString out = QString::fromUtf8(process.readAllStandardOutput()).replace(QStringLiteral("\r\n"), "\n");
        // Whether the damaged picture was reached before the interrupt varies. The four unmasked
        // pictures are split between listed failures and "Left unmasked": one failure leaves 3.
        const int failures = listUnder(out, QStringLiteral("Failures")).size();
        QVERIFY2(out.contains(
                     QStringLiteral("Pictures masked: 2 of 6\nLeft unmasked (interrupted): %1\n").arg(4 - failures)),
                 qPrintable(out));
        // Exactly the two copies written before the interrupt may exist, and each must pass
        // problemWith.
        const QStringList copies = TestAlbum::filesBelow(output);
        QCOMPARE(copies.size(), 2);
        for (const TestAlbum::Photo &photo : TestAlbum::photos()) {
            // Dropping the extension with its dot and appending ".webp" gives the same name as in
            // masksAnAlbum: "beach.jpg" becomes "beach.webp".
            const QString copy = photo.relative.left(photo.relative.lastIndexOf(QLatin1Char('.'))) + ".webp";
            if (copies.contains(copy)) {
                const QString problem = TestAlbum::problemWith(QImage(output + QLatin1Char('/') + copy), photo);
                QVERIFY2(problem.isEmpty(), qPrintable(copy + ": " + problem));
            }
        }
    }

    // The report's reader goes away at once, as a pager that is quit: the masking goes on.
    void aReportNobodyReadsDoesNotStopTheMasking()
    {
        QProcess shell;
        shell.setWorkingDirectory(m_root->path());
        // The program is bash's $0, so the command needs no quoting of its path. The pipe's
        // reader, true, exits at once. PIPESTATUS[0] makes the shell report the program's status
        // instead of true's.
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"), QStringLiteral("\"$0\" album | true; exit ${PIPESTATUS[0]}"), program});

        QVERIFY(waitUntil([&] { return shell.state() == QProcess::NotRunning; }, 60000));
        // A status of 1 comes from the damaged picture. A death by SIGPIPE would give 141 instead.
        QCOMPARE(shell.exitCode(), 1);
        // There must be one copy per entry of photos(), the same set masksAnAlbum expects.
        QCOMPARE(TestAlbum::filesBelow(m_root->filePath(QStringLiteral("masked"))).size(), TestAlbum::photos().size());
    }

private:
    // Runs ombrel-mask in the temporary folder while the fake service goes on serving.
    Run mask(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_root->path());
        process.start(program, arguments);
        Run run;
        // A failed start or a run longer than a minute returns the default Run: exit code -1 and
        // no output.
        if (!process.waitForStarted() || !waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000)) {
            return run;
        }
        // A crash also gives -1; only a normal exit passes on the program's own code.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    FakeFaceDetectService m_service;
    // Held by pointer so that init can drop the previous folder and create a fresh one.
    std::unique_ptr<QTemporaryDir> m_root;
};

QTEST_MAIN(OmbrelMaskTest)
#include "tst_ombrelmask.moc"
