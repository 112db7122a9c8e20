/*
 * Counts the ready top rows of a picture under a mutex; open and close wake every waiter, which
 * rechecks its condition under the lock.
 */
#include "RowGate.h"

#include <algorithm>

void RowGate::open(int rows)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_rows = std::max(m_rows, rows);
    }
    m_changed.notify_all();
}

void RowGate::close()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

bool RowGate::waitFor(int rows) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_rows >= rows || m_closed; });
    return m_rows >= rows;
}
