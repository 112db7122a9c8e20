/*
 * Writes the settings file under the given folder, records whether every byte was written, and
 * deletes the file on destruction.
 */
#include "LogSettingsFile.h"

#include <QDir>
#include <QFile>

LogSettingsFile::LogSettingsFile(const QString &programDirectory, const QByteArray &content)
    : m_path(programDirectory + QStringLiteral("/etc/ombrel/logsubsystem.yml"))
{
    // Creates any missing folders first, since opening the file would otherwise fail.
    QDir(programDirectory).mkpath(QStringLiteral("etc/ombrel"));
    QFile file(m_path);
    m_written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

LogSettingsFile::~LogSettingsFile()
{
    QFile::remove(m_path);
}
