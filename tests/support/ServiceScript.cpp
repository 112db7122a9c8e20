/*
 * Writes shell scripts that record each of their runs, then reads those records back. This shows
 * whether a script ran, with which arguments, and whether its first process is still alive.
 */
#include "ServiceScript.h"

#include <QFile>

#include <csignal>

bool ServiceScript::write(const QString &path, const QByteArray &body)
{
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    // $$ is the shell's process id and $* its arguments. $0 is the script's path, so each record
    // lands beside the script in <path>.runs.
    script.write("#!/bin/sh\necho \"$$ $*\" >> \"$0.runs\"\n" + body + '\n');
    script.close();
    return script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
}

QStringList ServiceScript::runs(const QString &path)
{
    QFile file(path + QStringLiteral(".runs"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

qint64 ServiceScript::firstProcessId(const QString &path)
{
    const QStringList lines = runs(path);
    // The id is the text before the first space of the first line. Text that does not parse as a
    // number also gives 0.
    return lines.isEmpty() ? 0 : lines.first().section(QLatin1Char(' '), 0, 0).toLongLong();
}

bool ServiceScript::isAlive(qint64 processId)
{
    // Signal 0 only checks that the id exists and can be signalled, and it succeeds for a zombie
    // too, hence the stat check.
    if (processId <= 0 || ::kill(static_cast<pid_t>(processId), 0) != 0) {
        return false;
    }
    // An orphan that has ended stays a zombie until whoever adopted it reaps it.
    QFile status(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray fields = status.readAll();
    // The state letter follows the ") " after the command name. The name may itself hold spaces or
    // parentheses, hence lastIndexOf.
    return fields.mid(fields.lastIndexOf(')') + 2, 1) != "Z";
}
