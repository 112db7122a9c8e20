#include "SignalAppender.h"

#include "LogLineNotifier.h"

#include <QString>

#include <log4cxx/layout.h>

namespace log4cxx {

IMPLEMENT_LOG4CXX_OBJECT(SignalAppender)

SignalAppender::SignalAppender()
    : m_notifier(std::make_unique<LogLineNotifier>())
{
}

SignalAppender::SignalAppender(const LayoutPtr &layout)
    : SignalAppender()
{
    setLayout(layout);
}

SignalAppender::~SignalAppender() = default;

LogLineNotifier *SignalAppender::notifier() const
{
    return m_notifier.get();
}

void SignalAppender::close()
{
    // Nothing to release: the notifier goes with the appender.
}

bool SignalAppender::requiresLayout() const
{
    return true;
}

void SignalAppender::append(const spi::LoggingEventPtr &event, helpers::Pool &pool)
{
    const LayoutPtr layout = getLayout();
    if (!layout) {
        return;
    }
    LogString line;
    layout->format(line, event, pool);
    // LogString is UTF-8 in this build of log4cxx.
    m_notifier->notify(QString::fromStdString(line));
}

} // namespace log4cxx
