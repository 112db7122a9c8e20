/*
 * Checks that QtMessageRouter hands Qt messages to the logger named by each message's category,
 * with the Qt message type turned into a level name. Each test pairs a CapturedLog, whose pattern
 * fixes the captured text, with install(). cleanup() uninstalls after every test, so Qt Test's own
 * handler is back for the next one. The fatal case runs a separate probe program, because a fatal
 * message ends the process that raises it.
 */
#include "CapturedLog.h"
#include "LogLineNotifier.h"
#include "LogSettingsFile.h"
#include "QtMessageRouter.h"
#include "SignalAppender.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestQtMessageRouter : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void messagesGoToTheLoggerOfTheirCategory_data();
    void messagesGoToTheLoggerOfTheirCategory();
    void messageRaisedWhileLoggingDoesNotLoop();
    void uninstallRestoresThePreviousHandler();
    void fatalMessageIsLoggedThenEndsTheProcess();
};

void TestQtMessageRouter::cleanup()
{
    QtMessageRouter::uninstall();
}

void TestQtMessageRouter::messagesGoToTheLoggerOfTheirCategory_data()
{
    // The type column holds a QtMsgType as an int and is cast back in the test. The expected text
    // is level, category and message, as the "%p %c %m" pattern lays them out.
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("expected");

    QTest::newRow("qDebug") << int(QtDebugMsg) << QByteArray("default") << QStringLiteral("DEBUG qt routed");
    QTest::newRow("qInfo") << int(QtInfoMsg) << QByteArray("default") << QStringLiteral("INFO qt routed");
    QTest::newRow("qWarning") << int(QtWarningMsg) << QByteArray("default") << QStringLiteral("WARN qt routed");
    // Critical messages are expected at ERROR and warnings at WARN. The category string is used as
    // the logger name exactly as given, dots included.
    QTest::newRow("qCritical") << int(QtCriticalMsg) << QByteArray("default") << QStringLiteral("ERROR qt routed");
    QTest::newRow("QML console") << int(QtInfoMsg) << QByteArray("js") << QStringLiteral("INFO js routed");
    QTest::newRow("named category") << int(QtWarningMsg) << QByteArray("qt.network.ssl")
                                    << QStringLiteral("WARN qt.network.ssl routed");
}

void TestQtMessageRouter::messagesGoToTheLoggerOfTheirCategory()
{
    QFETCH(int, type);
    QFETCH(QByteArray, category);
    QFETCH(QString, expected);
    CapturedLog log("%p %c %m");
    QtMessageRouter::install();

    // A hand-built context lets each row use any category string without a QLoggingCategory.
    // route() is called directly instead of going through qDebug() and its relatives.
    QMessageLogContext context(__FILE__, __LINE__, Q_FUNC_INFO, category.constData());
    QtMessageRouter::route(QtMsgType(type), context, QStringLiteral("routed"));

    QCOMPARE(log.lines(), QStringList{expected});
}

void TestQtMessageRouter::messageRaisedWhileLoggingDoesNotLoop()
{
    CapturedLog log("%m");
    QtMessageRouter::install();
    // The receiver raises a warning each time a line is appended. The test expects that nested
    // warning to be neither logged nor looped back, so "outer" is the only captured line.
    connect(log.appender().notifier(), &LogLineNotifier::appended, this, [] { qWarning("raised by a receiver"); });

    qDebug("outer");

    QCOMPARE(log.lines(), QStringList{QStringLiteral("outer")});
}

void TestQtMessageRouter::uninstallRestoresThePreviousHandler()
{
    CapturedLog log("%m");
    QtMessageRouter::install();
    QtMessageRouter::uninstall();

    // ignoreMessage makes Qt Test expect this warning in its own handler, so the test fails if the
    // router still catches it. The empty log checks the same thing from the other side.
    QTest::ignoreMessage(QtWarningMsg, "back to Qt Test");
    qWarning("back to Qt Test");

    QVERIFY(log.lines().isEmpty());
}

void TestQtMessageRouter::fatalMessageIsLoggedThenEndsTheProcess()
{
    const QString probe = QStringLiteral(LOG_FATAL_PROBE);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The settings file is written next to the probe and enables file logging. With HOME pointed
    // at a temporary folder, the test then expects exactly one FatalProbe log file under that
    // folder's .ombrel/log.
    const LogSettingsFile settings(QFileInfo(probe).absolutePath(),
                                   "logLevel: info\nlogServerIp: 127.0.0.1\nlogFileEnabled: true\n");
    QVERIFY(settings.isWritten());
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    process.setProcessEnvironment(environment);

    process.start(probe, QStringList());
    QVERIFY(process.waitForFinished(30000));

    // Either a crash or a non-zero exit code counts as the process having ended, and the FATAL
    // line must still have reached the file.
    QVERIFY(process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0);
    const QDir logDirectory(home.path() + QStringLiteral("/.ombrel/log"));
    const QStringList logFiles = logDirectory.entryList({QStringLiteral("FatalProbe.*.log")});
    QCOMPARE(logFiles.size(), 1);
    QFile logFile(logDirectory.filePath(logFiles.first()));
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(logFile.readAll());
    QVERIFY2(content.contains(QStringLiteral(" FATAL qt - probe fatal 7\n")), qPrintable(content));
}

QTEST_GUILESS_MAIN(TestQtMessageRouter)
#include "tst_qtmessagerouter.moc"
