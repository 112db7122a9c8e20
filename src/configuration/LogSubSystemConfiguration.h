/*
 * Plain value holder for logging settings: getters and setters over three fields whose defaults
 * apply until logsubsystem.yml overrides them.
 */
#pragma once

#include <QObject>
#include <QString>

namespace com::orvanta::vantix {

// Settings of the logging subsystem, from logsubsystem.yml.
class LogSubSystemConfiguration : public QObject {
    Q_OBJECT
public:
    explicit LogSubSystemConfiguration(QObject *parent = nullptr);

    bool logFileEnabled() const { return m_logFileEnabled; }
    QString logLevel() const { return m_logLevel; }
    QString logServerIp() const { return m_logServerIp; }

    void setLogFileEnabled(bool value) { m_logFileEnabled = value; }
    void setLogLevel(const QString &value) { m_logLevel = value; }
    void setLogServerIp(const QString &value) { m_logServerIp = value; }

private:
    // File logging is off, the level is info and the log server is the local host unless the file
    // says otherwise.
    bool m_logFileEnabled = false;
    QString m_logLevel = QStringLiteral("info");
    QString m_logServerIp = QStringLiteral("127.0.0.1");
};

} // namespace com::orvanta::vantix
