/*
 * Wraps one QWebSocket as a web-channel transport: outgoing objects become compact JSON text
 * frames, and incoming text frames that parse as JSON objects are passed on through
 * messageReceived.
 */
#include "WebSocketTransport.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

WebSocketTransport::WebSocketTransport(QWebSocket *socket)
    : QWebChannelAbstractTransport(socket)
    , m_socket(socket)
{
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketTransport::textMessageReceived);
    // A closed socket ends the transport, and the transport's destructor in turn schedules the
    // socket's deletion.
    connect(socket, &QWebSocket::disconnected, this, &WebSocketTransport::deleteLater);
}

WebSocketTransport::~WebSocketTransport()
{
    m_socket->deleteLater();
}

void WebSocketTransport::sendMessage(const QJsonObject &message)
{
    const QJsonDocument document(message);
    m_socket->sendTextMessage(QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
}

void WebSocketTransport::textMessageReceived(const QString &messageData)
{
    QJsonParseError error;
    const QJsonDocument message = QJsonDocument::fromJson(messageData.toUtf8(), &error);
    // Frames that are not valid JSON, or that are not an object, are logged and dropped.
    if (error.error != QJsonParseError::NoError) {
        qWarning().noquote() << "Failed to parse text message as JSON object:" << messageData
                             << "Error is:" << error.errorString();
        return;
    }
    if (!message.isObject()) {
        qWarning().noquote() << "Received JSON message that is not an object: " + messageData;
        return;
    }
    Q_EMIT messageReceived(message.object(), this);
}
