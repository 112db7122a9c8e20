#pragma once

#include "ClassLogger.h"

#include <QDir>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>

#include <log4cxx/fileappender.h>
#include <log4cxx/layout.h>
#include <log4cxx/logger.h>

#include <memory>

class LogSubSystemConfigurationHolder;
class QWebSocket;
class Version;
namespace log4cxx {
class SignalAppender;
}

// Sets up logging for the whole program: the root logger writes to the console, to one
// time-stamped file per run under ~/.ombrel/log and, line by line, to the remote log server
// over a WebSocket. Qt's own messages are routed into the same outputs.
//
// Use: construct right after the application name is set, call startLogging() once, and
// shutdownLogging() after the event loop has returned.
class LogFileManager : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultPendingLimit = 10000;
    // The lines kept for an unreachable log server also hold at most this many characters
    // together (16 MiB), since one line can be as long as whatever was logged.
    static constexpr qint64 pendingCharacterLimit = 8 * 1024 * 1024;

    explicit LogFileManager(QObject *parent = nullptr);
    ~LogFileManager() override;

    void startLogging();
    void setupRootLogger(const QString &message);
    void addFileAppender(const log4cxx::LoggerPtr &rootLogger, const log4cxx::LayoutPtr &layout);
    void shutdownLogging();

    // Empty while file logging is off.
    QString logFilePath() const;
    // True while lines wait for a connected log server.
    bool isSending() const;
    // How many lines are kept for an unreachable log server; older ones are dropped.
    void setPendingLimit(int limit);

public slots:
    void connectToLogServer();
    void enqueueLogMessage(const QString &text);
    void sendNextLogMessage();

private:
    void makeConnections();
    log4cxx::LayoutPtr makeLayout() const;
    void addConsoleAppender(const log4cxx::LoggerPtr &rootLogger, const log4cxx::LayoutPtr &layout);
    void addSignalAppender(const log4cxx::LoggerPtr &rootLogger, const log4cxx::LayoutPtr &layout);
    QString fileName() const;
    bool sendDropNotice();
    void dropOldestBeyondLimits();

    ClassLogger m_logger;
    QTimer m_reconnectTimer;
    QTimer *m_sendTimer;
    QQueue<QString> m_pendingLogMessages;
    int m_pendingLimit = defaultPendingLimit;
    qint64 m_pendingCharacters = 0;
    qint64 m_droppedLogMessages = 0;
    QWebSocket *m_logSocket;
    QDir m_logDirectory;
    LogSubSystemConfigurationHolder *m_configuration;
    Version *m_version;
    QString m_logServerIp = QStringLiteral("127.0.0.1");
    bool m_logFileEnabled = false;
    QString m_logLevel = QStringLiteral("info");
    log4cxx::FileAppenderPtr m_fileAppender;
    std::shared_ptr<log4cxx::SignalAppender> m_signalAppender;
    QString m_logFilePath;
};
