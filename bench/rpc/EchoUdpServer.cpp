/*
 * Answers each UDP datagram on loopback port 12091. readyRead triggers answer(), which sends each
 * reply back to the sender's address and port.
 */
#include "EchoUdpServer.h"

#include <QHostAddress>
#include <QNetworkDatagram>

EchoUdpServer::EchoUdpServer(const QByteArray &answer, QObject *parent)
    : QObject(parent)
    , m_answer(answer)
{
    connect(&m_socket, &QUdpSocket::readyRead, this, &EchoUdpServer::answer);
}

bool EchoUdpServer::bind()
{
    return m_socket.bind(QHostAddress(QHostAddress::LocalHost), 12091);
}

void EchoUdpServer::answer()
{
    // Drains every queued datagram in one call instead of one per readyRead.
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        // An empty m_answer means echo mode.
        m_socket.writeDatagram(m_answer.isEmpty() ? datagram.data() : m_answer, datagram.senderAddress(),
                               datagram.senderPort());
    }
}
