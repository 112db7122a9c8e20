/*
 * Exercises PendingRequests with a timeout either long enough never to fire or short enough to
 * wait for. answer() returns whether it ended a request and count() reports how many remain. The
 * unanswered signal carries the kind of each request that expires or is abandoned, so the spy
 * records the order of those endings. The last test reads the timeout from
 * OMBREL_ANSWER_TIMEOUT_MS.
 */
#include "PendingRequests.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Long enough that nothing expires while a test runs, however busy the machine.
constexpr int longTimeout = 600000;
// Short enough that a test may wait for it.
constexpr int shortTimeout = 50;

const QString assess = QStringLiteral("StockAssessResponse");
const QString sellOut = QStringLiteral("CalculateSellOutPriceResponse");
const QString randomCode = QStringLiteral("RandomStockCodeResponse");

// Collects the kind carried as the first argument of each unanswered emission, in emission order.
QStringList unansweredKinds(const QSignalSpy &spy)
{
    QStringList kinds;
    for (const QList<QVariant> &report : spy) {
        kinds.append(report.constFirst().toString());
    }
    return kinds;
}

} // namespace

// The bookkeeping of requests that wait for their answers: an answer ends the oldest request
// of its kind, a request without one ends unanswered after the time-out or when the link is
// gone, and an answer that finds no request ends nothing.
class PendingRequestsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Two assessments and one sell-out: two assessment answers succeed, a third finds none, and
    // the sell-out remains, so count() is 1.
    void anAnswerEndsTheOldestRequestOfItsKind()
    {
        PendingRequests pending(longTimeout);
        QSignalSpy unanswered(&pending, &PendingRequests::unanswered);
        pending.add(assess);
        pending.add(sellOut);
        pending.add(assess);

        QVERIFY(pending.answer(assess));
        QCOMPARE(pending.count(), 2);
        QVERIFY(pending.answer(assess));
        QVERIFY(!pending.answer(assess));
        QCOMPARE(pending.count(), 1);
        QCOMPARE(unanswered.size(), 0);
    }

    void anAnswerThatFindsNoRequestEndsNothing_data()
    {
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QString>("answer");
        QTest::newRow("nothing sent") << QStringList() << assess;
        QTest::newRow("another kind sent") << QStringList{sellOut, randomCode} << assess;
    }

    void anAnswerThatFindsNoRequestEndsNothing()
    {
        QFETCH(QStringList, sent);
        QFETCH(QString, answer);
        PendingRequests pending(longTimeout);
        for (const QString &kind : sent) {
            pending.add(kind);
        }

        QVERIFY(!pending.answer(answer));
        QCOMPARE(pending.count(), sent.size());
    }

    // With a 50 ms timeout, the answer ends the first sell-out and the other three expire in the
    // order sent. The late answer returns false, and waiting twice the timeout shows each request
    // expires only once.
    void requestsWithoutAnswerEndUnansweredInTheOrderSent()
    {
        PendingRequests pending(shortTimeout);
        QSignalSpy unanswered(&pending, &PendingRequests::unanswered);
        pending.add(sellOut);
        pending.add(assess);
        pending.add(sellOut);
        pending.add(randomCode);
        QVERIFY(pending.answer(sellOut));

        QTRY_COMPARE(unanswered.size(), 3);
        QCOMPARE(unansweredKinds(unanswered), (QStringList{assess, sellOut, randomCode}));
        QCOMPARE(pending.count(), 0);
        // The answer that comes too late finds nothing to end.
        QVERIFY(!pending.answer(assess));
        QTest::qWait(2 * shortTimeout);
        QCOMPARE(unanswered.size(), 3);
    }

    // A request added after an earlier one expired gets its own timeout; count() of 1 shows the
    // expired request is no longer held.
    void requestsSentAfterAnExpiryAreWaitedForAgain()
    {
        PendingRequests pending(shortTimeout);
        QSignalSpy unanswered(&pending, &PendingRequests::unanswered);
        pending.add(assess);
        QTRY_COMPARE(unanswered.size(), 1);

        pending.add(randomCode);
        QCOMPARE(pending.count(), 1);
        QTRY_COMPARE(unanswered.size(), 2);
        QCOMPARE(unansweredKinds(unanswered), (QStringList{assess, randomCode}));
    }

    // abandonAll emits synchronously, so the spy is read without waiting; a second call with
    // nothing pending emits nothing more.
    void abandoningEndsEveryRequestAtOnceOldestFirst()
    {
        PendingRequests pending(longTimeout);
        QSignalSpy unanswered(&pending, &PendingRequests::unanswered);
        pending.add(sellOut);
        pending.add(assess);
        pending.add(sellOut);

        pending.abandonAll();

        QCOMPARE(unansweredKinds(unanswered), (QStringList{sellOut, assess, sellOut}));
        QCOMPARE(pending.count(), 0);
        QVERIFY(!pending.answer(sellOut));
        pending.abandonAll();
        QCOMPARE(unanswered.size(), 3);
    }

    void answerTimeoutFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("timeout");
        // Unset, zero, negative and non-numeric values fall back to 5000 ms, while a plain
        // positive number such as 1500 is taken as milliseconds.
        QTest::newRow("not set") << QByteArray() << 5000;
        QTest::newRow("milliseconds") << QByteArray("1500") << 1500;
        QTest::newRow("zero") << QByteArray("0") << 5000;
        QTest::newRow("negative") << QByteArray("-20") << 5000;
        QTest::newRow("not a number") << QByteArray("5s") << 5000;
    }

    void answerTimeoutFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, timeout);
        if (value.isNull()) {
            qunsetenv("OMBREL_ANSWER_TIMEOUT_MS");
        } else {
            qputenv("OMBREL_ANSWER_TIMEOUT_MS", value);
        }
        const int configured = PendingRequests::configuredAnswerTimeout();
        // The variable is cleared before comparing, so a failing QCOMPARE, which returns at once,
        // cannot leave it set for later tests.
        qunsetenv("OMBREL_ANSWER_TIMEOUT_MS");
        QCOMPARE(configured, timeout);
    }
};

QTEST_GUILESS_MAIN(PendingRequestsTest)
#include "tst_pendingrequests.moc"
