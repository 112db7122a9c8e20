#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Runs one of the real programs from a private copy of its directory, with a temporary
// HOME, headless. Settings files go into the copy's etc/ombrel/ folder. The program shares the
// test's runtime folder, where it leaves its bridge's secret for the test to read.
//
// An installed program runs in place instead, so that it finds what was installed beside it;
// its working directory is the temporary one, and it reads the settings installed with it.
class ProgramRunner {
public:
    enum class Placement { Copy, InPlace };

    // executable: the built (or installed) program's path.
    explicit ProgramRunner(const QString &executable, Placement placement = Placement::Copy);
    ~ProgramRunner();
    ProgramRunner(const ProgramRunner &) = delete;
    ProgramRunner &operator=(const ProgramRunner &) = delete;

    void writeSettings(const QString &fileName, const QByteArray &content) const;
    void setEnvironment(const QString &name, const QString &value);
    bool start();
    // True once something accepts TCP connections on 127.0.0.1:port.
    static bool isListening(quint16 port);
    bool waitForListening(quint16 port, int timeoutMilliseconds = 10000) const;
    bool waitForExit(int timeoutMilliseconds);
    void stop();

    QProcess &process() { return m_process; }
    QString home() const;
    // The copy's directory, and the working directory in either placement.
    QString directory() const;
    QString output();
    // All log files the program wrote under its HOME, concatenated.
    QString logFiles() const;

private:
    QTemporaryDir m_root;
    QString m_executable;
    QProcess m_process;
    QString m_output;
    QProcessEnvironment m_environment;
};
