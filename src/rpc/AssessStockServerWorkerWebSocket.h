/*
 * Offers the WebSocket operations to Communicator through the private AssessStockRequests base,
 * which passes requests to the commander it holds as m_commander. Only assessments, fix-effect and
 * sell-out-price requests are made public. Connection waiting is handed straight to the commander,
 * so a caller can hold a request until the socket is open.
 */
#pragma once

#include "AssessStockRequests.h"
#include "AssessStockServerCommanderWebSocket.h"
#include "ProgramFeatures.h"

#include <QObject>
#include <QString>

#include <utility>

// The requests that travel over the WebSocket, one operation each (random stock codes go
// over UDP only); every report of the commander is re-emitted unchanged.
class AssessStockServerWorkerWebSocket : public QObject,
                                         private AssessStockRequests<AssessStockServerCommanderWebSocket> {
    Q_OBJECT
public:
    explicit AssessStockServerWorkerWebSocket(ProgramFeatures features, QObject *parent = nullptr);

    using AssessStockRequests::assessOneStock;
    using AssessStockRequests::calculateFixEffect;
    using AssessStockRequests::calculateSellOutPrice;

    // Passes both callbacks on unchanged, so the 3000 ms wait and the failure rules are the
    // commander's.
    void whenConnected(QObject *context, WaitingRequests::Proceed proceed, WaitingRequests::Fail fail)
    {
        m_commander->whenConnected(context, std::move(proceed), std::move(fail));
    }

signals:
    // These signals repeat the commander's signals with the same parameters; webSocketDisconnected
    // is emitted each time the socket closes.
    void shouldReportCalculateFixEffectResponse(const QString &fixEffectResponseJson);
    void shouldReportCalculateSellOutPriceResponse(float quitFixPrice, float quitSellPrice, float fixPrice,
                                                   float sellPrice);
    void webSocketDisconnected();
    void shouldReportStockAssessResponse(int averageHoldDateAmount, float averageHoldProfit, float averageBuyInPrice,
                                         float averageSellPrice, int averageBuyAmount);
    void shouldReportRandomStockCodeResponse(const QString &stockCode);
    void shouldReportErrorCode(qint64 errorCode, const QString &errorMessage);
};
