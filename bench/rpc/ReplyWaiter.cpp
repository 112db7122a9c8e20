#include "ReplyWaiter.h"

ReplyWaiter::ReplyWaiter()
{
    m_watchdog.setSingleShot(true);
    QObject::connect(&m_watchdog, &QTimer::timeout, &m_loop, &QEventLoop::quit);
}

bool ReplyWaiter::wait(int timeout)
{
    // Reset first so an earlier answer cannot count for this wait; the listened signal or the
    // watchdog ends the loop.
    m_answered = false;
    m_watchdog.start(timeout);
    m_loop.exec();
    m_watchdog.stop();
    return m_answered;
}
