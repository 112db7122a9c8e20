#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Runs the event loop until an awaited signal fires, with a watchdog so that a lost answer
// stalls one iteration instead of the whole run. Built once per benchmark, so the loop,
// the timer and the connection cost nothing inside the timed iterations.
class ReplyWaiter {
public:
    ReplyWaiter();

    template <typename Sender, typename Signal> void listenTo(Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_loop, [this] {
            m_answered = true;
            m_loop.quit();
        });
    }

    // True when the signal fired within the timeout.
    bool wait(int timeout = 1000);

private:
    QEventLoop m_loop;
    QTimer m_watchdog;
    bool m_answered = false;
};
