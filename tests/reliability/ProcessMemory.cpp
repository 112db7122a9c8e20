/*
 * Reads one line of the process's /proc status file and returns its number, or 0 when the file
 * cannot be opened or the line is missing.
 */
#include "ProcessMemory.h"

#include <QFile>

ProcessMemory::ProcessMemory(qint64 pid)
    : m_pid(pid)
{
}

qint64 ProcessMemory::residentKiB() const
{
    return field("VmRSS:");
}

qint64 ProcessMemory::peakResidentKiB() const
{
    return field("VmHWM:");
}

qint64 ProcessMemory::field(const char *name) const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Drops the name and the blanks after it and keeps the first word, so "VmRSS:   12345 kB"
        // gives 12345.
        if (line.startsWith(name)) {
            // "VmRSS:	   12345 kB"
            return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return 0;
}
