/*
 * Installs the build with cmake --install into a temporary prefix, or uses a prefix given in the
 * environment, and runs the installed programs as separate processes. initTestCase must find every
 * port of the programs and their services free, and cleanupTestCase checks they are free again, so
 * each test that starts a program ends it with the page's quit and then waits for the ports to
 * close. The tests check the installed files, Quillet masking a sample photograph through its
 * page, ombrel-mask masking a folder on its own, and Brantle answering from its own server. The
 * prefix is set once in initTestCase, and every path to an installed program is built from it.
 */
#include "PageClient.h"
#include "ProgramRunner.h"
#include "Wait.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// The test depends on this file from the matplotlib sample data, and quilletMasksAPhotograph fails
// with a message if it is missing.
const QString photograph = QStringLiteral("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg");
// Where the face is in the photograph, well inside any box that covers it.
const QRect faceCore(QPoint(215, 190), QPoint(300, 270));
// The stock codes Brantle's random answer is allowed to give.
const QStringList sampleStockCodes{"000001", "000858", "300750", "600000", "600519", "603183"};
// The worked example of servers/assessd/README.md.
const QString transactionList = QStringLiteral(
    R"({"transactionList":[{"type":"buy","price":10,"amount":1000},{"type":"buy","price":8,"amount":1000},)"
    R"({"type":"sell","price":9,"amount":500}],"targetProfit":1000})");

// Every port a program or one of its services opens: the bridges, the service ports, the
// face-detection service, the assess-stock server's WebSocket.
const QList<quint16> tcpPorts{1926, 9502, 15454, 11375, 10415, 11244};
// The assess-stock server's UDP port, which is checked by binding rather than by listening.
const quint16 assessStockUdpPort = 12091;
// The first start of the face-detection service loads its networks, and the first pass of
// each is slow on a busy machine.
const int maskingTimeout = 60000;

// The ports among ours that something holds.
QList<quint16> portsInUse()
{
    QList<quint16> used;
    for (quint16 port : tcpPorts) {
        if (ProgramRunner::isListening(port)) {
            used.append(port);
        }
    }
    QUdpSocket udp;
    // DontShareAddress makes the bind fail while anything else holds the port, and the socket is
    // closed again when it goes out of scope.
    if (!udp.bind(QHostAddress::LocalHost, assessStockUdpPort, QAbstractSocket::DontShareAddress)) {
        used.append(assessStockUdpPort);
    }
    return used;
}

QByteArray listOf(const QList<quint16> &ports)
{
    QStringList names;
    for (quint16 port : ports) {
        names.append(QString::number(port));
    }
    return names.join(QStringLiteral(", ")).toLatin1();
}

