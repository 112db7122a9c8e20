/*
 * Test double for a UDP server: it binds a socket to the loopback address on the fixed port and
 * drains every pending datagram into a list. It emits datagramReceived once for each datagram it
 * stores. Tests read back what arrived through datagrams or payloads, and answer with reply, which
 * goes to whoever sent the latest stored datagram.
 */
#include "FakeAssessStockUdpServer.h"

#include <QHostAddress>

FakeAssessStockUdpServer::FakeAssessStockUdpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &FakeAssessStockUdpServer::receive);
}

bool FakeAssessStockUdpServer::bind()
{
    return m_socket.bind(QHostAddress(QHostAddress::LocalHost), port);
}

void FakeAssessStockUdpServer::reply(const QByteArray &payload)
{
    // The reply goes to the address and port of the most recent datagram, so a test calls this
    // only after at least one datagram has been recorded.
    const QNetworkDatagram &latest = m_datagrams.constLast();
    m_socket.writeDatagram(payload, latest.senderAddress(), latest.senderPort());
}

quint16 FakeAssessStockUdpServer::clientPort() const
{
    // Returns 0 until the client has sent something, because until then no sender port is known.
    return m_datagrams.isEmpty() ? 0 : quint16(m_datagrams.constLast().senderPort());
}

QList<QByteArray> FakeAssessStockUdpServer::payloads() const
{
    QList<QByteArray> result;
    for (const QNetworkDatagram &datagram : m_datagrams) {
        result.append(datagram.data());
    }
    return result;
}

void FakeAssessStockUdpServer::receive()
{
    while (m_socket.hasPendingDatagrams()) {
        m_datagrams.append(m_socket.receiveDatagram());
        emit datagramReceived();
    }
}
