/*
 * Sends CBOR requests as UDP datagrams to a server port on localhost and reads CBOR replies. Only
 * datagrams that come from that port are accepted. nextResponse first takes anything already
 * queued and otherwise waits for readyRead.
 */
#include "UdpTestClient.h"

#include <QCborValue>
#include <QNetworkDatagram>
#include <QSignalSpy>

UdpTestClient::UdpTestClient(quint16 serverPort, QObject *parent)
    : QObject(parent)
    , m_serverPort(serverPort)
{
    // Port 0 lets the system choose a free port; isBound shows whether binding succeeded.
    m_socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
}

bool UdpTestClient::isBound() const
{
    return m_socket.state() == QAbstractSocket::BoundState;
}

void UdpTestClient::send(const QByteArray &datagram)
{
    m_socket.writeDatagram(datagram, QHostAddress::LocalHost, m_serverPort);
}

void UdpTestClient::send(const QCborMap &request)
{
    send(request.toCborValue().toCbor());
}

std::optional<QCborMap> UdpTestClient::nextResponse()
{
    // The spy is created before the pending check, so a readyRead emitted while waiting is not
    // missed. Each wait may last up to WaitMilliseconds.
    QSignalSpy readyRead(&m_socket, &QUdpSocket::readyRead);
    std::optional<QCborMap> response = takeResponse();
    while (!response && readyRead.wait(WaitMilliseconds)) {
        response = takeResponse();
    }
    return response;
}

std::optional<QCborMap> UdpTestClient::request(const QCborMap &request)
{
    send(request);
    return nextResponse();
}

std::optional<QCborMap> UdpTestClient::takeResponse()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        // Datagrams from any other port are read and discarded. Data that is not a CBOR map comes
        // back as an empty map, not as nullopt.
        if (datagram.senderPort() == m_serverPort) {
            return QCborValue::fromCbor(datagram.data()).toMap();
        }
    }
    return std::nullopt;
}
