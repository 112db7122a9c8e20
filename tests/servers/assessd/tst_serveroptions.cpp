/*
 * Checks ServerOptions::parse on argument lists that begin with the program name, as a real
 * command line does. An accepted line must yield the data folder, the address and both ports, with
 * defaults filled in. A refused line must make parse return false and leave errorText non-empty.
 */
#include "ServerOptions.h"

#include <QTest>

class ServerOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheCommandLine_data();
    void readsTheCommandLine();
    void refusesMalformedOptions_data();
    void refusesMalformedOptions();
};

void ServerOptionsTest::readsTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("webSocketPort");
    QTest::addColumn<int>("udpPort");

    // Only --data is given, so the address and both ports take their defaults.
    QTest::newRow("defaults") << QStringList{QStringLiteral("--data"), QStringLiteral("prices")}
                              << QStringLiteral("127.0.0.1") << 11244 << 12091;
    // Mixes the "--option=value" form with the "--option value" form, and gives an IPv6 address.
    QTest::newRow("every option") << QStringList{QStringLiteral("--data=prices"), QStringLiteral("--address=::1"),
                                                 QStringLiteral("--ws-port=21244"), QStringLiteral("--udp-port"),
                                                 QStringLiteral("22091")}
                                  << QStringLiteral("::1") << 21244 << 22091;
}

void ServerOptionsTest::readsTheCommandLine()
{
    QFETCH(QStringList, arguments);
    ServerOptions options;

    QVERIFY(options.parse(QStringList{QStringLiteral("ombrel-assessd")} + arguments));

    // Every accepted row sets the data folder to "prices".
    QCOMPARE(options.dataFolder(), QStringLiteral("prices"));
    QTEST(options.address().toString(), "address");
    QTEST(int(options.webSocketPort()), "webSocketPort");
    QTEST(int(options.udpPort()), "udpPort");
    QVERIFY(!options.helpRequested());
}

void ServerOptionsTest::refusesMalformedOptions_data()
{
    QTest::addColumn<QStringList>("arguments");

    const QString data = QStringLiteral("--data=prices");
    QTest::newRow("no data folder") << QStringList{};
    QTest::newRow("empty data folder") << QStringList{QStringLiteral("--data=")};
    // The address must be a numeric IP, so a host name is refused.
    QTest::newRow("host name as address") << QStringList{data, QStringLiteral("--address=localhost")};
    // Ports must lie between 1 and 65535.
    QTest::newRow("port zero") << QStringList{data, QStringLiteral("--ws-port=0")};
    QTest::newRow("port too large") << QStringList{data, QStringLiteral("--udp-port=65536")};
    QTest::newRow("negative port") << QStringList{data, QStringLiteral("--udp-port=-1")};
    // Unknown options are refused, not skipped.
    QTest::newRow("unknown option") << QStringList{data, QStringLiteral("--threads=4")};
}

void ServerOptionsTest::refusesMalformedOptions()
{
    QFETCH(QStringList, arguments);
    ServerOptions options;

    QVERIFY(!options.parse(QStringList{QStringLiteral("ombrel-assessd")} + arguments));
    QVERIFY(!options.errorText().isEmpty());
}

QTEST_GUILESS_MAIN(ServerOptionsTest)
#include "tst_serveroptions.moc"
