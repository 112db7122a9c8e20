#pragma once

#include <QCborMap>
#include <QObject>
#include <QUdpSocket>

#include <optional>

// A UDP client on a free port of 127.0.0.1 that talks to the server's UDP endpoint.
class UdpTestClient : public QObject {
    Q_OBJECT
public:
    static constexpr int WaitMilliseconds = 10000;

    explicit UdpTestClient(quint16 serverPort = 12091, QObject *parent = nullptr);

    bool isBound() const;
    void send(const QByteArray &datagram);
    void send(const QCborMap &request);

    // The next datagram from the server's port, waiting for it when none is there.
    std::optional<QCborMap> nextResponse();
    std::optional<QCborMap> request(const QCborMap &request);

private:
    std::optional<QCborMap> takeResponse();

    QUdpSocket m_socket;
    quint16 m_serverPort;
};
