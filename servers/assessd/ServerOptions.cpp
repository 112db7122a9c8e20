/*
 * Parses the command line into the data folder, address, ports and fee schedule the server starts
 * with. parse runs its checks in order and stops at the first failure, leaving the reason in
 * errorText. The address, port and fee getters hold parsed values only after parse has returned
 * true; until then they keep their defaults.
 */
#include "ServerOptions.h"

#include "FeeScheduleParser.h"

namespace {
const QString DataOption = QStringLiteral("data");
const QString AddressOption = QStringLiteral("address");
const QString WebSocketPortOption = QStringLiteral("ws-port");
const QString UdpPortOption = QStringLiteral("udp-port");
const QString FeesOption = QStringLiteral("fees");
} // namespace

ServerOptions::ServerOptions(const QString &defaultDataFolder)
{
    m_parser.setApplicationDescription(QStringLiteral("Answers assess-stock requests over WebSocket and UDP."));
    m_parser.addHelpOption();
    // The address and ports have defaults, and --data defaults to the constructor's folder. --fees
    // has no default, so whether it was given decides if a schedule is read.
    m_parser.addOptions({
        {DataOption, QStringLiteral("Folder of <code>.csv daily price files."), QStringLiteral("folder"),
         defaultDataFolder},
        {AddressOption, QStringLiteral("Address to listen on."), QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
        {WebSocketPortOption, QStringLiteral("WebSocket port."), QStringLiteral("port"), QStringLiteral("11244")},
        {UdpPortOption, QStringLiteral("UDP port."), QStringLiteral("port"), QStringLiteral("12091")},
        {FeesOption, QStringLiteral("Fee schedule that every price and backtest pays (none by default)."),
         QStringLiteral("file")},
    });
}

bool ServerOptions::parse(const QStringList &arguments)
{
    if (!m_parser.parse(arguments)) {
        m_errorText = m_parser.errorText();
        return false;
    }
    // Help returns true before any other check, so it works without --data; the caller must test
    // helpRequested before using the values.
    if (helpRequested()) {
        return true;
    }
    // Empty only when --data was left out and the constructor was given no default folder.
    if (dataFolder().isEmpty()) {
        m_errorText = QStringLiteral("--data <folder> is required");
        return false;
    }
    if (!m_address.setAddress(m_parser.value(AddressOption))) {
        m_errorText = QStringLiteral("--address is not an IP address");
        return false;
    }
    // && stops at the first failure, so the fee file is read only once both ports are valid, and
    // errorText names the first failure.
    return parsePort(WebSocketPortOption, m_webSocketPort) && parsePort(UdpPortOption, m_udpPort) && readFeeSchedule();
}

bool ServerOptions::helpRequested() const
{
    return m_parser.isSet(QStringLiteral("help"));
}

QString ServerOptions::helpText() const
{
    return m_parser.helpText();
}

QString ServerOptions::errorText() const
{
    return m_errorText;
}

QString ServerOptions::dataFolder() const
{
    return m_parser.value(DataOption);
}

QHostAddress ServerOptions::address() const
{
    return m_address;
}

quint16 ServerOptions::webSocketPort() const
{
    return m_webSocketPort;
}

quint16 ServerOptions::udpPort() const
{
    return m_udpPort;
}

FeeSchedule ServerOptions::feeSchedule() const
{
    return m_feeSchedule;
}

bool ServerOptions::parsePort(const QString &option, quint16 &port)
{
    bool isNumber = false;
    const uint value = m_parser.value(option).toUInt(&isNumber);
    // Text, negative values and 0 fail here, as does 70000, which is above 65535.
    if (!isNumber || value == 0 || value > 65535) {
        m_errorText = QStringLiteral("--%1 is not a port number").arg(option);
        return false;
    }
    port = static_cast<quint16>(value);
    return true;
}

bool ServerOptions::readFeeSchedule()
{
    // Without --fees the schedule stays default-constructed.
    if (!m_parser.isSet(FeesOption)) {
        return true;
    }
    const QString path = m_parser.value(FeesOption);
    const FeeScheduleParser::Result result = FeeScheduleParser::read(path);
    if (!result.schedule) {
        // The error names the option and the file, for example "--fees fees.txt: " followed by the
        // parser's reason.
        m_errorText = QStringLiteral("--fees %1: %2").arg(path, result.error);
        return false;
    }
    m_feeSchedule = *result.schedule;
    return true;
}
