/*
 * Creates the WebSocket commander and forwards its reports and disconnections.
 */
#include "AssessStockServerWorkerWebSocket.h"

#include "ReportForwarding.h"

AssessStockServerWorkerWebSocket::AssessStockServerWorkerWebSocket(ProgramFeatures features, QObject *parent)
    : QObject(parent)
    , AssessStockRequests(new AssessStockServerCommanderWebSocket(features, this))
{
    ReportForwarding::connect(m_commander, this);
    // Forwarded separately from the reports, so Communicator still learns of each lost connection.
    connect(m_commander, &AssessStockServerCommanderWebSocket::webSocketDisconnected, this,
            &AssessStockServerWorkerWebSocket::webSocketDisconnected);
}
