#pragma once

#include <QObject>
#include <QString>

class AssessStockServerCommanderWebSocket;

// The requests that travel over the WebSocket, one operation each; every report of the
// commander is re-emitted unchanged.
class AssessStockServerWorkerWebSocket : public QObject {
    Q_OBJECT
public:
    explicit AssessStockServerWorkerWebSocket(QObject *parent = nullptr);

    void calculateFixEffect(int targetProfit, float holdPrice, int holdAmount, float fixLowPrice, float fixHighPrice,
                            int fixMoney);
    void calculateSellOutPrice(const QString &priceTransactionListJson);
    void assessOneStock(const QString &stockCode, float initialMoney, float targetProfit);

signals:
    void shouldReportCalculateFixEffectResponse(const QString &fixEffectResponseJson);
    void shouldReportCalculateSellOutPriceResponse(float quitFixPrice, float quitSellPrice, float fixPrice,
                                                   float sellPrice);
    void webSocketDisconnected();
    void shouldReportStockAssessResponse(int averageHoldDateAmount, float averageHoldProfit, float averageBuyInPrice,
                                         float averageSellPrice, int averageBuyAmount);
    void shouldReportRandomStockCodeResponse(const QString &stockCode);
    void shouldReportErrorCode(qint64 errorCode, const QString &errorMessage);

private:
    AssessStockServerCommanderWebSocket *m_commander;
};
