/*
 * Captures log4cxx output in memory for tests. The constructor hooks a private appender onto the
 * root logger and opens it to every level, each event becomes one "LEVEL logger message" string,
 * and the destructor unhooks the appender. Reads copy the list under the appender's mutex, because
 * logging threads may append while a test reads.
 */
#include "LogCapture.h"

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/level.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggingevent.h>

#include <mutex>

class LogCapture::Appender : public log4cxx::AppenderSkeleton {
public:
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

    void close() override {}
    // Returning false lets the appender run without a layout, since append formats the line
    // itself.
    bool requiresLayout() const override { return false; }

protected:
    void append(const log4cxx::spi::LoggingEventPtr &event, log4cxx::helpers::Pool &) override
    {
        const QString line = QStringLiteral("%1 %2 %3")
                                 .arg(QString::fromStdString(event->getLevel()->toString()),
                                      QString::fromStdString(event->getLoggerName()),
                                      QString::fromStdString(event->getRenderedMessage()));
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.append(line);
    }

private:
    // Declared mutable so that the const lines() can lock it.
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

LogCapture::LogCapture()
    : m_appender(std::make_shared<Appender>())
{
    log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();
    // Level ALL lets every event reach the appender. The destructor does not restore the previous
    // root level, so the change lasts past this object.
    root->setLevel(log4cxx::Level::getAll());
    root->addAppender(m_appender);
}

LogCapture::~LogCapture()
{
    log4cxx::Logger::getRootLogger()->removeAppender(m_appender);
}

QStringList LogCapture::lines() const
{
    return m_appender->lines();
}

QStringList LogCapture::linesContaining(const QString &text) const
{
    return lines().filter(text);
}
