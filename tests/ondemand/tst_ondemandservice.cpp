/*
 * Tests how OnDemandService decides whether a host is this machine, where it finds its bundled
 * executable, and when it starts, waits for, fails and stops a local service. Before each test,
 * init creates a new temporary folder, a script path inside it and a port that is free at that
 * moment. The request helper registers this test object's callbacks through whenAnswering; they
 * count proceeding requests and collect failure reasons in m_outcome. ServiceScript writes the
 * scripts and reports their runs and process ids, so tests can check how often a script started,
 * with which arguments, and whether its process still lives.
 */
#include "OnDemandService.h"
#include "ServiceScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <memory>

namespace {

// A port that nothing listens on right now.
quint16 freePort()
{
    // Port 0 lets the system choose an unused port; the server is destroyed on return, which
    // closes it and leaves the port free for the test.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// What the requests that went through a service came to.
struct Outcome {
    // Counts requests whose success callback ran; failures holds each failure reason in the order
    // it arrived.
    int proceeded = 0;
    QStringList failures;
};

} // namespace

// Before a request, the service is checked and, when nothing answers on its port, started;
// scripts stand in for the service, and the test opens the port itself when a script has run,
// as the real service would once it is ready.
class OnDemandServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function, so each test starts with its own folder, script path and
    // port and with no outcome left from an earlier test; replacing m_folder removes the previous
    // folder along with its script.
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_script = m_folder->filePath(QStringLiteral("service"));
        m_port = freePort();
        m_outcome = Outcome();
    }

    // Only the loopback addresses and the name localhost count as this machine; the wildcard
    // address and an empty host do not.
    void knowsThisMachine_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("thisMachine");
        QTest::newRow("IPv4 loopback") << "127.0.0.1" << true;
        QTest::newRow("IPv6 loopback") << "::1" << true;
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("another machine") << "192.0.2.1" << false;
        QTest::newRow("a host name") << "example.org" << false;
        QTest::newRow("any address") << "0.0.0.0" << false;
        QTest::newRow("empty") << "" << false;
    }

    void knowsThisMachine()
    {
        QFETCH(QString, host);
        QFETCH(bool, thisMachine);
        QCOMPARE(OnDemandService::isThisMachine(host), thisMachine);
    }

    // bundledExecutable gives an empty string until the services folder, placed relative to the
    // test program's folder by OMBREL_SERVICES_FROM_PROGRAMS, exists; the folder is created,
    // looked up, then removed along with its parent if that is then empty, and the comparison
    // comes after cleanup so a failure still leaves nothing behind.
    void findsTheServiceOnlyInTheInstalledLayout()
    {
        const QString name = QStringLiteral("ombrel-facedetect");
        QCOMPARE(OnDemandService::bundledExecutable(name), QString());

        const QString services =
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" OMBREL_SERVICES_FROM_PROGRAMS));
        QVERIFY(QDir().mkpath(services));
        const QString found = OnDemandService::bundledExecutable(name);
        QDir(services).removeRecursively();
        QDir().rmdir(QFileInfo(services).path());
        QCOMPARE(QDir::cleanPath(found), services + QLatin1Char('/') + name);
    }

    // A service on another host is never started: the request proceeds at once, and the wait gives
    // a wrongly started script time to record a run.
    void anotherMachineIsAskedAsItIs()
    {
        QVERIFY(ServiceScript::write(m_script, "exec sleep 60"));
        OnDemandService service(m_script, {}, QStringLiteral("192.0.2.1"), m_port);

        request(service);

        QCOMPARE(m_outcome.proceeded, 1);
        QTest::qWait(300);
        QCOMPARE(ServiceScript::runs(m_script), QStringList());
    }

    void nothingStartsBesideAServiceThatAnswers_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("127.0.0.1") << "127.0.0.1";
        QTest::newRow("localhost") << "localhost";
    }

    // The test listens on the port before the request, so the service is seen answering and the
    // script must not run, whether the host is an address or localhost.
    void nothingStartsBesideAServiceThatAnswers()
    {
        QFETCH(QString, host);
        QVERIFY(ServiceScript::write(m_script, "exec sleep 60"));
        QTcpServer running;
        QVERIFY(running.listen(QHostAddress::LocalHost, m_port));
        OnDemandService service(m_script, {}, host, m_port);

        request(service);

        QTRY_COMPARE(m_outcome.proceeded, 1);
        QCOMPARE(m_outcome.failures, QStringList());
        QCOMPARE(ServiceScript::runs(m_script), QStringList());
    }

    // Two requests made before the port answers start the script once and both wait; once the test
    // listens on the port, both proceed, and a later request proceeds without another start; the
    // extra arguments appear at the end of the script's recorded command line.
    void startsTheServiceOnceAndStopsItWhenGone()
    {
        QVERIFY(ServiceScript::write(m_script, "exec sleep 60"));
        auto service =
            std::make_unique<OnDemandService>(m_script, QStringList{QStringLiteral("--port"), QString::number(m_port)},
                                              QStringLiteral("127.0.0.1"), m_port);

        request(*service);
        request(*service);
        QTRY_COMPARE(ServiceScript::runs(m_script).size(), 1);
        QTest::qWait(300);
        QCOMPARE(m_outcome.proceeded, 0);

        QTcpServer started;
        QVERIFY(started.listen(QHostAddress::LocalHost, m_port));
        QTRY_COMPARE(m_outcome.proceeded, 2);
        request(*service);
        QTRY_COMPARE(m_outcome.proceeded, 3);
        QCOMPARE(ServiceScript::runs(m_script).size(), 1);
        QVERIFY(ServiceScript::runs(m_script).first().endsWith(QStringLiteral(" --port %1").arg(m_port)));
        QCOMPARE(m_outcome.failures, QStringList());

        // The started process leads a process group of its own, apart from the test's group.
        const qint64 processId = ServiceScript::firstProcessId(m_script);
        QVERIFY(ServiceScript::isAlive(processId));
        // Ctrl-C on a terminal goes to the program's process group, not the service's.
        QCOMPARE(getpgid(static_cast<pid_t>(processId)), static_cast<pid_t>(processId));
        QVERIFY(getpgid(static_cast<pid_t>(processId)) != getpgrp());
        // The check right after this line does not wait, so destroying the service must have ended
        // the process by the time the destructor returns.
        service.reset();
        QVERIFY(!ServiceScript::isAlive(processId));
    }

    // Each reason is matched as part of the failure text: no script written, a script that exits
    // with code 3, and one that keeps running while the port stays silent past the 500 ms start
    // timeout set below.
    void serviceThatCannotBeHadFailsTheRequests_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not installed") << QByteArray() << "not installed";
        QTest::newRow("exits at once") << QByteArray("exit 3") << "exited with code 3 before it answered";
        QTest::newRow("never answers") << QByteArray("exec sleep 60") << "did not answer within 500 ms";
    }

    void serviceThatCannotBeHadFailsTheRequests()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, reason);
        // With an empty script nothing is written, so nothing exists at the script path.
        if (!script.isEmpty()) {
            QVERIFY(ServiceScript::write(m_script, script));
        }
        OnDemandService service(m_script, {}, QStringLiteral("127.0.0.1"), m_port);
        service.setStartTimeout(500);

        request(service);
        request(service);

        // Both waiting requests fail; only the first reason is checked.
        QTRY_COMPARE(m_outcome.failures.size(), 2);
        QVERIFY2(m_outcome.failures.first().contains(reason), qPrintable(m_outcome.failures.first()));
        QCOMPARE(m_outcome.proceeded, 0);
        // The process recorded for the script's first run must end once the requests have failed.
        const qint64 processId = ServiceScript::firstProcessId(m_script);
        QTRY_VERIFY(!ServiceScript::isAlive(processId));
    }

    // The callbacks registered for an asker that is destroyed before the outcome are not called:
    // the script exits with code 1 and the test's own request records the failure, but calls stays
    // 0.
    void aRequestWhoseAskerIsGoneIsDropped()
    {
        QVERIFY(ServiceScript::write(m_script, "exit 1"));
        OnDemandService service(m_script, {}, QStringLiteral("127.0.0.1"), m_port);
        auto asker = std::make_unique<QObject>();
        int calls = 0;
        service.whenAnswering(
            asker.get(), [&] { ++calls; }, [&](const QString &) { ++calls; });
        request(service);
        asker.reset();

        QTRY_COMPARE(m_outcome.failures.size(), 1);
        QCOMPARE(calls, 0);
    }

    // The script ignores TERM; with a 300 ms stop timeout, destroying the service must still end
    // its process.
    void aServiceThatIgnoresTerminationIsKilled()
    {
        QVERIFY(ServiceScript::write(m_script, "trap '' TERM\nexec sleep 60"));
        auto service = std::make_unique<OnDemandService>(m_script, QStringList(), QStringLiteral("127.0.0.1"), m_port);
        service->setStopTimeout(300);
        request(*service);
        QTRY_COMPARE(ServiceScript::runs(m_script).size(), 1);
        QTcpServer started;
        QVERIFY(started.listen(QHostAddress::LocalHost, m_port));
        QTRY_COMPARE(m_outcome.proceeded, 1);
        const qint64 processId = ServiceScript::firstProcessId(m_script);

        service.reset();

        QVERIFY(!ServiceScript::isAlive(processId));
    }

private:
    // Each call adds one waiting request, with this object as the asker, so the callbacks stay
    // live as long as the test object does.
    void request(OnDemandService &service)
    {
        service.whenAnswering(
            this, [this] { ++m_outcome.proceeded; },
            [this](const QString &reason) { m_outcome.failures.append(reason); });
    }

    // Held by pointer so that init can replace it with a new folder for every test function.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_script;
    quint16 m_port = 0;
    Outcome m_outcome;
};

QTEST_GUILESS_MAIN(OnDemandServiceTest)
#include "tst_ondemandservice.moc"
