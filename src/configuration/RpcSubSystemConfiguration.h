/*
 * Value holder for RPC settings, written by ConfigurationHolder::loadSettingYamlRpc through the
 * setters and read through the getters.
 */
#pragma once

#include <QObject>
#include <QString>

namespace com::orvanta::vantix {

// Settings of the assess-stock RPC, from rpcsubsystem.yml. The RabbitMQ values are held
// for the settings file's sake; no connection uses them.
class RpcSubSystemConfiguration : public QObject {
    Q_OBJECT
public:
    explicit RpcSubSystemConfiguration(QObject *parent = nullptr);

    QString rabbitmqVirtualHost() const { return m_rabbitmqVirtualHost; }
    QString protocol() const { return m_protocol; }
    QString rabbitmqUserName() const { return m_rabbitmqUserName; }
    QString rabbitmqPassWord() const { return m_rabbitmqPassWord; }
    QString assessStockServerIp() const { return m_assessStockServerIp; }
    int rabbitmqServerPort() const { return m_rabbitmqServerPort; }

    // Written by both rabbitmqVirtualHost and amqpVirtualHost; the key the loader reads later
    // wins.
    void setRabbitmqVirtualHost(const QString &value) { m_rabbitmqVirtualHost = value; }
    void setProtocol(const QString &value) { m_protocol = value; }
    void setRabbitmqUserName(const QString &value) { m_rabbitmqUserName = value; }
    void setRabbitmqPassWord(const QString &value) { m_rabbitmqPassWord = value; }
    void setAssessStockServerIp(const QString &value) { m_assessStockServerIp = value; }
    // Fed by both rabbitmqServerPort and amqpPort, and amqpPort takes precedence when both exist.
    void setRabbitmqServerPort(int value) { m_rabbitmqServerPort = value; }

private:
    QString m_rabbitmqVirtualHost = QStringLiteral("/");
    QString m_protocol = QStringLiteral("amqp");
    QString m_rabbitmqUserName = QStringLiteral("pavonine");
    QString m_rabbitmqPassWord = QStringLiteral("718032");
    // The local host is the assess-stock address handed to BundledServices::assessStock when the
    // file has no value.
    QString m_assessStockServerIp = QStringLiteral("127.0.0.1");
    // 5672 is the standard AMQP port.
    int m_rabbitmqServerPort = 5672;
};

} // namespace com::orvanta::vantix
