#pragma once

#include <QObject>

#include <csignal>

// Turns Ctrl-C (SIGINT), SIGTERM and a closed terminal (SIGHUP) into stopRequested() on the
// event loop, so that ombrel-mask can stop cleanly instead of dying mid-write. Each signal is
// caught once: a second one of the same kind ends the program at once, as the user asks. A
// signal that was ignored when the program started (nohup, a background job) stays ignored.
// One object at a time; the signals get their former handling back when it goes.
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

    // The first signal caught, 0 while none was.
    int received() const { return m_received; }

    // Ends the program by the signal received, with its default handling, so that the shell
    // that started it knows it was interrupted (status 130 after Ctrl-C).
    [[noreturn]] void endByReceivedSignal() const;

Q_SIGNALS:
    void stopRequested();

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    int m_received = 0;
    struct sigaction m_former[3] = {};
};
