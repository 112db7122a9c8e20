#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// Collects what is logged through log4cxx while it exists, as "<LEVEL> <logger> <message>"
// lines, by attaching an appender to the root logger.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const;
    QStringList linesContaining(const QString &text) const;

private:
    class Appender;
    std::shared_ptr<Appender> m_appender;
};
