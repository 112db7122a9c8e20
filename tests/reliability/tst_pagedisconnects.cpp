/*
 * Each test starts from init's fresh answering server, brantle program and a staying page linked
 * to that server, and cleanup tears them down page first, then program, then server. The tests
 * make other pages or raw TCP peers vanish mid-call, mid-handshake or mid-frame.
 * verifyStillServing then checks that the process runs, that a newcomer's call is answered and
 * that the staying page hears that answer too. answerTags turns the events a page heard into tags
 * through AnsweringAssessStockServer::eventTag, so they can be compared with the server's own list
 * of answers.
 */
#include "AnsweringAssessStockServer.h"
#include "PageClient.h"
#include "ProgramRunner.h"
#include "ProgramSetup.h"
#include "RawWebSocketPeer.h"
#include "Wait.h"

#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace {

// A text frame that announces 1000 bytes, cut after the first 10 of them.
QByteArray cutFrame()
{
    return RawWebSocketPeer::frame(RawWebSocketPeer::Text, QByteArray(1000, 'x')).left(18);
}

// Events for which eventTag returns an empty string are dropped, leaving only answers, in the
// order the page heard them.
QStringList answerTags(const PageClient &page)
{
    QStringList tags;
    for (const PageClient::Event &event : page.events()) {
        const QString tag = AnsweringAssessStockServer::eventTag(event.first, event.second);
        if (!tag.isEmpty()) {
            tags << tag;
        }
    }
    return tags;
}

} // namespace

// Pages that go away at awkward moments: while their calls are still being answered, halfway
// through the handshake or a frame, or many of them while others are busy. The program goes
// on serving the pages that stay and every page that comes.
class PageDisconnectsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<AnsweringAssessStockServer>();
        QVERIFY(m_server->listen());
        m_program = std::make_unique<ProgramRunner>(ProgramSetup::brantle());
        ProgramSetup::prepare(*m_program, "ws");
        QVERIFY(ProgramSetup::start(*m_program, ProgramSetup::brantle()));
        m_stayingPage = std::make_unique<PageClient>(ProgramSetup::bridgeUrl(ProgramSetup::brantle()));
        QVERIFY(m_stayingPage->waitUntilReady());
        QVERIFY(ProgramSetup::waitForAssessStockLink(*m_stayingPage));
    }

    void cleanup()
    {
        // Resets run in the reverse order of creation in init.
        m_stayingPage.reset();
        m_program.reset();
        m_server.reset();
    }

    void pageLeavingMidCallLeavesTheAnswersToTheOthers()
    {
        // Answers are held so that the leaving page is gone before any of its three answers is
        // sent.
        m_server->holdAnswers();
        const int requestsBefore = m_server->requestCount();
        auto leaving = std::make_unique<PageClient>(ProgramSetup::bridgeUrl(ProgramSetup::brantle()));
        QVERIFY(leaving->waitUntilReady());
        leaving->call(QStringLiteral("calculateSellOutPrice"), {QStringLiteral("5:1")});
        leaving->call(QStringLiteral("calculateFixEffect"), {5, 3.1, 2, 2.9, 3.2, 10000});
        leaving->call(QStringLiteral("assessOneStock"), {QStringLiteral("5:3"), 100000, 1000});
        // Waiting for all three requests at the server makes sure the page leaves only after every
        // call has gone out.
        QVERIFY(waitUntil([&] { return m_server->requestCount() == requestsBefore + 3; }));
        leaving.reset();
        QTest::qWait(200);

        m_server->releaseAnswers();
        // Matches tags whose second word is 5, the page number that all three calls carried, such
        // as "sell 5 1".
        const QRegularExpression leavingPagesAnswers(QStringLiteral("^\\w+ 5 "));
        QVERIFY(waitUntil([&] { return answerTags(*m_stayingPage).filter(leavingPagesAnswers).size() == 3; }));
        // The staying page hears answers to calls it never made, in the order the server released
        // them.
        QCOMPARE(answerTags(*m_stayingPage).filter(leavingPagesAnswers),
                 (QStringList{"sell 5 1", "fix 5 2", "assess 5 3"}));
        verifyStillServing();
    }

    void peerCutOffMidwayIsForgotten_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("abort");
        // The first row cuts the handshake request after 40 bytes; the other two send the full
        // handshake and then the cut frame, differing only in an abort versus an orderly close.
        const QByteArray handshake = RawWebSocketPeer::handshakeRequest();
        QTest::newRow("half a handshake, aborted") << handshake.left(40) << true;
        QTest::newRow("half a frame, aborted") << handshake + cutFrame() << true;
        QTest::newRow("half a frame, closed") << handshake + cutFrame() << false;
    }

    void peerCutOffMidwayIsForgotten()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, abort);
        QTcpSocket peer;
        peer.connectToHost(QStringLiteral("127.0.0.1"), ProgramSetup::bridgePort(ProgramSetup::brantle()));
        QVERIFY(peer.waitForConnected(5000));
        peer.write(sent);
        QVERIFY(peer.waitForBytesWritten(5000));
        // The pause lets the program read the partial data before the connection ends.
        QTest::qWait(200);
        if (abort) {
            peer.abort();
        } else {
            peer.disconnectFromHost();
        }
        QTest::qWait(200);
        verifyStillServing();
    }

    void pagesComingAndGoingWhileAnswersFlow()
    {
        const int firstAnswer = m_server->answers().size();
        const int answersHeardBefore = answerTags(*m_stayingPage).size();
        // 30 visitors each send 10 calls, 300 in all, and each visitor closes at the end of its
        // round.
        for (int round = 0; round < 30; ++round) {
            PageClient visitor(ProgramSetup::bridgeUrl(ProgramSetup::brantle()));
            QVERIFY(visitor.waitUntilReady());
            for (int call = 0; call < 10; ++call) {
                visitor.call(QStringLiteral("calculateSellOutPrice"), {QStringLiteral("%1:%2").arg(round).arg(call)});
            }
            // Leaves without waiting for a single answer.
        }
        QVERIFY(waitUntil([&] { return m_server->answers().size() - firstAnswer == 300; }));
        QVERIFY(waitUntil([&] { return answerTags(*m_stayingPage).size() - answersHeardBefore == 300; }));
        // Compares everything the staying page heard since the start with everything the server
        // answered since the start, so the order must match exactly.
        QCOMPARE(answerTags(*m_stayingPage).mid(answersHeardBefore), m_server->answers().mid(firstAnswer));
        verifyStillServing();
    }

private:
    void verifyStillServing()
    {
        QCOMPARE(m_program->process().state(), QProcess::Running);
        // Counting before the newcomer calls means the last tag checked must be the answer to the
        // newcomer's "9:9".
        const int heard = answerTags(*m_stayingPage).size();
        PageClient newcomer(ProgramSetup::bridgeUrl(ProgramSetup::brantle()));
        QVERIFY(newcomer.waitUntilReady());
        newcomer.call(QStringLiteral("calculateSellOutPrice"), {QStringLiteral("9:9")});
        QVERIFY(newcomer.waitForEvent(QStringLiteral("calculateSellOutPriceResponseEvent")));
        QVERIFY(waitUntil([&] { return answerTags(*m_stayingPage).size() > heard; }));
        QCOMPARE(answerTags(*m_stayingPage).last(), QStringLiteral("sell 9 9"));
    }

    std::unique_ptr<AnsweringAssessStockServer> m_server;
    std::unique_ptr<ProgramRunner> m_program;
    std::unique_ptr<PageClient> m_stayingPage;
};

QTEST_GUILESS_MAIN(PageDisconnectsTest)
#include "tst_pagedisconnects.moc"
