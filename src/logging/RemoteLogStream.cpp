/*
 * Queues log lines and sends them over a WebSocket to port 14573 of the given address. Any change
 * of the socket's state starts the send timer. Each tick of that timer sends one queued line, and
 * the timer stops once the socket is not connected or the queue is empty. A disconnect starts the
 * single-shot reconnect timer, which opens the socket again after a second. Lines beyond the count
 * or character limit are dropped oldest first and counted, and the count goes out as one notice
 * before the next line.
 */
#include "RemoteLogStream.h"

#include <QUrl>
#include <QWebSocket>

namespace {

const int logServerPort = 14573;
const int reconnectInterval = 1000;

} // namespace

RemoteLogStream::RemoteLogStream(const QString &logServerIp, QObject *parent)
    : QObject(parent)
    , m_logServerIp(logServerIp)
    , m_sendTimer(new QTimer(this))
    , m_logSocket(new QWebSocket(QString(), QWebSocketProtocol::Version13, this))
{
    m_reconnectTimer.setSingleShot(true);
    m_reconnectTimer.setInterval(reconnectInterval);
    // The send timer's interval is never set, so it stays at zero and each event-loop pass sends
    // one line.
    connect(m_logSocket, &QWebSocket::stateChanged, m_sendTimer, qOverload<>(&QTimer::start));
    connect(m_sendTimer, &QTimer::timeout, this, &RemoteLogStream::sendNextLogMessage);
    connect(m_logSocket, &QWebSocket::disconnected, &m_reconnectTimer, qOverload<>(&QTimer::start));
    connect(&m_reconnectTimer, &QTimer::timeout, this, &RemoteLogStream::connectToLogServer);
    connectToLogServer();
}

bool RemoteLogStream::isSending() const
{
    return m_sendTimer->isActive();
}

void RemoteLogStream::setPendingLimit(int limit)
{
    // A negative limit is held at 0, which drops every queued line and counts each one.
    m_pendingLimit = qMax(0, limit);
    dropOldestBeyondLimits();
}

void RemoteLogStream::connectToLogServer()
{
    // Built from parts so that an IPv6 address gets its brackets.
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(m_logServerIp);
    url.setPort(logServerPort);
    m_logSocket->open(url);
}

void RemoteLogStream::enqueueLogMessage(const QString &text)
{
    m_pendingLogMessages.enqueue(text);
    m_pendingCharacters += text.size();
    dropOldestBeyondLimits();
    m_sendTimer->start();
}

void RemoteLogStream::dropOldestBeyondLimits()
{
    // With a limit of 2 and three lines queued, the first line goes and the dropped count rises by
    // 1. A single line longer than the character limit is dropped as well.
    while (m_pendingLogMessages.size() > m_pendingLimit || m_pendingCharacters > pendingCharacterLimit) {
        m_pendingCharacters -= m_pendingLogMessages.dequeue().size();
        ++m_droppedLogMessages;
    }
}

void RemoteLogStream::sendNextLogMessage()
{
    // The timer runs only while there is something to send to a connected server, so an
    // idle connection costs nothing.
    if (m_logSocket->state() != QAbstractSocket::ConnectedState) {
        m_sendTimer->stop();
        return;
    }
    // The notice takes a whole tick, so the next line waits for the following one.
    if (sendDropNotice()) {
        return;
    }
    if (m_pendingLogMessages.isEmpty()) {
        m_sendTimer->stop();
        return;
    }
    const QString text = m_pendingLogMessages.dequeue();
    m_pendingCharacters -= text.size();
    m_logSocket->sendTextMessage(text);
}

bool RemoteLogStream::sendDropNotice()
{
    if (m_droppedLogMessages == 0) {
        return false;
    }
    m_logSocket->sendTextMessage(
        tr("%1 log lines were dropped while the log server was unreachable.").arg(m_droppedLogMessages));
    m_droppedLogMessages = 0;
    return true;
}
