#pragma once

#include <log4cxx/appenderskeleton.h>

#include <memory>

class LogLineNotifier;

// log4cxx's object macros name the library's types unqualified, so custom appenders live in
// its namespace, as log4cxx's own custom-appender example does.
namespace log4cxx {

// Formats every event with its layout and hands the line to a LogLineNotifier, which
// emits it as appended(QString).
class SignalAppender : public AppenderSkeleton {
public:
    DECLARE_LOG4CXX_OBJECT(SignalAppender)
    BEGIN_LOG4CXX_CAST_MAP()
    LOG4CXX_CAST_ENTRY(SignalAppender)
    LOG4CXX_CAST_ENTRY_CHAIN(AppenderSkeleton)
    END_LOG4CXX_CAST_MAP()

    SignalAppender();
    explicit SignalAppender(const LayoutPtr &layout);
    ~SignalAppender() override;

    // Connect to its appended(QString) signal; it lives as long as the appender.
    LogLineNotifier *notifier() const;

    void close() override;
    bool requiresLayout() const override;

protected:
    void append(const spi::LoggingEventPtr &event, helpers::Pool &pool) override;

private:
    std::unique_ptr<LogLineNotifier> m_notifier;
};

using SignalAppenderPtr = std::shared_ptr<SignalAppender>;

} // namespace log4cxx
