/*
 * Installs a signal-emitting appender with the given pattern on the root logger, at trace level.
 * Each line it reports is collected into m_lines, and the destructor detaches the appender.
 */
#include "CapturedLog.h"

#include "LogLineNotifier.h"
#include "SignalAppender.h"

#include <log4cxx/level.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>
#include <log4cxx/patternlayout.h>

CapturedLog::CapturedLog(const char *pattern, QObject *parent)
    : QObject(parent)
    , m_appender(std::make_shared<log4cxx::SignalAppender>(std::make_shared<log4cxx::PatternLayout>(pattern)))
{
    // Resetting first discards appenders and levels set elsewhere, so only this appender receives
    // output.
    log4cxx::LogManager::resetConfiguration();
    const log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();
    root->setLevel(log4cxx::Level::getTrace());
    root->addAppender(m_appender);
    connect(m_appender->notifier(), &LogLineNotifier::appended, this,
            [this](const QString &line) { m_lines.append(line); });
}

CapturedLog::~CapturedLog()
{
    log4cxx::Logger::getRootLogger()->removeAppender(m_appender);
}
