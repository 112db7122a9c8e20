/*
 * Owns one RequestHandler and hands it by reference to a WebSocket and a UDP endpoint. Both
 * endpoints are parented to the server, so they go with it. listen opens UDP before WebSocket and
 * stops at the first endpoint that fails, logging why.
 */
#include "AssessServer.h"

#include "AssessLog.h"
#include "AssessUdpServer.h"
#include "AssessWebSocketServer.h"

// m_handler must be built before the two endpoints that keep a reference to it; the member order
// in the class declaration makes it so.
AssessServer::AssessServer(const PriceDataStore &store, const FeeSchedule &fees, QObject *parent)
    : QObject(parent)
    , m_handler(store, fees)
    , m_webSocketServer(new AssessWebSocketServer(m_handler, this))
    , m_udpServer(new AssessUdpServer(m_handler, this))
{
}

bool AssessServer::listen(const QHostAddress &address, quint16 webSocketPort, quint16 udpPort)
{
    // UDP first: a client that finds the WebSocket port answering may send a datagram at once.
    if (!m_udpServer->listen(address, udpPort)) {
        qCCritical(lcAssessd).noquote() << "cannot bind UDP port" << udpPort << "of" << address.toString() << "-"
                                        << m_udpServer->errorString();
        return false;
    }
    if (!m_webSocketServer->listen(address, webSocketPort)) {
        qCCritical(lcAssessd).noquote() << "cannot listen on WebSocket port" << webSocketPort << "of"
                                        << address.toString() << "-" << m_webSocketServer->errorString();
        return false;
    }
    qCInfo(lcAssessd).noquote() << "listening on WebSocket port" << webSocketPort << "and UDP port" << udpPort << "of"
                                << address.toString();
    return true;
}

int AssessServer::ignoredMessageCount() const
{
    return m_handler.ignoredMessageCount();
}
