/*
 * Tests MaskCommandLine::parse on argument lists led by the program name, with a second argument
 * that shows up as the job count when --jobs is not given. Valid rows must come back as a Mask
 * request carrying every option; wrong ones must come back as Wrong with an exact problem text.
 * wrongText turns that problem into the message printed to the user. Help and version requests win
 * over everything else, and the help text must name each option.
 */
#include "MaskCommandLine.h"

#include <QtTest>

// Declared so the request and the format can be QTest data columns.
Q_DECLARE_METATYPE(MaskCommandLine::Request)
Q_DECLARE_METATYPE(MaskedPicture::Format)

// What ombrel-mask makes of its command line: options, their defaults, and a clear word on
// what is wrong.
class MaskCommandLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output");
        QTest::addColumn<MaskedPicture::Format>("format");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("service");
        QTest::addColumn<bool>("boxes");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QStringList>("paths");

        const QString local = QStringLiteral("http://127.0.0.1:10415/api/face/Detect");
        // With only a path given: output "masked", WebP with suffix "webp", the local service, no
        // boxes, and the jobs value passed to parse.
        QTest::newRow("defaults") << QStringList{"album"} << "masked" << MaskedPicture::Format::WebP << "webp" << local
                                  << false << 3 << QStringList{"album"};
        QTest::newRow("every option") << QStringList{"--output", "out",       "--format",
                                                     "png",      "--service", "http://localhost:9000/detect",
                                                     "--boxes",  "--jobs",    "8",
                                                     "a.jpg",    "b"}
                                      << "out" << MaskedPicture::Format::Png << "png"
                                      << "http://localhost:9000/detect" << true << 8 << QStringList{"a.jpg", "b"};
        // Short options and the "--format=jpg" form; jpg selects the Jpeg format but keeps "jpg"
        // as the suffix.
        QTest::newRow("short options and =")
            << QStringList{"-o", "out", "-j", "1", "--format=jpg", "album"} << "out" << MaskedPicture::Format::Jpeg
            << "jpg" << local << false << 1 << QStringList{"album"};
        // After "--", words that look like options are taken as paths.
        QTest::newRow("paths after --") << QStringList{"--", "--boxes", "-o"} << "masked" << MaskedPicture::Format::WebP
                                        << "webp" << local << false << 3 << QStringList{"--boxes", "-o"};
    }

    void readsTheOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QFETCH(MaskedPicture::Format, format);
        QFETCH(QString, suffix);
        QFETCH(QString, service);
        QFETCH(bool, boxes);
        QFETCH(int, jobs);
        QFETCH(QStringList, paths);

        // 3 is passed as the default job count, which is the jobs value the rows without --jobs
        // expect.
        const MaskCommandLine::Parsed parsed = MaskCommandLine::parse(QStringList{"ombrel-mask"} + arguments, 3);

        QCOMPARE(parsed.request, MaskCommandLine::Request::Mask);
        QCOMPARE(parsed.problem, QString());
        QCOMPARE(parsed.options.outputDirectory, output);
        QCOMPARE(parsed.options.format, format);
        QCOMPARE(parsed.options.suffix, suffix);
        QCOMPARE(parsed.options.serviceUrl, service);
        QCOMPARE(parsed.options.boxes, boxes);
        QCOMPARE(parsed.options.jobs, jobs);
        QCOMPARE(parsed.options.paths, paths);
    }

    void tellsWhatIsWrong_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");

        QTest::newRow("no path") << QStringList{"--boxes"} << "no picture or folder given";
        // The option name is quoted without its leading dashes.
        QTest::newRow("unknown option") << QStringList{"--colour", "album"} << "Unknown option 'colour'.";
        // An option at the end of the list, with no value after it.
        QTest::newRow("option without its value")
            << QStringList{"album", "--output"} << "Missing value after '--output'.";
        QTest::newRow("empty output") << QStringList{"--output", "", "album"} << "--output needs a folder";
        QTest::newRow("unknown format") << QStringList{"--format", "gif", "album"}
                                        << "unknown format 'gif': choose webp, png or jpg";
        // Format names are matched case-sensitively, so capitals are refused.
        QTest::newRow("format in capitals")
            << QStringList{"--format", "WEBP", "album"} << "unknown format 'WEBP': choose webp, png or jpg";
        // Only http and https URLs are accepted for the service.
        QTest::newRow("service not a web address")
            << QStringList{"--service", "ftp://127.0.0.1/detect", "album"}
            << "--service needs an http:// or https:// URL, not 'ftp://127.0.0.1/detect'";
        // A bare word with no scheme or host is refused with the same text.
        QTest::newRow("service without host") << QStringList{"--service", "detect", "album"}
                                              << "--service needs an http:// or https:// URL, not 'detect'";
        // The accepted range is 1 to 256 inclusive; 0 and 257 lie just outside it.
        QTest::newRow("no jobs") << QStringList{"--jobs", "0", "album"}
                                 << "--jobs needs a whole number from 1 to 256, not '0'";
        QTest::newRow("too many jobs") << QStringList{"--jobs", "257", "album"}
                                       << "--jobs needs a whole number from 1 to 256, not '257'";
        // Text that is not a whole number gets the same message as a number out of range.
        QTest::newRow("jobs not a number")
            << QStringList{"--jobs", "many", "album"} << "--jobs needs a whole number from 1 to 256, not 'many'";
    }

    void tellsWhatIsWrong()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);

        // The default job count does not affect any of these problems.
        const MaskCommandLine::Parsed parsed = MaskCommandLine::parse(QStringList{"ombrel-mask"} + arguments, 2);

        QCOMPARE(parsed.request, MaskCommandLine::Request::Wrong);
        QCOMPARE(parsed.problem, problem);
        // wrongText puts the program name before the problem and adds a line pointing to --help.
        QCOMPARE(MaskCommandLine::wrongText(problem),
                 QStringLiteral("ombrel-mask: ") + problem + QStringLiteral("\nTry 'ombrel-mask --help'.\n"));
    }

    void helpAndVersionComeFirst_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<MaskCommandLine::Request>("request");

        QTest::newRow("--help") << QStringList{"--help"} << MaskCommandLine::Request::Help;
        // -h still gives Help even though "--jobs 0" before it is wrong.
        QTest::newRow("-h with a wrong option") << QStringList{"--jobs", "0", "-h"} << MaskCommandLine::Request::Help;
        QTest::newRow("--version") << QStringList{"--version"} << MaskCommandLine::Request::Version;
    }

    void helpAndVersionComeFirst()
    {
        QFETCH(QStringList, arguments);
        QFETCH(MaskCommandLine::Request, request);
        QCOMPARE(MaskCommandLine::parse(QStringList{"ombrel-mask"} + arguments, 2).request, request);
    }

    void helpNamesEveryOption()
    {
        // The usage line must come first, listing the options in this order.
        const QString help = MaskCommandLine::helpText();
        QVERIFY(help.startsWith(QStringLiteral("Usage: ombrel-mask [--output DIR] [--format webp|png|jpg] "
                                               "[--service URL] [--boxes] [--jobs N] PATH...\n")));
        for (const char *option : {"--output DIR", "--format", "--service URL", "--boxes", "--jobs N", "--help",
                                   "--version", "Exit status"}) {
            QVERIFY2(help.contains(QLatin1String(option)), option);
        }
    }
};

// No application object is created, since none of these tests needs an event loop.
QTEST_APPLESS_MAIN(MaskCommandLineTest)
#include "tst_maskcommandline.moc"
