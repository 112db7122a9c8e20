#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A stand-in for a bundled service: a shell script, made executable. Every run first appends
// one line, "<process id> <arguments>", to the file "<path>.runs".
class ServiceScript {
public:
    ServiceScript() = delete;

    static bool write(const QString &path, const QByteArray &body);
    static QStringList runs(const QString &path);
    // The process id of the first run; 0 before it.
    static qint64 firstProcessId(const QString &path);
    // False for a process that has ended, reaped or not.
    static bool isAlive(qint64 processId);
};
