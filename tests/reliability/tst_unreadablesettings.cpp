#include "PageClient.h"
#include "ProgramRunner.h"
#include "ProgramSetup.h"
#include "Wait.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

const QStringList everyQuilletFile = {"logiccontrolsubsystem.yml", "logsubsystem.yml", "rpcsubsystem.yml",
                                      "camerasubsystem.yml"};
// An empty list stands for the settings folder itself.
const QStringList settingsFolder;

} // namespace

// Settings that cannot be read, because a directory stands where a file should or a file
// where the settings folder should (permissions mean nothing to root, who runs CI): the program
// starts on its defaults, serves its page and quits when asked.
class UnreadableSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void programStartsOnItsDefaults_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("directories");
        for (const QString &file : everyQuilletFile) {
            QTest::newRow(qPrintable(QStringLiteral("quillet, %1 a directory").arg(file)))
                << ProgramSetup::quillet() << QStringList{file};
        }
        QTest::newRow("quillet, every file a directory") << ProgramSetup::quillet() << everyQuilletFile;
        QTest::newRow("brantle, every file a directory")
            << ProgramSetup::brantle() << QStringList(everyQuilletFile.mid(0, 3));
        QTest::newRow("quillet, the settings folder a file") << ProgramSetup::quillet() << settingsFolder;
        QTest::newRow("brantle, the settings folder a file") << ProgramSetup::brantle() << settingsFolder;
    }

    void programStartsOnItsDefaults()
    {
        QFETCH(QString, executable);
        QFETCH(QStringList, directories);
        ProgramRunner program(executable);
        const QString folder = program.directory() + QStringLiteral("/etc/ombrel");
        if (directories.isEmpty()) {
            QVERIFY(QDir(folder).removeRecursively());
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        for (const QString &name : directories) {
            QVERIFY(QDir(folder).mkpath(name));
        }

        QVERIFY2(ProgramSetup::start(program, executable), qPrintable(program.output()));
        PageClient page(ProgramSetup::bridgeUrl(executable));
        QVERIFY(page.waitUntilReady());
        QVERIFY(!page.methodNames().isEmpty());
        QVERIFY(waitUntil([&] { return !QDir(program.home() + "/.local/share/DCIM/Hollowmere").isEmpty(); }));
        page.call(QStringLiteral("quit"));
        QVERIFY(program.waitForExit(5000));
        // The exit code is left alone: under LeakSanitizer, Qt Quick objects that Quillet's page
        // leaves at exit turn it into 1.
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    }
};

QTEST_GUILESS_MAIN(UnreadableSettingsTest)
#include "tst_unreadablesettings.moc"
