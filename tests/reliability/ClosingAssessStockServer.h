#pragma once

#include "LoopbackWebSocketServer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTcpServer>
#include <QVector>

// An assess-stock server on 127.0.0.1:11244 that is going down: it accepts every connection
// and closes it at once, either before the WebSocket handshake (a bare TCP close) or right
// after it. It notes when each connection came, so a test can tell how hard a client retries.
class QWebSocket;

class ClosingAssessStockServer : public QObject {
    Q_OBJECT
public:
    enum Moment { BeforeHandshake, AfterHandshake };

    explicit ClosingAssessStockServer(Moment moment, QObject *parent = nullptr);

    bool listen();
    int connectionCount() const { return m_arrivals.size(); }
    // Connections that came within the last milliseconds.
    int connectionsWithin(qint64 milliseconds) const;

private:
    void closeTcpConnections();
    void closeWebSocketConnection(QWebSocket *connection);
    void noteArrival();

    Moment m_moment;
    QTcpServer m_tcpServer;
    LoopbackWebSocketServer m_webSocketServer;
    QElapsedTimer m_clock;
    QVector<qint64> m_arrivals;
};
