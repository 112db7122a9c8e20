/*
 * Tests LogFileManager against a temporary HOME, a settings file beside the test executable and a
 * fake WebSocket log server on the loopback. Each test gets a fresh home, a reset log4cxx
 * configuration and a new server that is not yet listening, so the test decides when the remote
 * end becomes reachable. start() writes the settings and begins logging; probe lines go through a
 * ClassLogger named LogProbe. Cleanup shuts logging down before the server and settings are
 * released, and clears any Qt logging filter rules.
 */
#include "ClassLogger.h"
#include "FakeLogServer.h"
#include "LogFileManager.h"
#include "LogSettingsFile.h"
#include "RemoteLogStream.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <log4cxx/logmanager.h>

#include <memory>

namespace {

// Milliseconds allowed for frames to reach the fake server and for the worker thread to finish.
const int arrivalTimeout = 5000;

QByteArray settings(const char *level, bool fileEnabled)
{
    return QByteArrayLiteral("logLevel: ") + level +
           "\nlogServerIp: 127.0.0.1\nlogFileEnabled: " + (fileEnabled ? "true" : "false") + "\n";
}

// An unreadable or missing file reads as empty, so contains() checks on it simply fail.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestLogFileManager : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void logFileIsNamedAfterProgramAndSetUpTime_data();
    void logFileIsNamedAfterProgramAndSetUpTime();
    void eachRunWritesItsOwnFile();
    void disabledFileLoggingCreatesNoDirectory();
    void unusableHomeStillLogsRemotely();

    void levelSettingFiltersEveryLine_data();
    void levelSettingFiltersEveryLine();

    void qtMessagesReachFileAndServer_data();
    void qtMessagesReachFileAndServer();
    void startLoggingEnablesQmlConsoleOutput();

    void linesQueuedWhileServerIsAwayArriveInOrder();
    void linesLoggedDuringOutageAreSentAfterReconnect();
    void overflowIsReportedBeforeTheKeptLines();
    void linesFromOtherThreadsAreSent();
    void connectedIdleManagerDoesNotPoll();

    void shutdownRestoresQtMessageHandler();

private:
    LogFileManager &start(const QByteArray &settingsContent);
    QString homePath() const { return m_home->path(); }
    // Every probe line names this source file, which no other program logs.
    QStringList ourFrames() const { return m_server->framesFrom(QStringLiteral(__FILE__)); }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<LogSettingsFile> m_settings;
    std::unique_ptr<LogFileManager> m_manager;
    std::unique_ptr<FakeLogServer> m_server;
    // Its name is the one the level checks look for, as in " INFO LogProbe - ".
    ClassLogger m_probe{"LogProbe"};
};

void TestLogFileManager::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    // HOME is set before any manager exists, so log files land inside the temporary folder.
    qputenv("HOME", m_home->path().toLocal8Bit());
    log4cxx::LogManager::resetConfiguration();
    // The server is created without listening; each test calls listen() when it wants delivery to
    // succeed.
    m_server = std::make_unique<FakeLogServer>();
}

void TestLogFileManager::cleanup()
{
    if (m_manager) {
        // Logging is shut down while the server and settings still exist, and the filter rules are
        // cleared after that so one test's rules do not leak into the next.
        m_manager->shutdownLogging();
    }
    m_manager.reset();
    m_server.reset();
    m_settings.reset();
    QLoggingCategory::setFilterRules(QString());
    m_home.reset();
}

LogFileManager &TestLogFileManager::start(const QByteArray &settingsContent)
{
    // The old file goes first: its destructor would remove the new one.
    m_settings.reset();
    m_manager.reset();
    // The settings go under etc/ombrel beside the test executable, and are written before the
    // manager is constructed and started.
    m_settings = std::make_unique<LogSettingsFile>(QCoreApplication::applicationDirPath(), settingsContent);
    m_manager = std::make_unique<LogFileManager>();
    m_manager->startLogging();
    return *m_manager;
}

void TestLogFileManager::logFileIsNamedAfterProgramAndSetUpTime_data()
{
    QTest::addColumn<QString>("applicationName");
    QTest::newRow("Quillet") << QStringLiteral("Quillet");
    QTest::newRow("Brantle") << QStringLiteral("Brantle");
}

