/*
 * Sets up a throwaway sandbox for running a program. A temporary root holds program/ (the working
 * directory, settings under etc/ombrel, and the executable when copied) and home/ (HOME plus the
 * XDG data and config folders). The environment starts as a copy of the test's own, so the runtime
 * folder and other variables pass through, and setEnvironment changes take effect only at start().
 * start removes a stale token and launches with merged output, stop terminates and then kills, and
 * the destructor calls stop.
 */
#include "ProgramRunner.h"

#include "BridgeAccess.h"
#include "Wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

ProgramRunner::ProgramRunner(const QString &executable, Placement placement)
    : m_executable(executable)
    , m_environment(QProcessEnvironment::systemEnvironment())
{
    // mkpath creates the etc/ombrel folder that writeSettings writes into. Everything lives under
    // m_root's temporary directory.
    QDir(m_root.path()).mkpath(QStringLiteral("program/etc/ombrel"));
    QDir(m_root.path()).mkpath(QStringLiteral("home"));
    if (placement == Placement::Copy) {
        m_executable = directory() + QLatin1Char('/') + QFileInfo(executable).fileName();
        // In Copy placement the copy is what runs, so its directory is the sandbox's program
        // folder.
        QFile::copy(executable, m_executable);
    }
    m_environment.insert(QStringLiteral("HOME"), home());
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
    // Offscreen and software rendering let a GUI program start without a display or GPU.
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setWorkingDirectory(directory());
}

ProgramRunner::~ProgramRunner()
{
    stop();
}

QString ProgramRunner::home() const
{
    return m_root.path() + QStringLiteral("/home");
}

QString ProgramRunner::directory() const
{
    return m_root.path() + QStringLiteral("/program");
}

void ProgramRunner::writeSettings(const QString &fileName, const QByteArray &content) const
{
    QFile file(directory() + QStringLiteral("/etc/ombrel/") + fileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(content);
    }
}

void ProgramRunner::setEnvironment(const QString &name, const QString &value)
{
    m_environment.insert(name, value);
}

bool ProgramRunner::start()
{
    // A secret left by an earlier run that was killed must not be taken for this run's.
    QFile::remove(BridgeAccess::tokenFile(QFileInfo(m_executable).fileName()));
    m_process.setProcessEnvironment(m_environment);
    m_process.start(m_executable, QStringList());
    return m_process.waitForStarted(5000);
}

bool ProgramRunner::isListening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // Each probe waits at most 200 ms, and waitForListening retries until its own timeout.
    return socket.waitForConnected(200);
}

bool ProgramRunner::waitForListening(quint16 port, int timeoutMilliseconds) const
{
    return waitUntil([port] { return isListening(port); }, timeoutMilliseconds);
}

bool ProgramRunner::waitForExit(int timeoutMilliseconds)
{
    return waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMilliseconds);
}

void ProgramRunner::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        // kill follows only if the program has not ended within 3 seconds of terminate.
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString ProgramRunner::output()
{
    // readAll drains the channel, so output builds up in m_output. Each call returns everything
    // seen so far, not just the new bytes.
    m_output += QString::fromUtf8(m_process.readAll());
    return m_output;
}

QString ProgramRunner::logFiles() const
{
    QString text;
    // Only *.log files directly in that folder are read, in the iterator's order, which is not
    // sorted.
    QDirIterator files(home() + QStringLiteral("/.ombrel/log"), {QStringLiteral("*.log")}, QDir::Files);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(file.readAll());
        }
    }
    return text;
}
