#pragma once

#include "FeeSchedule.h"

#include <QCommandLineParser>
#include <QHostAddress>
#include <QString>

// The command line: --data <folder> [--address <ip>] [--ws-port <port>] [--udp-port <port>]
// [--fees <file>]. --data may be left out only when there is a default folder.
class ServerOptions {
public:
    explicit ServerOptions(const QString &defaultDataFolder = QString());

    // False with errorText() set when an option is missing or malformed, or the fee schedule
    // cannot be read.
    bool parse(const QStringList &arguments);
    bool helpRequested() const;
    QString helpText() const;
    QString errorText() const;

    QString dataFolder() const;
    QHostAddress address() const;
    quint16 webSocketPort() const;
    quint16 udpPort() const;
    // No fees unless --fees names a schedule.
    FeeSchedule feeSchedule() const;

private:
    bool parsePort(const QString &option, quint16 &port);
    bool readFeeSchedule();

    QCommandLineParser m_parser;
    QString m_errorText;
    QHostAddress m_address;
    quint16 m_webSocketPort = 0;
    quint16 m_udpPort = 0;
    FeeSchedule m_feeSchedule;
};
