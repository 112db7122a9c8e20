#pragma once

#include "AssessStockResponseHandler.h"
#include "ClassLogger.h"
#include "ConfigurationHolder.h"
#include "ReconnectBackoff.h"
#include "WaitingRequests.h"

#include <QByteArray>
#include <QCborMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWebSocket>

// Talks to the assess-stock server over a WebSocket: one binary message per request and per
// response. The socket is opened only when the protocol setting is "ws", and it is reopened
// after every disconnection for as long as the program runs.
class AssessStockServerCommanderWebSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int connectionWaitMilliseconds = 3000;

    explicit AssessStockServerCommanderWebSocket(ProgramFeatures features, QObject *parent = nullptr);
    ~AssessStockServerCommanderWebSocket() override;

    // Sent only on an open connection; otherwise reported at once as RequestNotSent, and
    // never re-sent later. A sent request is answered, reported as NoAnswer when no answer
    // comes in time, or at once when the connection is lost before it.
    void requestAssessStockServer(const QCborMap &request);
    void constructWebSocketUrl();
    void processMessage(const QByteArray &message);
    // Calls proceed once the connection is open: at once when it is, otherwise after opening
    // it without waiting for the next attempt. Calls fail when it is not open within
    // connectionWaitMilliseconds, or not at all when context is gone by then.
    void whenConnected(QObject *context, WaitingRequests::Proceed proceed, WaitingRequests::Fail fail);

signals:
    void webSocketDisconnected();
    void shouldReportStockAssessResponse(int averageHoldDateAmount, float averageHoldProfit, float averageBuyInPrice,
                                         float averageSellPrice, int averageBuyAmount);
    void shouldReportCalculateSellOutPriceResponse(float quitFixPrice, float quitSellPrice, float fixPrice,
                                                   float sellPrice);
    void shouldReportCalculateFixEffectResponse(const QString &fixEffectResponseJson);
    void shouldReportRandomStockCodeResponse(const QString &stockCode);
    void shouldReportErrorCode(qint64 errorCode, const QString &errorMessage);

private:
    void handleConnected();
    void handleDisconnected();

    ClassLogger m_logger{"AssessStockServerCommanderWebSocket"};
    AssessStockResponseHandler m_responseHandler;
    QWebSocket m_webSocket{QString(), QWebSocketProtocol::Version13};
    QString m_protocol = QStringLiteral("amqp");
    com::orvanta::vantix::ConfigurationHolder m_configurationHolder;
    QString m_assessStockServerIp = QStringLiteral("127.0.0.1");
    ReconnectBackoff m_reconnectBackoff;
    QTimer m_reconnectTimer;
    WaitingRequests m_waitingForConnection;
    QTimer m_connectionWait;
};
