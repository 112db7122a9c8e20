#pragma once

#include "ClassLogger.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <log4cxx/fileappender.h>
#include <log4cxx/layout.h>
#include <log4cxx/logger.h>

#include <memory>

class LogSubSystemConfigurationHolder;
class RemoteLogStream;
class Version;
namespace log4cxx {
class SignalAppender;
}

// Sets up logging for the whole program: the root logger writes to the console, to one
// time-stamped file per run under ~/.ombrel/log and, line by line, to the remote log server
// (RemoteLogStream). Qt's own messages are routed into the same outputs.
//
// Use: construct right after the application name is set, call startLogging() once, and
// shutdownLogging() after the event loop has returned.
class LogFileManager : public QObject {
    Q_OBJECT
public:
    explicit LogFileManager(QObject *parent = nullptr);
    ~LogFileManager() override;

    void startLogging();
    void setupRootLogger(const QString &message);
    void addFileAppender(const log4cxx::LoggerPtr &rootLogger, const log4cxx::LayoutPtr &layout);
    void shutdownLogging();

    // Empty while file logging is off.
    QString logFilePath() const;
    RemoteLogStream &remoteLogStream() const;

private:
    log4cxx::LayoutPtr makeLayout() const;
    void addConsoleAppender(const log4cxx::LoggerPtr &rootLogger, const log4cxx::LayoutPtr &layout);
    void addSignalAppender(const log4cxx::LoggerPtr &rootLogger, const log4cxx::LayoutPtr &layout);
    QString fileName() const;

    ClassLogger m_logger;
    QDir m_logDirectory;
    LogSubSystemConfigurationHolder *m_configuration;
    Version *m_version;
    QString m_logServerIp = QStringLiteral("127.0.0.1");
    bool m_logFileEnabled = false;
    QString m_logLevel = QStringLiteral("info");
    RemoteLogStream *m_remoteLogStream = nullptr;
    log4cxx::FileAppenderPtr m_fileAppender;
    std::shared_ptr<log4cxx::SignalAppender> m_signalAppender;
    QString m_logFilePath;
};
