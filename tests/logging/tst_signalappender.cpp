/*
 * Checks SignalAppender as seen through CapturedLog: each log4cxx event is formatted by the
 * appender's layout and arrives as one captured line on the receiver's thread. A removed layout
 * means nothing arrives. The last test checks that log4cxx's class registration still recognises
 * the appender through a plain AppenderPtr.
 */
#include "CapturedLog.h"
#include "LogLineNotifier.h"
#include "SignalAppender.h"

#include <QThread>
#include <QtTest>

#include <log4cxx/logger.h>

#include <memory>

class TestSignalAppender : public QObject {
    Q_OBJECT

private slots:
    void emitsEachEventFormattedByItsLayout();
    void linesFromAnotherThreadArriveOnTheReceiversThread();
    void withoutLayoutNothingIsEmitted();
    void isFoundAgainThroughTheAppenderInterface();
};

void TestSignalAppender::emitsEachEventFormattedByItsLayout()
{
    // The pattern ends in %n, so each captured line keeps its trailing newline. The second message
    // checks that non-ASCII text comes through unchanged.
    CapturedLog log("%c|%p|%m%n");
    const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("Probe");

    logger->info("first");
    logger->error("zweite Größe");

    QCOMPARE(log.lines(),
             (QStringList{QStringLiteral("Probe|INFO|first\n"), QStringLiteral("Probe|ERROR|zweite Größe\n")}));
}

void TestSignalAppender::linesFromAnotherThreadArriveOnTheReceiversThread()
{
    CapturedLog log("%m");
    QThread *receivingThread = nullptr;
    // The connection is made to an object in the test's thread, so a line logged elsewhere should
    // be delivered there.
    connect(log.appender().notifier(), &LogLineNotifier::appended, this,
            [&receivingThread] { receivingThread = QThread::currentThread(); });

    std::unique_ptr<QThread> worker(
        QThread::create([] { log4cxx::Logger::getLogger("Worker")->info("from a worker"); }));
    worker->start();
    QVERIFY(worker->wait(5000));

    // QTRY_COMPARE keeps the event loop running until the line logged on the worker has arrived,
    // up to Qt Test's timeout.
    QTRY_COMPARE(log.lines(), QStringList{QStringLiteral("from a worker")});
    QCOMPARE(receivingThread, QThread::currentThread());
}

void TestSignalAppender::withoutLayoutNothingIsEmitted()
{
    CapturedLog log("%m");
    // With no layout the event is expected to be dropped rather than emitted unformatted.
    log.appender().setLayout(nullptr);

    log4cxx::Logger::getLogger("Probe")->info("lost");

    QVERIFY(log.lines().isEmpty());
}

void TestSignalAppender::isFoundAgainThroughTheAppenderInterface()
{
    const log4cxx::AppenderPtr appender = std::make_shared<log4cxx::SignalAppender>();

    QVERIFY(log4cxx::cast<log4cxx::SignalAppender>(appender));
    QVERIFY(appender->instanceof (log4cxx::SignalAppender::getStaticClass()));
    QVERIFY(appender->requiresLayout());
}

QTEST_GUILESS_MAIN(TestSignalAppender)
#include "tst_signalappender.moc"