bool allWhite(const QImage &picture, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // A gray level of 250 or more counts as white, so near-white pixels still pass.
            if (qGray(picture.pixel(x, y)) < 250) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// The programs as a user gets them: the build installed into a temporary prefix, each program
// started from there with a temporary HOME and nothing else running. Each starts its own
// local service when its page first needs it and stops it when it quits.
//
// With OMBREL_INSTALLED_PREFIX set (to /usr for the Debian package), the programs installed
// there are driven instead and nothing is installed.
class InstalledProgramsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Nothing may hold these ports before the programs start, or the later checks that they
        // close would prove nothing.
        QVERIFY2(portsInUse().isEmpty(), ("something else listens on " + listOf(portsInUse())).constData());
        m_prefix = qEnvironmentVariable("OMBREL_INSTALLED_PREFIX");
        // With no prefix given, the build is installed into the temporary directory, which must
        // have been created.
        if (m_prefix.isEmpty()) {
            QVERIFY(m_installation.isValid());
            m_prefix = m_installation.path();
            install();
        }
    }

    void installsEveryFile_data()
    {
        QTest::addColumn<QString>("path");
        const QString bin = QStringLiteral(OMBREL_INSTALL_BINDIR "/");
        const QString services = QStringLiteral(OMBREL_INSTALL_SERVICEDIR "/");
        const QString data = QStringLiteral(OMBREL_INSTALL_DATADIR "/");
        const QString shared = QStringLiteral(OMBREL_INSTALL_SHAREDIR "/");
        for (const QString &path :
             {bin + "quillet", bin + "brantle", bin + "ombrel-mask", shared + "man/man1/ombrel-mask.1.gz",
              services + "ombrel-facedetect", services + "ombrel-assessd",
              data + "models/blazeface/face_detection_back_256x256_barracuda.onnx",
              data + "models/blazeface/face_detection_front_128x128_barracuda.onnx", data + "models/blazeface/LICENSE",
              data + "sample-data/603183.csv", shared + "applications/quillet.desktop",
              shared + "applications/brantle.desktop", shared + "icons/hicolor/scalable/apps/quillet.svg",
              shared + "icons/hicolor/256x256/apps/brantle.png"}) {
            // The path itself is the row's name.
            QTest::newRow(qPrintable(path)) << path;
        }
    }

    void installsEveryFile()
    {
        QFETCH(QString, path);
        // Paths are relative to the prefix, under the directories the build configured.
        QVERIFY(QFileInfo::exists(m_prefix + QLatin1Char('/') + path));
    }

    void quilletMasksAPhotograph()
    {
        const QImage original(photograph);
        QVERIFY2(!original.isNull(), "the photograph comes with python-matplotlib-data");
        // The face area starts out not white, so the later check shows that the masking whitened
        // it.
        QVERIFY(!allWhite(original, faceCore));
        ProgramRunner program(installed(QStringLiteral("quillet")), ProgramRunner::Placement::InPlace);
        QVERIFY(program.start());
        QVERIFY2(program.waitForListening(1926), qPrintable(program.output()));
        auto page = std::make_unique<PageClient>(QUrl(QStringLiteral("ws://127.0.0.1:1926")));
        QVERIFY(page->waitUntilReady());

        // The page passes the photograph as a file URL; the event's first value is the URL of the
        // masked picture and the second says whether masking worked.
        page->call(QStringLiteral("calculateMd5"), {QUrl::fromLocalFile(photograph).toString()});

        // The wait is for one event, within the long masking time-out, and the program's output is
        // printed on failure.
        QVERIFY2(page->waitForEvent(QStringLiteral("md5ResultEvent"), 1, maskingTimeout), qPrintable(program.output()));
        const QVariantList result = page->events(QStringLiteral("md5ResultEvent")).first().second;
        QVERIFY2(result.value(1).toBool(), qPrintable(program.output()));
        const QImage masked(QUrl(result.value(0).toString()).toLocalFile());
        // The masked picture keeps the original's size.
        QCOMPARE(masked.size(), original.size());
        QVERIFY(allWhite(masked, faceCore));
        // Port 10415 is still held while the program runs, and quit then checks that it is freed.
        QVERIFY(ProgramRunner::isListening(10415));
        // The service found the installed models: it did not fall back on a cascade.
        QVERIFY2(program.output().contains(QStringLiteral("detector: BlazeFace")), qPrintable(program.output()));

        quit(program, *page);
    }

    // ombrel-mask starts the installed service itself, and stops it when it is done.
    void ombrelMaskMasksAFolder()
    {
        QTemporaryDir folder;
        // ombrel-mask is given the relative folder album, resolved against the working directory.
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("album")));
        QVERIFY(QFile::copy(photograph, folder.filePath(QStringLiteral("album/hopper.jpg"))));
        QProcess mask;
        mask.setWorkingDirectory(folder.path());
        mask.setProcessChannelMode(QProcess::MergedChannels);

        mask.start(installed(QStringLiteral("ombrel-mask")), {QStringLiteral("album")});

        QVERIFY(mask.waitForFinished(maskingTimeout));
        const QString out = QString::fromUtf8(mask.readAll());
        QCOMPARE(mask.exitStatus(), QProcess::NormalExit);
        QVERIFY2(mask.exitCode() == 0, qPrintable(out));
        // The count line must read one of one, and the masked copy lands in masked/, next to
        // album/, as a WebP file.
        QVERIFY2(out.contains(QStringLiteral("Pictures masked: 1 of 1\n")), qPrintable(out));
        const QImage masked(folder.filePath(QStringLiteral("masked/hopper.webp")));
        QCOMPARE(masked.size(), QImage(photograph).size());
        QVERIFY(allWhite(masked, faceCore));
        // The service ombrel-mask started must be gone within 5 s of ombrel-mask exiting.
        QVERIFY2(waitUntil([] { return portsInUse().isEmpty(); }, 5000),
                 ("still listening: " + listOf(portsInUse())).constData());
    }

    void brantleAnswersFromItsOwnServer()
    {
        ProgramRunner program(installed(QStringLiteral("brantle")), ProgramRunner::Placement::InPlace);
        QVERIFY(program.start());
        QVERIFY2(program.waitForListening(9502), qPrintable(program.output()));
        auto page = std::make_unique<PageClient>(QUrl(QStringLiteral("ws://127.0.0.1:9502")));
        QVERIFY(page->waitUntilReady());

        // The random code comes from the program's own server, so the test checks only that it is
        // one of the sample codes.
        page->call(QStringLiteral("generateRandomStockCode"));
        QVERIFY2(page->waitForEvent(QStringLiteral("randomStockCodeResponseEvent")), qPrintable(program.output()));
        const QString code =
            page->events(QStringLiteral("randomStockCodeResponseEvent")).first().second.value(0).toString();
        QVERIFY2(sampleStockCodes.contains(code), qPrintable(code));

        page->call(QStringLiteral("calculateSellOutPrice"), {transactionList});
        QVERIFY2(page->waitForEvent(QStringLiteral("calculateSellOutPriceResponseEvent")),
                 qPrintable(program.output()));
        const QVariantList prices = page->events(QStringLiteral("calculateSellOutPriceResponseEvent")).first().second;
        // These are the values from the README's worked example for the transaction list above,
        // checked to within 1e-3.
        const QList<double> expected{8.60, 9.00, 9.00, 9.67};
        QCOMPARE(prices.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY2(qAbs(prices.at(i).toDouble() - expected.at(i)) < 1e-3, qPrintable(prices.at(i).toString()));
        }
        // No error may have come alongside the answers.
        QCOMPARE(page->events(QStringLiteral("errorOccurredEvent")).size(), 0);

        quit(program, *page);
    }

    void cleanupTestCase()
    {
        QVERIFY2(portsInUse().isEmpty(),
                 ("still listening after both programs quit: " + listOf(portsInUse())).constData());
    }