void TestLogFileManager::logFileIsNamedAfterProgramAndSetUpTime()
{
    QFETCH(QString, applicationName);
    QCoreApplication::setApplicationName(applicationName);

    const QDateTime before = QDateTime::currentDateTime();
    const QString path = start(settings("info", true)).logFilePath();
    const QDateTime after = QDateTime::currentDateTime();

    const QFileInfo file(path);
    QCOMPARE(file.absolutePath(), homePath() + QStringLiteral("/.ombrel/log"));
    // The name must be the application name followed by seven dot-separated numbers (four digits,
    // five pairs, then three digits of milliseconds) and ".log".
    const QRegularExpression pattern(QStringLiteral("^%1\\.(\\d{4}(\\.\\d\\d){5}\\.\\d{3})\\.log$")
                                         .arg(QRegularExpression::escape(applicationName)));
    const QRegularExpressionMatch match = pattern.match(file.fileName());
    QVERIFY2(match.hasMatch(), qPrintable(file.fileName()));
    const QDateTime setUpTime = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy.MM.dd.hh.mm.ss.zzz"));
    // The set-up time parsed from the name must fall between the two clock readings, allowing it
    // to be 1 ms earlier than the first.
    QVERIFY(setUpTime >= before.addMSecs(-1) && setUpTime <= after);

    const QString content = readFile(path);
    QVERIFY2(content.contains(QStringLiteral(" INFO root - Start running, ")), qPrintable(content));
    QVERIFY(content.contains(QStringLiteral(", version: 14150.2019.9.30\n")));
}

void TestLogFileManager::eachRunWritesItsOwnFile()
{
    const QString firstPath = start(settings("info", true)).logFilePath();
    m_manager->shutdownLogging();
    // The short wait makes the second set-up time differ by at least a millisecond, so the two
    // names cannot collide.
    log4cxx::LogManager::resetConfiguration();
    QTest::qWait(5);

    const QString secondPath = start(settings("info", true)).logFilePath();

    QVERIFY(firstPath != secondPath);
    QVERIFY(readFile(firstPath).contains(QStringLiteral("Start running, ")));
    QVERIFY(readFile(secondPath).contains(QStringLiteral("Start running, ")));
}

void TestLogFileManager::disabledFileLoggingCreatesNoDirectory()
{
    QVERIFY(m_server->listen());

    const QString path = start(settings("info", false)).logFilePath();

    QVERIFY(path.isEmpty());
    QVERIFY(!QDir(homePath() + QStringLiteral("/.ombrel")).exists());
    m_probe.info(OMBREL_SITE, QStringLiteral(", remote output goes on"));
    // Three frames are expected: the start line, the version line and the probe line.
    QTRY_COMPARE_WITH_TIMEOUT(ourFrames().size(), 3, arrivalTimeout);
    QVERIFY(ourFrames().first().contains(QStringLiteral("Start running, ")));
}

void TestLogFileManager::unusableHomeStillLogsRemotely()
{
    const QString homeFile = homePath() + QStringLiteral("/not-a-directory");
    QFile blocker(homeFile);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // HOME now names an ordinary file, so no log folder can be made under it; a path is still
    // reported, but nothing exists there.
    qputenv("HOME", homeFile.toLocal8Bit());
    QVERIFY(m_server->listen());

    const QString path = start(settings("info", true)).logFilePath();
    m_probe.warn(OMBREL_SITE, QStringLiteral(", still here"));

    QVERIFY(!QFile::exists(path));
    QTRY_COMPARE_WITH_TIMEOUT(ourFrames().size(), 3, arrivalTimeout);
    QVERIFY(ourFrames().last().endsWith(QStringLiteral(", still here\n")));
}

void TestLogFileManager::levelSettingFiltersEveryLine_data()
{
    QTest::addColumn<QByteArray>("level");
    QTest::addColumn<bool>("startLineShown");
    QTest::addColumn<bool>("debugShown");
    QTest::addColumn<bool>("infoShown");
    QTest::addColumn<bool>("warnShown");

    QTest::newRow("warn") << QByteArray("warn") << false << false << false << true;
    QTest::newRow("Debug, mixed case") << QByteArray("Debug") << true << true << true << true;
    QTest::newRow("INFO") << QByteArray("INFO") << true << false << true << true;
    // "off" hides even warnings. Names are matched without regard to case, and an unknown name
    // behaves like debug.
    QTest::newRow("off") << QByteArray("off") << false << false << false << false;
    QTest::newRow("unknown name falls back to debug") << QByteArray("chatty") << true << true << true << true;
}

