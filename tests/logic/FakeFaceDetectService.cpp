/*
 * A local HTTP server for tests that collects one request per connection and answers it with a
 * scripted reply. accept() starts buffering for each new socket. read() waits until the head and
 * Content-Length bytes are complete, then handleRequest() records a FaceUpload and picks a reply,
 * either from the chooser or from the fixed reply. The reply is sent at once by respond(), unless
 * holdRequests() asked for a batch to be collected and released newest first.
 */
#include "FakeFaceDetectService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QTcpSocket>

#include <algorithm>

namespace {

QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    // The head still contains the request line. Callers pass the name in lower case, because each
    // line's name is lower-cased before comparing.
    for (const QByteArray &line : head.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return QByteArray();
}

QByteArray reasonPhrase(int status)
{
    // Any status other than 200 gets the phrase "Error".
    return status == 200 ? QByteArrayLiteral("OK") : QByteArrayLiteral("Error");
}

} // namespace

FakeFaceDetectService::Reply FakeFaceDetectService::answer(const QByteArray &body, int status)
{
    return Reply{Behaviour::Answer, status, body};
}

FakeFaceDetectService::Reply FakeFaceDetectService::closeConnection()
{
    return Reply{Behaviour::CloseConnection, 0, QByteArray()};
}

FakeFaceDetectService::Reply FakeFaceDetectService::neverAnswer()
{
    return Reply{Behaviour::NeverAnswer, 0, QByteArray()};
}

QByteArray FakeFaceDetectService::facesReply(const QList<QRect> &faces)
{
    QJsonArray records;
    for (const QRect &face : faces) {
        records.append(QJsonObject{{QStringLiteral("location_left"), face.left()},
                                   {QStringLiteral("location_top"), face.top()},
                                   {QStringLiteral("location_width"), face.width()},
                                   {QStringLiteral("location_height"), face.height()}});
    }
    const QJsonObject reply{{QStringLiteral("ret"), 0}, {QStringLiteral("face_records"), records}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

FakeFaceDetectService::FakeFaceDetectService(QObject *parent)
    : QObject(parent)
    , m_reply(answer(facesReply({})))
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeFaceDetectService::accept);
}

bool FakeFaceDetectService::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

QString FakeFaceDetectService::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/face/Detect").arg(m_server.serverPort());
}

void FakeFaceDetectService::accept()
{
    // Each waiting connection is taken in turn. The socket is reparented so the service owns it
    // and deletes it later once the peer disconnects.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_connections.insert(socket, Connection());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeFaceDetectService::read(QTcpSocket *socket)
{
    Connection &connection = m_connections[socket];
    connection.received += socket->readAll();
    const int headEnd = connection.received.indexOf("\r\n\r\n");
    // Once a request is answered, further bytes on that connection are buffered but ignored, so
    // only one request per connection is handled.
    if (headEnd < 0 || connection.answered) {
        return;
    }
    const QByteArray head = connection.received.left(headEnd);
    // A missing or unreadable Content-Length gives 0, so the body is taken as empty. With the head
    // ending at 100 and a length of 20, the request is complete once 124 bytes have arrived; extra
    // bytes are dropped.
    const int length = headerValue(head, "content-length").toInt();
    if (connection.received.size() < headEnd + 4 + length) {
        return;
    }
    connection.answered = true;
    handleRequest(socket, head, connection.received.mid(headEnd + 4, length));
}

void FakeFaceDetectService::handleRequest(QTcpSocket *socket, const QByteArray &head, const QByteArray &body)
{
    // A short request line gives empty method or target values instead of failing.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    m_uploads.append(
        FaceUpload::parse(requestLine.value(0), requestLine.value(1), headerValue(head, "content-type"), body));
    // The upload is appended before the chooser runs, and uploadReceived is emitted before any
    // reply is written. Receivers therefore already find it in uploads().
    const Reply reply = m_chooser ? m_chooser(m_uploads.last()) : m_reply;
    Q_EMIT uploadReceived();
    if (m_heldCount > 0) {
        m_held.append({socket, reply});
        // The batch is released when the number held equals the count set by holdRequests().
        if (m_held.size() == m_heldCount) {
            releaseHeld();
        }
        return;
    }
    respond(socket, reply);
}

void FakeFaceDetectService::setReply(const Reply &reply)
{
    m_reply = reply;
    m_chooser = nullptr;
}

void FakeFaceDetectService::releaseHeld()
{
    // The count is reset first, so later requests are answered at once. The held pairs are
    // answered in reverse arrival order.
    m_heldCount = 0;
    std::reverse(m_held.begin(), m_held.end());
    for (const auto &[socket, reply] : qAsConst(m_held)) {
        // A QPointer becomes null once its socket has been deleted after a disconnect, so that
        // socket is skipped.
        if (socket) {
            respond(socket, reply);
        }
    }
    m_held.clear();
}

void FakeFaceDetectService::respond(QTcpSocket *socket, const Reply &reply)
{
    switch (reply.behaviour) {
    case Behaviour::NeverAnswer:
        // The socket stays open with nothing written, so the client waits until it gives up.
        return;
    case Behaviour::CloseConnection:
        // abort() drops the connection at once, without sending any response.
        socket->abort();
        return;
    case Behaviour::Answer:
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                      "\r\nConnection: close\r\n\r\n" + reply.body);
        // disconnectFromHost() closes only after the queued response has been written. The
        // resulting disconnect then removes the connection entry.
        socket->disconnectFromHost();
        return;
    }
}
