#pragma once

#include <QByteArray>
#include <QString>

// Writes logsubsystem.yml into a program's settings folder ("<dir>/etc/ombrel/") and
// removes it again when it goes out of scope.
class LogSettingsFile {
public:
    LogSettingsFile(const QString &programDirectory, const QByteArray &content);
    ~LogSettingsFile();

    LogSettingsFile(const LogSettingsFile &) = delete;
    LogSettingsFile &operator=(const LogSettingsFile &) = delete;

    bool isWritten() const { return m_written; }

private:
    QString m_path;
    bool m_written = false;
};
