/*
 * Binds a UDP socket and, on each readyRead, drains every pending datagram through the shared
 * handler, sending any response back to the datagram's sender.
 */
#include "AssessUdpServer.h"

#include "AssessLog.h"
#include "RequestHandler.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

AssessUdpServer::AssessUdpServer(RequestHandler &handler, QObject *parent)
    : QObject(parent)
    , m_handler(handler)
    , m_socket(new QUdpSocket(this))
{
    connect(m_socket, &QUdpSocket::readyRead, this, &AssessUdpServer::answerPendingDatagrams);
}

bool AssessUdpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_socket->bind(address, port);
}

QString AssessUdpServer::errorString() const
{
    return m_socket->errorString();
}

void AssessUdpServer::answerPendingDatagrams()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram request = m_socket->receiveDatagram();
        if (!request.isValid()) {
            // An invalid datagram stops draining for this round.
            return;
        }
        const std::optional<QByteArray> response = m_handler.handleMessage(request.data());
        // When the handler gives no response nothing is sent; a failed send is only logged, and
        // the loop goes on to the next datagram.
        if (response && m_socket->writeDatagram(request.makeReply(*response)) < 0) {
            qCWarning(lcAssessd) << "could not answer" << request.senderAddress() << request.senderPort() << ":"
                                 << m_socket->errorString();
        }
    }
}