void TestLogFileManager::levelSettingFiltersEveryLine()
{
    QFETCH(QByteArray, level);
    QFETCH(bool, startLineShown);
    QFETCH(bool, debugShown);
    QFETCH(bool, infoShown);
    QFETCH(bool, warnShown);

    const QString path = start(settings(level.constData(), true)).logFilePath();
    m_probe.debug(OMBREL_SITE, QStringLiteral(", debug probe"));
    m_probe.info(OMBREL_SITE, QStringLiteral(", info probe"));
    m_probe.warn(OMBREL_SITE, QStringLiteral(", warn probe"));

    // The file is read right after logging with no wait, so these checks rely on each line being
    // written by the time the logging call returns.
    const QString content = readFile(path);
    QCOMPARE(content.contains(QStringLiteral("Start running, ")), startLineShown);
    QCOMPARE(content.contains(QStringLiteral(" DEBUG LogProbe - ")), debugShown);
    QCOMPARE(content.contains(QStringLiteral(" INFO LogProbe - ")), infoShown);
    QCOMPARE(content.contains(QStringLiteral(" WARN LogProbe - ")), warnShown);
}

void TestLogFileManager::qtMessagesReachFileAndServer_data()
{
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("expected");

    // Messages in the default category are expected under the name "qt", while the QML console's
    // "js" keeps its own name.
    QTest::newRow("qDebug") << QByteArray("default") << QStringLiteral(" DEBUG qt - routed probe\n");
    QTest::newRow("QML console") << QByteArray("js") << QStringLiteral(" DEBUG js - routed probe\n");
}

void TestLogFileManager::qtMessagesReachFileAndServer()
{
    QFETCH(QByteArray, category);
    QFETCH(QString, expected);
    QVERIFY(m_server->listen());
    const QString path = start(settings("debug", true)).logFilePath();

    // The probe line carries this file's path, which lets ourFrames find this client; the Qt
    // message text alone would not identify it.
    m_probe.debug(OMBREL_SITE, QStringLiteral(", before the Qt message"));
    QMessageLogger(__FILE__, __LINE__, Q_FUNC_INFO, category.constData()).debug("routed probe");

    QVERIFY(readFile(path).contains(expected));
    QTRY_VERIFY_WITH_TIMEOUT(!ourFrames().isEmpty() && ourFrames().last().endsWith(expected), arrivalTimeout);
}

void TestLogFileManager::startLoggingEnablesQmlConsoleOutput()
{
    // Both js levels are switched off here, so the checks below pass only if startLogging turns
    // them back on.
    QLoggingCategory::setFilterRules(QStringLiteral("js.debug=false\njs.info=false"));
    const QString path = start(settings("debug", true)).logFilePath();

    const QLoggingCategory console("js");
    QVERIFY(console.isDebugEnabled());
    QVERIFY(console.isInfoEnabled());
    qCInfo(console, "console probe");
    QVERIFY(readFile(path).contains(QStringLiteral(" INFO js - console probe\n")));
}

void TestLogFileManager::linesQueuedWhileServerIsAwayArriveInOrder()
{
    start(settings("info", false));
    m_probe.info(OMBREL_SITE, QStringLiteral(", one"));
    m_probe.info(OMBREL_SITE, QStringLiteral(", two"));
    m_probe.info(OMBREL_SITE, QStringLiteral(", three"));
    // Long enough for the first attempt to be refused; the retry has to find the server.
    QTest::qWait(300);
    // While the server refuses, the stream reports that it is not sending.
    QVERIFY(!m_manager->remoteLogStream().isSending());
    QVERIFY(m_server->listen());

    // The five frames are the start line, the version line and the three probe lines, and each
    // frame carries exactly one line.
    QTRY_COMPARE_WITH_TIMEOUT(ourFrames().size(), 5, arrivalTimeout);
    const QStringList frames = ourFrames();
    QVERIFY(frames.at(0).contains(QStringLiteral(" INFO root - Start running, ")));
    QVERIFY(frames.at(1).endsWith(QStringLiteral(", version: 14150.2019.9.30\n")));
    QVERIFY(frames.at(2).endsWith(QStringLiteral(", one\n")));
    QVERIFY(frames.at(3).endsWith(QStringLiteral(", two\n")));
    QVERIFY(frames.at(4).endsWith(QStringLiteral(", three\n")));
    for (const QString &frame : frames) {
        QCOMPARE(frame.count(QLatin1Char('\n')), 1);
    }
    QCOMPARE(m_server->binaryFrameCount(), 0);
}

