/*
 * The constructor reads level, remote server address and file switch, then creates the remote
 * stream. startLogging() lets QML console messages through and attaches the console, file and
 * signal appenders with one shared layout. Only then does it route Qt's messages in. The signal
 * appender feeds each formatted line to the remote stream. shutdownLogging() works in reverse: the
 * Qt route first, then the appenders, then log4cxx itself.
 */
#include "LogFileManager.h"

#include "LogLineNotifier.h"
#include "LogSubSystemConfigurationHolder.h"
#include "QtMessageRouter.h"
#include "RemoteLogStream.h"
#include "SignalAppender.h"
#include "Version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <log4cxx/consoleappender.h>
#include <log4cxx/helpers/pool.h>
#include <log4cxx/level.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/patternlayout.h>

namespace {

// log4cxx layouts carry no name; the layout is the one the program calls "My Layout".
const char *const ttccPattern = "%r [%t] %p %c - %m%n";
const char *const consoleAppenderName = "My Appender";
const char *const fileAppenderName = "My file appender";
const char *const signalAppenderName = "Signal appender";

} // namespace

LogFileManager::LogFileManager(QObject *parent)
    : QObject(parent)
    , m_logger("LogFileManager")
    , m_configuration(new LogSubSystemConfigurationHolder(this))
    , m_version(new Version(this))
{
    m_logLevel = m_configuration->logLevel();
    m_logServerIp = m_configuration->logServerIp();
    m_logFileEnabled = m_configuration->logFileEnabled();
    qDebug() << __LINE__ << __FILE__ << __func__ << ", here.";
    // Created here so the signal appender can connect to it later. It uses the address read just
    // above.
    m_remoteLogStream = new RemoteLogStream(m_logServerIp, this);
}

LogFileManager::~LogFileManager() = default;

void LogFileManager::startLogging()
{
    // Enables the js debug and info categories so that QML console output reaches the message
    // router instead of being filtered out.
    QLoggingCategory::setFilterRules(QStringLiteral("js.debug=true\njs.info=true"));
    const QString startMessage = tr("Start running, %1").arg(QDateTime::currentDateTime().toString(Qt::TextDate));
    setupRootLogger(startMessage);
    m_logger.info(OMBREL_SITE, QStringLiteral(", version: %1").arg(m_version->versionName()));
}

void LogFileManager::setupRootLogger(const QString &message)
{
    qDebug() << __LINE__ << __FILE__ << __func__ << ", here.";
    const log4cxx::LoggerPtr rootLogger = log4cxx::Logger::getRootLogger();
    // The configured name, for example "info", is upper-cased to "INFO" before log4cxx turns it
    // into a level.
    rootLogger->setLevel(log4cxx::Level::toLevel(m_logLevel.toUpper().toStdString()));
    qDebug() << __LINE__ << __FILE__ << __func__ << ", here. Level:" << m_logLevel;
    const log4cxx::LayoutPtr layout = makeLayout();
    qDebug() << __LINE__ << __FILE__ << __func__ << ", here. Layout:" << ttccPattern;
    addConsoleAppender(rootLogger, layout);
    qDebug() << __LINE__ << __FILE__ << __func__ << ", here.";
    addFileAppender(rootLogger, layout);
    addSignalAppender(rootLogger, layout);
    // Installed after all three appenders, so Qt messages from here on reach every output.
    QtMessageRouter::install();
    if (!message.isEmpty()) {
        rootLogger->info(message.toStdString());
    }
}

log4cxx::LayoutPtr LogFileManager::makeLayout() const
{
    auto layout = std::make_shared<log4cxx::PatternLayout>(ttccPattern);
    log4cxx::helpers::Pool pool;
    layout->activateOptions(pool);
    return layout;
}

void LogFileManager::addConsoleAppender(const log4cxx::LoggerPtr &rootLogger, const log4cxx::LayoutPtr &layout)
{
    auto appender = std::make_shared<log4cxx::ConsoleAppender>(layout, log4cxx::ConsoleAppender::getSystemOut());
    appender->setName(consoleAppenderName);
    log4cxx::helpers::Pool pool;
    appender->activateOptions(pool);
    rootLogger->addAppender(appender);
}

void LogFileManager::addFileAppender(const log4cxx::LoggerPtr &rootLogger, const log4cxx::LayoutPtr &layout)
{
    // The directory path is set even when file logging is off. In that case the method returns
    // before creating anything, and m_logFilePath stays empty.
    m_logDirectory.setPath(QStandardPaths::writableLocation(QStandardPaths::HomeLocation) +
                           QStringLiteral("/.ombrel/log"));
    if (!m_logFileEnabled) {
        return;
    }
    // mkpath(".") creates every missing folder of the chain.
    m_logDirectory.mkpath(QStringLiteral("."));
    qDebug() << __LINE__ << __FILE__ << __func__ << ", here. Log path:" << m_logDirectory.absolutePath();
    m_logFilePath = m_logDirectory.absolutePath() + fileName();
    // An unwritable path is reported by the appender's error handler; the other outputs go on.
    m_fileAppender = std::make_shared<log4cxx::FileAppender>(layout, m_logFilePath.toStdString(), true);
    m_fileAppender->setName(fileAppenderName);
    rootLogger->addAppender(m_fileAppender);
}

QString LogFileManager::fileName() const
{
    const QString setUpTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd.hh.mm.ss.zzz"));
    // arg(setUpTime, name) fills %1 with the time and %2 with the name, so the name comes first.
    // Quillet's file becomes /Quillet.<time>.log, and the leading slash joins it to the directory
    // path.
    return QStringLiteral("/%2.%1.log").arg(setUpTime, QCoreApplication::applicationName());
}

void LogFileManager::addSignalAppender(const log4cxx::LoggerPtr &rootLogger, const log4cxx::LayoutPtr &layout)
{
    m_signalAppender = std::make_shared<log4cxx::SignalAppender>(layout);
    m_signalAppender->setName(signalAppenderName);
    log4cxx::helpers::Pool pool;
    m_signalAppender->activateOptions(pool);
    rootLogger->addAppender(m_signalAppender);
    // The notifier can be called from any logging thread, so each line is delivered directly or
    // queued into the remote stream depending on the emitting thread.
    connect(m_signalAppender->notifier(), &LogLineNotifier::appended, m_remoteLogStream,
            &RemoteLogStream::enqueueLogMessage);
}

void LogFileManager::shutdownLogging()
{
    // The router is removed first, so no Qt message enters log4cxx while its appenders are being
    // removed.
    QtMessageRouter::uninstall();
    log4cxx::Logger::getRootLogger()->removeAllAppenders();
    log4cxx::LogManager::shutdown();
}

QString LogFileManager::logFilePath() const
{
    return m_logFilePath;
}

RemoteLogStream &LogFileManager::remoteLogStream() const
{
    return *m_remoteLogStream;
}
