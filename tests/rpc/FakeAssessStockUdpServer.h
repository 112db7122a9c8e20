#pragma once

#include <QList>
#include <QNetworkDatagram>
#include <QObject>
#include <QUdpSocket>

// Stands in for the assess-stock server's UDP endpoint on 127.0.0.1:12091. It records every
// datagram and answers the latest sender only when told to.
class FakeAssessStockUdpServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 port = 12091;

    explicit FakeAssessStockUdpServer(QObject *parent = nullptr);

    bool bind();
    void reply(const QByteArray &payload);
    // The client's port, known once it has sent something.
    quint16 clientPort() const;

    QList<QNetworkDatagram> datagrams() const { return m_datagrams; }
    QList<QByteArray> payloads() const;

signals:
    void datagramReceived();

private:
    void receive();

    QUdpSocket m_socket;
    QList<QNetworkDatagram> m_datagrams;
};
