#include "AnsweringAssessStockServer.h"
#include "PageClient.h"
#include "ProgramRunner.h"
#include "ProgramSetup.h"
#include "Wait.h"

#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int flood = 1000;
constexpr quint16 servicePort = 15454;
// What a desktop session usually allows a process.
constexpr rlim_t desktopFileLimit = 1024;

bool limitOpenFiles(qint64 pid, rlim_t limit)
{
    rlimit current{};
    if (prlimit(pid_t(pid), RLIMIT_NOFILE, nullptr, &current) != 0) {
        return false;
    }
    const rlimit lowered{std::min(limit, current.rlim_cur), current.rlim_max};
    return prlimit(pid_t(pid), RLIMIT_NOFILE, &lowered, nullptr) == 0;
}

// The test itself holds a thousand sockets and more.
void raiseOwnFileLimit()
{
    rlimit current{};
    getrlimit(RLIMIT_NOFILE, &current);
    current.rlim_cur = current.rlim_max;
    setrlimit(RLIMIT_NOFILE, &current);
}

int openFiles(qint64 pid)
{
    return QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::Files | QDir::System).size();
}

bool pageIsServed(const QString &executable)
{
    PageClient page(ProgramSetup::bridgeUrl(executable));
    return page.waitUntilReady(15000) && ProgramSetup::waitForAssessStockLink(page, 5000);
}

} // namespace

// A thousand connections on a service port, held open: the service port keeps its bound and
// the bridge still serves its page, during the flood and after it.
class ServicePortFloodTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { raiseOwnFileLimit(); }

    void bridgeServesItsPageThroughAFlood_data()
    {
        QTest::addColumn<bool>("handshake");
        QTest::newRow("WebSocket peers") << true;
        QTest::newRow("silent TCP peers") << false;
    }

    void bridgeServesItsPageThroughAFlood()
    {
        QFETCH(bool, handshake);
        const QString executable = ProgramSetup::brantle();
        AnsweringAssessStockServer server;
        QVERIFY(server.listen());
        ProgramRunner program(executable);
        ProgramSetup::prepare(program, "ws");
        QVERIFY(ProgramSetup::start(program, executable));
        QVERIFY(limitOpenFiles(program.process().processId(), desktopFileLimit));

        std::vector<std::unique_ptr<QAbstractSocket>> tcpPeers;
        std::vector<std::unique_ptr<QWebSocket>> webSocketPeers;
        const QUrl serviceUrl(QStringLiteral("ws://127.0.0.1:%1").arg(servicePort));
        for (int i = 0; i < flood; ++i) {
            if (handshake) {
                webSocketPeers.push_back(std::make_unique<QWebSocket>());
                webSocketPeers.back()->open(serviceUrl);
            } else {
                tcpPeers.push_back(std::make_unique<QTcpSocket>());
                tcpPeers.back()->connectToHost(QStringLiteral("127.0.0.1"), servicePort);
            }
        }
        // Every peer has its answer: accepted, refused or dropped. A peer whose connection found
        // the port's backlog full is answered only when the kernel sends it again, after 1, 2,
        // 4, 8, 16 and 32 s: five such misses in a row, seen once on a busy machine, take 31 s.
        QVERIFY(waitUntil(
            [&] {
                return std::none_of(
                           webSocketPeers.begin(), webSocketPeers.end(),
                           [](const auto &peer) { return peer->state() == QAbstractSocket::ConnectingState; }) &&
                       std::none_of(tcpPeers.begin(), tcpPeers.end(), [](const auto &peer) {
                           return peer->state() == QAbstractSocket::ConnectingState ||
                                  peer->state() == QAbstractSocket::HostLookupState;
                       });
            },
            70000));
        const auto open = std::count_if(webSocketPeers.begin(), webSocketPeers.end(), [](const auto &peer) {
            return peer->state() == QAbstractSocket::ConnectedState;
        });
        qInfo("%d peers, %d of them with an open WebSocket; the program holds %d open files", flood, int(open),
              openFiles(program.process().processId()));
        QVERIFY(open <= 64);

        QVERIFY2(pageIsServed(executable), qPrintable(program.output().right(3000)));
        webSocketPeers.clear();
        tcpPeers.clear();
        QVERIFY2(pageIsServed(executable), qPrintable(program.output().right(3000)));
        QCOMPARE(program.process().state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(ServicePortFloodTest)
#include "tst_serviceportflood.moc"
