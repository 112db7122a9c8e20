/*
 * Wraps one WebSocket connection to the server. Binary messages are queued and counted as they
 * arrive, and nextResponse hands them out in order, waiting only when the queue is empty. Requests
 * go out as CBOR binary messages, and sendText sends raw text frames.
 */
#include "WebSocketTestClient.h"

#include <QCborValue>
#include <QSignalSpy>
#include <QUrl>

WebSocketTestClient::WebSocketTestClient(QObject *parent)
    : QObject(parent)
{
    // Queueing in this slot keeps messages that arrive while nobody is waiting. The count never
    // goes down, so it covers every message ever received, including ones already taken.
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &message) {
        m_responses.append(message);
        ++m_responseCount;
    });
}

bool WebSocketTestClient::open(quint16 port)
{
    QSignalSpy connected(&m_socket, &QWebSocket::connected);
    m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    // Returns false when connected is not emitted within WaitMilliseconds, for example when
    // nothing is listening on the port.
    return connected.wait(WaitMilliseconds);
}

void WebSocketTestClient::send(const QByteArray &message)
{
    m_socket.sendBinaryMessage(message);
}

void WebSocketTestClient::send(const QCborMap &request)
{
    send(request.toCborValue().toCbor());
}

void WebSocketTestClient::sendText(const QString &message)
{
    m_socket.sendTextMessage(message);
}

std::optional<QCborMap> WebSocketTestClient::nextResponse()
{
    QSignalSpy received(&m_socket, &QWebSocket::binaryMessageReceived);
    // This slot's lambda was connected before the spy, so it runs first and the message is already
    // queued when wait returns.
    if (m_responses.isEmpty() && !received.wait(WaitMilliseconds)) {
        return std::nullopt;
    }
    // A message that is not a CBOR map becomes an empty map.
    const QCborValue response = QCborValue::fromCbor(m_responses.takeFirst());
    return response.toMap();
}

std::optional<QCborMap> WebSocketTestClient::request(const QCborMap &request)
{
    send(request);
    return nextResponse();
}

int WebSocketTestClient::responseCount() const
{
    return m_responseCount;
}

bool WebSocketTestClient::waitForDisconnected()
{
    QSignalSpy disconnected(&m_socket, &QWebSocket::disconnected);
    // A socket that is already unconnected counts as disconnected, without waiting.
    return m_socket.state() == QAbstractSocket::UnconnectedState || disconnected.wait(WaitMilliseconds);
}

QWebSocketProtocol::CloseCode WebSocketTestClient::closeCode() const
{
    return m_socket.closeCode();
}
