/*
 * Successive calls give 0, 100, 200, 400, 800, 1600, 2000, 2000 ms; a connection that lasted at
 * least 2000 ms before a call restarts the sequence at 0.
 */
#include "ReconnectBackoff.h"

#include <algorithm>

int ReconnectBackoff::nextDelay()
{
    if (m_connection.isValid() && m_connection.elapsed() >= longestDelay) {
        reset();
    }
    m_connection.invalidate();
    const int delay = m_delay;
    m_delay = delay == 0 ? firstDelay : std::min(delay * 2, longestDelay);
    return delay;
}

void ReconnectBackoff::reset()
{
    m_delay = 0;
}

void ReconnectBackoff::connectionEstablished()
{
    m_connection.start();
}