private:
    void install()
    {
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(OMBREL_BUILD_DIR),
                                                    QStringLiteral("--prefix"), m_prefix});
        // The install gets up to five minutes, and its merged output is shown on failure.
        QVERIFY(cmake.waitForFinished(300000));
        QVERIFY2(cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0, cmake.readAll().constData());
    }

    QString installed(const QString &program) const
    {
        // The bin directory is spliced into the path as a string literal at compile time.
        return m_prefix + QStringLiteral("/" OMBREL_INSTALL_BINDIR "/") + program;
    }

    // The page's quit; the program goes, and the service it started with it.
    static void quit(ProgramRunner &program, PageClient &page)
    {
        page.call(QStringLiteral("quit"));
        // The program gets up to 15 s to exit and must exit normally with code 0; then every port,
        // including those of the services it started, must close within 5 s.
        QVERIFY2(program.waitForExit(15000), qPrintable(program.output()));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 0);
        QVERIFY2(waitUntil([] { return portsInUse().isEmpty(); }, 5000),
                 ("still listening: " + listOf(portsInUse())).constData());
    }

    // The directory is removed with its contents when the test object goes away, and it stays
    // unused when a prefix is given.
    QTemporaryDir m_installation;
    // Set once in initTestCase; every installed path is built from it.
    QString m_prefix;
};

QTEST_MAIN(InstalledProgramsTest)
#include "tst_installedprograms.moc"
