/*
 * Manages etc/ombrel/ beside the test executable. The constructor empties and recreates it so each
 * test starts clean. The destructor removes the whole etc/ folder, including anything else placed
 * there.
 */
#include "SettingsDirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

SettingsDirectory::SettingsDirectory()
{
    QDir(path()).removeRecursively();
    QDir().mkpath(path());
}

SettingsDirectory::~SettingsDirectory()
{
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/etc")).removeRecursively();
}

QString SettingsDirectory::path() const
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/etc/ombrel/");
}

void SettingsDirectory::write(const QString &fileName, const QByteArray &content) const
{
    QFile file(path() + fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(content);
    }
}

void SettingsDirectory::remove(const QString &fileName) const
{
    QFile::remove(path() + fileName);
}
