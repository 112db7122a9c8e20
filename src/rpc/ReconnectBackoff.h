#pragma once

#include <QElapsedTimer>

// How long to wait before the next connection attempt. The first attempt after a reset goes
// at once, so a dropped connection comes back without delay; each further failure doubles
// the wait from 100 ms up to 2 s, so an absent server costs almost nothing.
//
// A connection only resets the schedule once it has held for the longest wait: a server that
// accepts every connection and drops it at once is retried like one that refuses, instead of
// hundreds of times a second.
class ReconnectBackoff {
public:
    // The delay in milliseconds for the next attempt; each call counts one failed attempt or
    // one lost connection.
    int nextDelay();
    // The next attempt goes at once again.
    void reset();
    // A connection was established; see above for when it counts.
    void connectionEstablished();

private:
    static constexpr int firstDelay = 100;
    static constexpr int longestDelay = 2000;

    int m_delay = 0;
    // Running while a connection is established.
    QElapsedTimer m_connection;
};
