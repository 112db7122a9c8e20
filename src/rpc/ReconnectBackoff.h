#pragma once

// How long to wait before the next connection attempt. The first attempt after a reset goes
// at once, so a dropped connection comes back without delay; each further failure doubles
// the wait from 100 ms up to 2 s, so an absent server costs almost nothing.
class ReconnectBackoff {
public:
    // The delay in milliseconds for the next attempt; each call counts one failed attempt.
    int nextDelay();
    // A connection was established: the next attempt goes at once again.
    void reset();

private:
    static constexpr int firstDelay = 100;
    static constexpr int longestDelay = 2000;

    int m_delay = 0;
};
