#pragma once

#include <QProcess>

// A service's process that the kernel stops (SIGTERM) when the program that started it
// dies, so that a program that crashes or is killed leaves no service behind. It runs in a
// process group of its own, out of reach of the terminal's Ctrl-C.
class ServiceProcess : public QProcess {
    Q_OBJECT
public:
    using QProcess::QProcess;

protected:
    void setupChildProcess() override;
};
