/*
 * Runs a HoarLogic controller built from the Quillet profile inside the test process and talks to
 * it through a PageClient on the bridge at port 1926. Each test gets a fresh pair: init builds the
 * controller, waits for its webSocketServerReady signal and only then connects the page, and
 * cleanup drops the page before the controller. The tests cover the ports it opens, which quit
 * requests it honours and how long an honoured one takes, clipboard writes from the page,
 * application-state events and a page that reconnects.
 */
#include "HoarLogic.h"
#include "PageClient.h"
#include "ProgramProfile.h"
#include "ProgramRunner.h"
#include "Wait.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
const QUrl bridgeUrl(QStringLiteral("ws://127.0.0.1:1926"));
}

// The controller in this process, with Quillet's routes, driven by a page client.
class HoarLogicTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_logic = std::make_unique<HoarLogic>(ProgramProfile::quillet());
        // The wait returns as soon as the server reports ready, so the page below only connects to
        // a bridge that is already listening.
        QSignalSpy ready(m_logic.get(), &HoarLogic::webSocketServerReady);
        QVERIFY(ready.wait(5000));
        m_page = std::make_unique<PageClient>(bridgeUrl);
        QVERIFY(m_page->waitUntilReady());
    }

    void cleanup()
    {
        // The page goes first, while the bridge it is connected to still exists.
        m_page.reset();
        m_logic.reset();
    }

    void bridgeAndServicePortsListen()
    {
        QVERIFY(ProgramRunner::isListening(1926));
        QVERIFY(ProgramRunner::isListening(15454));
        QVERIFY(ProgramRunner::isListening(11375));
    }

    void quitStampedAtStartIsIgnored()
    {
        QMetaObject::invokeMethod(m_logic.get(), "quit", Q_ARG(qint64, m_logic->startTimeStamp()));
        QMetaObject::invokeMethod(m_logic.get(), "quit", Q_ARG(qint64, m_logic->startTimeStamp() - 1000));
        // An honoured quit closes the bridge at once, as the next test checks, so 700 ms is ample
        // time for a wrongly honoured quit to show.
        QTest::qWait(700);
        QVERIFY(ProgramRunner::isListening(1926));
    }

    void laterQuitClosesTheBridgeAndEndsTheLoop()
    {
        // A guard, so a broken quit cannot hang the test.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
        QElapsedTimer elapsed;
        // This runs inside the event loop that exec starts below, because quit ends that loop; one
        // millisecond past the start stamp is enough for the quit to be honoured.
        QTimer::singleShot(0, this, [&] {
            elapsed.start();
            QMetaObject::invokeMethod(m_logic.get(), "quit", Q_ARG(qint64, m_logic->startTimeStamp() + 1));
            QVERIFY(!ProgramRunner::isListening(1926));
        });
        // 0 comes from the quit, while the guard would give 1.
        QCOMPARE(QCoreApplication::exec(), 0);
        // The bridge closes at once, but the loop ends only after a delay of between 450 ms and 2
        // s from the call.
        QVERIFY(elapsed.elapsed() >= 450);
        QVERIFY(elapsed.elapsed() < 2000);
    }

    void pageWritesTheClipboard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("stock code") << "603183";
        QTest::newRow("empty") << "";
        QTest::newRow("unicode and lines") << "股票 603183\nline two";
    }

    void pageWritesTheClipboard()
    {
        QFETCH(QString, text);
        // A known value goes in first, so the wait cannot pass on what the clipboard held before;
        // this matters most for the empty row.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        m_page->call("writeClipboard", {text});
        QVERIFY(waitUntil([&] { return QGuiApplication::clipboard()->text() == text; }));
    }

    void applicationStateChangesReachThePage()
    {
        m_logic->reportApplicationState(Qt::ApplicationInactive);
        m_logic->reportApplicationState(Qt::ApplicationActive);
        QVERIFY(m_page->waitForEvent("applicationStateChangedEvent", 2));
        const auto events = m_page->events("applicationStateChangedEvent");
        // The events arrive in call order and carry Qt's enum values: ApplicationInactive is 2 and
        // ApplicationActive is 4.
        QCOMPARE(events.at(0).second.value(0).toInt(), 2);
        QCOMPARE(events.at(1).second.value(0).toInt(), 4);
    }

    void reconnectingPageSeesCoreAgain()
    {
        // The first page disconnects before the second connects, so the bridge must accept a new
        // page after losing one.
        m_page.reset();
        PageClient again(bridgeUrl);
        QVERIFY(again.waitUntilReady());
        QVERIFY(again.methodNames().contains("calculateMd5"));
    }

private:
    std::unique_ptr<HoarLogic> m_logic;
    std::unique_ptr<PageClient> m_page;
};

QTEST_MAIN(HoarLogicTest)
#include "tst_hoarlogic.moc"
