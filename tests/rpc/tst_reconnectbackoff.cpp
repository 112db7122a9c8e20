/*
 * Checks the reconnect delay schedule by calling nextDelay repeatedly and comparing the delays it
 * returns. The tests expect the first attempt at once, then 100 ms doubling up to a cap of 2000
 * ms. They also check that reset starts the schedule over, and that connectionEstablished starts
 * it over only when the connection lasted before the next delay was asked for.
 */
#include "ReconnectBackoff.h"

#include <QtTest>

class ReconnectBackoffTest : public QObject {
    Q_OBJECT
private slots:
    void delays_data();
    void delays();

    // A server that accepts every connection and drops it at once must be retried on the same
    // widening schedule as one that refuses; only a connection that held starts it over.
    void connectionsDroppedAtOnceKeepWidening()
    {
        ReconnectBackoff backoff;
        QList<int> delays;
        // Calling connectionEstablished just before each nextDelay models a connection that drops
        // at once, so the expected list is the same as with no connection at all.
        for (int attempt = 0; attempt < 8; ++attempt) {
            backoff.connectionEstablished();
            delays.append(backoff.nextDelay());
        }
        QCOMPARE(delays, (QList<int>{0, 100, 200, 400, 800, 1600, 2000, 2000}));
    }

    void onlyAConnectionThatHeldStartsOver_data()
    {
        QTest::addColumn<int>("heldMilliseconds");
        QTest::addColumn<int>("expectedDelay");
        // Three failures use the delays 0, 100 and 200, so a connection that did not hold gets the
        // fourth delay, 400.
        QTest::newRow("dropped at once") << 0 << 400;
        // A connection held for 2050 ms, longer than the 2000 ms cap, counts as having held, so
        // the next attempt is again immediate.
        QTest::newRow("held for the longest wait") << 2050 << 0;
    }

    void onlyAConnectionThatHeldStartsOver()
    {
        QFETCH(int, heldMilliseconds);
        QFETCH(int, expectedDelay);
        ReconnectBackoff backoff;
        for (int failure = 0; failure < 3; ++failure) {
            backoff.nextDelay();
        }
        backoff.connectionEstablished();
        // How much time passes between connectionEstablished and the next nextDelay decides
        // whether the schedule starts over.
        QTest::qWait(heldMilliseconds);
        QCOMPARE(backoff.nextDelay(), expectedDelay);
    }
};

void ReconnectBackoffTest::delays_data()
{
    QTest::addColumn<int>("failuresBeforeReset");
    QTest::addColumn<QList<int>>("expected");

    const QList<int> fromScratch{0, 100, 200, 400, 800, 1600, 2000, 2000, 2000};
    QTest::newRow("first attempt at once, then doubling up to 2 s") << 0 << fromScratch;
    // Seven failures climb through 0 to 1600 and reach the cap at 2000, so after reset the
    // schedule must match a fresh one exactly.
    QTest::newRow("a connection starts the schedule over") << 7 << fromScratch;
}

void ReconnectBackoffTest::delays()
{
    QFETCH(int, failuresBeforeReset);
    QFETCH(QList<int>, expected);
    ReconnectBackoff backoff;
    for (int failure = 0; failure < failuresBeforeReset; ++failure) {
        backoff.nextDelay();
    }
    // The first row calls reset nowhere, so it checks the schedule of a newly made object.
    if (failuresBeforeReset > 0) {
        backoff.reset();
    }

    QList<int> delays;
    for (int attempt = 0; attempt < expected.size(); ++attempt) {
        delays.append(backoff.nextDelay());
    }

    QCOMPARE(delays, expected);
}

QTEST_GUILESS_MAIN(ReconnectBackoffTest)
#include "tst_reconnectbackoff.moc"
