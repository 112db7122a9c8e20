/*
 * Listens on the assess-stock port and closes every connection it gets. The Moment given at
 * construction decides how: at the TCP level before any WebSocket handshake, or with a going-away
 * close after it. Both paths note each arrival's time on a clock started at construction, and
 * connectionsWithin counts arrivals in a recent window.
 */
#include "ClosingAssessStockServer.h"

#include "AnsweringAssessStockServer.h"

#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>

ClosingAssessStockServer::ClosingAssessStockServer(Moment moment, QObject *parent)
    : QObject(parent)
    , m_moment(moment)
    , m_webSocketServer(QStringLiteral("closing assess-stock server"), AnsweringAssessStockServer::port)
{
    m_clock.start();
    connect(&m_tcpServer, &QTcpServer::newConnection, this, &ClosingAssessStockServer::closeTcpConnections);
    connect(&m_webSocketServer, &LoopbackWebSocketServer::connectionAccepted, this,
            &ClosingAssessStockServer::closeWebSocketConnection);
}

bool ClosingAssessStockServer::listen()
{
    const quint16 port = AnsweringAssessStockServer::port;
    // Only one of the two servers listens, chosen by the moment; the other stays idle.
    return m_moment == BeforeHandshake ? m_tcpServer.listen(QHostAddress::LocalHost, port) : m_webSocketServer.listen();
}

int ClosingAssessStockServer::connectionsWithin(qint64 milliseconds) const
{
    // Counts arrivals at or after now minus the window; for example, with 5000 ms elapsed and a
    // 1000 ms window, arrivals from 4000 ms on.
    const qint64 since = m_clock.elapsed() - milliseconds;
    return int(std::count_if(m_arrivals.begin(), m_arrivals.end(), [since](qint64 at) { return at >= since; }));
}

void ClosingAssessStockServer::closeTcpConnections()
{
    // Drains every pending connection, because one newConnection signal can stand for several.
    while (QTcpSocket *connection = m_tcpServer.nextPendingConnection()) {
        noteArrival();
        connection->abort();
        connection->deleteLater();
    }
}

void ClosingAssessStockServer::closeWebSocketConnection(QWebSocket *connection)
{
    noteArrival();
    connection->close(QWebSocketProtocol::CloseCodeGoingAway);
}

void ClosingAssessStockServer::noteArrival()
{
    m_arrivals.append(m_clock.elapsed());
}
