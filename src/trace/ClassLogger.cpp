/*
 * Wraps a log4cxx logger fetched by class name. Each level method passes its level to write, which
 * returns early when the logger would drop that level. Otherwise it formats the trace line and
 * logs it with the caller's file, function and line as its location.
 */
#include "ClassLogger.h"

#include <log4cxx/level.h>

ClassLogger::ClassLogger(const char *className)
    : m_logger(log4cxx::Logger::getLogger(className))
{
}

void ClassLogger::trace(const TraceSite &site, const QString &message) const
{
    write(log4cxx::Level::getTrace(), site, message);
}

void ClassLogger::debug(const TraceSite &site, const QString &message) const
{
    write(log4cxx::Level::getDebug(), site, message);
}

void ClassLogger::info(const TraceSite &site, const QString &message) const
{
    write(log4cxx::Level::getInfo(), site, message);
}

void ClassLogger::warn(const TraceSite &site, const QString &message) const
{
    write(log4cxx::Level::getWarn(), site, message);
}

void ClassLogger::error(const TraceSite &site, const QString &message) const
{
    write(log4cxx::Level::getError(), site, message);
}

QString ClassLogger::traceLine(const TraceSite &site, const QString &message)
{
    return QStringLiteral("%1, %2, %3%4")
        .arg(QString::fromUtf8(site.file))
        .arg(site.line)
        .arg(QString::fromUtf8(site.function), message);
}

void ClassLogger::write(const log4cxx::LevelPtr &level, const TraceSite &site, const QString &message) const
{
    // The level test first, so that lines below the threshold cost no formatting.
    if (!m_logger->isEnabledFor(level)) {
        return;
    }
    // LogString is UTF-8 here, so the text goes in without any locale transcoding.
    m_logger->forcedLogLS(level, traceLine(site, message).toStdString(),
                          log4cxx::spi::LocationInfo(site.file, site.file, site.function, site.line));
}
