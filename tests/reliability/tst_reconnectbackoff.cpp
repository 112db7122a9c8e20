#include "ReconnectBackoff.h"

#include <QtTest>

// A server that accepts every connection and drops it at once must be retried on the same
// widening schedule as one that refuses; only a connection that held starts it over.
class ReconnectBackoffHoldTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectionsDroppedAtOnceKeepWidening()
    {
        ReconnectBackoff backoff;
        QList<int> delays;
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
        QTest::newRow("dropped at once") << 0 << 400;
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
        QTest::qWait(heldMilliseconds);
        QCOMPARE(backoff.nextDelay(), expectedDelay);
    }
};

QTEST_GUILESS_MAIN(ReconnectBackoffHoldTest)
#include "tst_reconnectbackoff.moc"
