#pragma once

#include <QObject>
#include <QString>

class AssessStockServerCommander;

// The requests that travel over UDP, one operation each; every report of the commander is
// re-emitted unchanged.
class AssessStockServerWorker : public QObject {
    Q_OBJECT
public:
    explicit AssessStockServerWorker(QObject *parent = nullptr);

    void calculateFixEffect(int targetProfit, float holdPrice, int holdAmount, float fixLowPrice, float fixHighPrice,
                            int fixMoney);
    void calculateSellOutPrice(const QString &priceTransactionListJson);
    void generateRandomStockCode();
    void assessOneStock(const QString &stockCode, float initialMoney, float targetProfit);

signals:
    void shouldReportCalculateFixEffectResponse(const QString &fixEffectResponseJson);
    void shouldReportCalculateSellOutPriceResponse(float quitFixPrice, float quitSellPrice, float fixPrice,
                                                   float sellPrice);
    void shouldReportStockAssessResponse(int averageHoldDateAmount, float averageHoldProfit, float averageBuyInPrice,
                                         float averageSellPrice, int averageBuyAmount);
    void shouldReportRandomStockCodeResponse(const QString &stockCode);
    void shouldReportErrorCode(qint64 errorCode, const QString &errorMessage);

private:
    AssessStockServerCommander *m_commander;
};