void TestLogFileManager::linesLoggedDuringOutageAreSentAfterReconnect()
{
    QVERIFY(m_server->listen());
    start(settings("info", false));
    m_probe.info(OMBREL_SITE, QStringLiteral(", before outage"));
    QTRY_COMPARE_WITH_TIMEOUT(ourFrames().size(), 3, arrivalTimeout);

    // Closing also drops the live connection, so the manager has to reconnect.
    m_server->close();
    m_probe.info(OMBREL_SITE, QStringLiteral(", during outage"));
    QTest::qWait(300);
    QVERIFY(m_server->listen());

    // The manager comes back on a new connection, which carries only the new line.
    QTRY_COMPARE_WITH_TIMEOUT(ourFrames().size(), 1, arrivalTimeout);
    QVERIFY(ourFrames().first().endsWith(QStringLiteral(", during outage\n")));
}

void TestLogFileManager::overflowIsReportedBeforeTheKeptLines()
{
    // The settings file is a local here because start() is bypassed, which lets the pending limit
    // be set before logging begins.
    const LogSettingsFile settingsFile(QCoreApplication::applicationDirPath(), settings("info", false));
    m_manager = std::make_unique<LogFileManager>();
    m_manager->remoteLogStream().setPendingLimit(5);
    m_manager->startLogging();
    for (int i = 0; i < 8; ++i) {
        m_probe.info(OMBREL_SITE, QStringLiteral(", line %1").arg(i));
    }
    QVERIFY(m_server->listen());

    // Start line, version line and lines 0 to 2 make way for lines 3 to 7.
    QTRY_COMPARE_WITH_TIMEOUT(ourFrames().size(), 6, arrivalTimeout);
    const QStringList frames = ourFrames();
    QCOMPARE(frames.first(), QStringLiteral("5 log lines were dropped while the log server was unreachable."));
    for (int i = 3; i < 8; ++i) {
        QVERIFY2(frames.at(i - 2).endsWith(QStringLiteral(", line %1\n").arg(i)), qPrintable(frames.at(i - 2)));
    }
}

void TestLogFileManager::linesFromOtherThreadsAreSent()
{
    QVERIFY(m_server->listen());
    start(settings("info", false));

    std::unique_ptr<QThread> worker(
        QThread::create([this] { m_probe.info(OMBREL_SITE, QStringLiteral(", from a worker")); }));
    worker->start();
    QVERIFY(worker->wait(arrivalTimeout));

    QTRY_COMPARE_WITH_TIMEOUT(ourFrames().size(), 3, arrivalTimeout);
    QVERIFY(ourFrames().last().endsWith(QStringLiteral(", from a worker\n")));
}

void TestLogFileManager::connectedIdleManagerDoesNotPoll()
{
    QVERIFY(m_server->listen());
    LogFileManager &manager = start(settings("info", false));
    m_probe.info(OMBREL_SITE, QStringLiteral(", first"));
    QTRY_COMPARE_WITH_TIMEOUT(ourFrames().size(), 3, arrivalTimeout);
    // Once everything is delivered, the idle stream stops sending rather than polling.
    QTRY_VERIFY(!manager.remoteLogStream().isSending());

    m_probe.info(OMBREL_SITE, QStringLiteral(", wake up"));
    // Logging a line marks the stream as sending again within the same call, before any event loop
    // runs.
    QVERIFY(manager.remoteLogStream().isSending());

    QTRY_COMPARE_WITH_TIMEOUT(ourFrames().size(), 4, arrivalTimeout);
    QTRY_VERIFY(!manager.remoteLogStream().isSending());
}

void TestLogFileManager::shutdownRestoresQtMessageHandler()
{
    const QString path = start(settings("debug", true)).logFilePath();

    m_manager->shutdownLogging();

    // Shutdown leaves no appender on the root logger.
    QVERIFY(log4cxx::Logger::getRootLogger()->getAllAppenders().empty());
    // Qt Test's own handler is back: it sees the message, the log file does not.
    QTest::ignoreMessage(QtDebugMsg, "after shutdown");
    qDebug("after shutdown");
    QVERIFY(!readFile(path).contains(QStringLiteral("after shutdown")));
}

// The test runs without a GUI application, under a plain QCoreApplication.
QTEST_GUILESS_MAIN(TestLogFileManager)
#include "tst_logfilemanager.moc"
