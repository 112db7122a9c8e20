/*
 * Serves a fixed HTTP 200 JSON reply on a free loopback port. The constructor builds the whole
 * response once, and url() reads the chosen port back after listen(). accept() hooks up each
 * socket. read() gathers each socket's bytes in m_received until a complete request is in, answers
 * it, and keeps the connection open for the next request.
 */
#include "InstantFaceService.h"

#include <QTcpSocket>

namespace {

// Finds the Content-Length header by case-insensitive prefix. It yields 0 when the header is
// absent or unparsable, so a request with no body is complete at the blank line.
int contentLength(const QByteArray &head)
{
    for (const QByteArray &line : head.split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            // 15 is the length of "content-length:", so this takes everything after the colon.
            return line.mid(15).trimmed().toInt();
        }
    }
    return 0;
}

} // namespace

InstantFaceService::InstantFaceService(const QByteArray &reply, QObject *parent)
    : QObject(parent)
    , m_response("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(reply.size()) + "\r\n\r\n" + reply)
{
    connect(&m_server, &QTcpServer::newConnection, this, &InstantFaceService::accept);
}

bool InstantFaceService::listen()
{
    // Port 0 makes the system pick a free port.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString InstantFaceService::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/face/Detect").arg(m_server.serverPort());
}

void InstantFaceService::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // Binding the socket in the lambda lets one read() serve every connection through its own
        // buffer.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Dropping the buffer keeps m_received from holding entries for sockets about to be
            // deleted.
            m_received.remove(socket);
            socket->deleteLater();
        });
    }
}

// Answers once the whole request is in; the connection stays open for the next one.
void InstantFaceService::read(QTcpSocket *socket)
{
    QByteArray &received = m_received[socket];
    received += socket->readAll();
    const int headEnd = received.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return;
    }
    const int length = contentLength(received.left(headEnd));
    // Example: head ends at index 200 with Content-Length 1000, so 1204 bytes must be buffered
    // before answering.
    if (received.size() < headEnd + 4 + length) {
        return;
    }
    // Only the answered request is removed, so bytes already received of a following request stay
    // buffered.
    received.remove(0, headEnd + 4 + length);
    socket->write(m_response);
}
