#pragma once

#include <condition_variable>
#include <mutex>

// The rows of a picture that is being filled in from the top: how many are there, and a wait
// until enough are. Safe to use from several threads.
class RowGate {
public:
    // The first `rows` rows are there; a smaller count than before changes nothing.
    void open(int rows);
    // No further rows will come.
    void close();
    // Waits until `rows` rows are there; false when the gate was closed before they came.
    bool waitFor(int rows) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    int m_rows = 0;
    bool m_closed = false;
};
