#pragma once

#include <QElapsedTimer>
#include <QTest>

// Runs the event loop until condition holds or the time is up; true when it held.
template <typename Condition> bool waitUntil(Condition condition, int timeoutMilliseconds = 10000)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.hasExpired(timeoutMilliseconds)) {
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}
