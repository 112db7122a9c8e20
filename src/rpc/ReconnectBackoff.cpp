#include "ReconnectBackoff.h"

#include <algorithm>

int ReconnectBackoff::nextDelay()
{
    const int delay = m_delay;
    m_delay = delay == 0 ? firstDelay : std::min(delay * 2, longestDelay);
    return delay;
}

void ReconnectBackoff::reset()
{
    m_delay = 0;
}
