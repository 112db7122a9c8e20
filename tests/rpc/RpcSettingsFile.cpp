/*
 * Keeps a settings file in place while the object lives. The constructor creates the folder and
 * writes the content, ending the program through qFatal if the open fails or the write comes up
 * short. The destructor deletes the file and then removes the etc/ombrel folders, but only if they
 * are empty.
 */
#include "RpcSettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

RpcSettingsFile::RpcSettingsFile(const QByteArray &content)
{
    QDir().mkpath(folder());
    QFile file(path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        qFatal("cannot write %s", qPrintable(path()));
    }
}

RpcSettingsFile::~RpcSettingsFile()
{
    QFile::remove(path());
    QDir(QCoreApplication::applicationDirPath()).rmpath(QStringLiteral("etc/ombrel"));
}

QString RpcSettingsFile::folder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/etc/ombrel");
}

QString RpcSettingsFile::path()
{
    return folder() + QStringLiteral("/rpcsubsystem.yml");
}
