#pragma once

#include "FeeSchedule.h"
#include "RequestHandler.h"

#include <QHostAddress>
#include <QObject>

class AssessUdpServer;
class AssessWebSocketServer;
class PriceDataStore;

// The whole service: one request handler behind a WebSocket and a UDP endpoint.
class AssessServer : public QObject {
    Q_OBJECT
public:
    explicit AssessServer(const PriceDataStore &store, const FeeSchedule &fees = FeeSchedule(),
                          QObject *parent = nullptr);

    // Logs why when either endpoint cannot be opened.
    bool listen(const QHostAddress &address, quint16 webSocketPort, quint16 udpPort);
    int ignoredMessageCount() const;

private:
    RequestHandler m_handler;
    AssessWebSocketServer *m_webSocketServer;
    AssessUdpServer *m_udpServer;
};
