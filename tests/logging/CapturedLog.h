#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

namespace log4cxx {
class SignalAppender;
}

// Collects what the root logger writes, formatted with the given pattern, for as long as
// it exists. It starts from a freshly reset log4cxx repository.
class CapturedLog : public QObject {
    Q_OBJECT
public:
    explicit CapturedLog(const char *pattern, QObject *parent = nullptr);
    ~CapturedLog() override;

    QStringList lines() const { return m_lines; }
    log4cxx::SignalAppender &appender() const { return *m_appender; }

private:
    std::shared_ptr<log4cxx::SignalAppender> m_appender;
    QStringList m_lines;
};
