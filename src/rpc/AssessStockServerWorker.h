/*
 * Offers the UDP operations to Communicator. The AssessStockRequests base builds each request and
 * passes it to the commander it holds as m_commander. The base is private, so only the four
 * operations named in the using-declarations are public. The constructor connects every report of
 * the commander to the signal of the same name declared here.
 */
#pragma once

#include "AssessStockRequests.h"
#include "AssessStockServerCommander.h"
#include "ProgramFeatures.h"

#include <QObject>
#include <QString>

// The requests that travel over UDP, one operation each; every report of the commander is
// re-emitted unchanged.
class AssessStockServerWorker : public QObject, private AssessStockRequests<AssessStockServerCommander> {
    Q_OBJECT
public:
    // Creates its own commander, with its own socket and response handler, parented to this
    // worker.
    explicit AssessStockServerWorker(ProgramFeatures features, QObject *parent = nullptr);

    using AssessStockRequests::assessOneStock;
    using AssessStockRequests::calculateFixEffect;
    using AssessStockRequests::calculateSellOutPrice;
    using AssessStockRequests::generateRandomStockCode;

signals:
    // These signals repeat the commander's report signals with the same parameters, so reports
    // pass through unchanged.
    void shouldReportCalculateFixEffectResponse(const QString &fixEffectResponseJson);
    void shouldReportCalculateSellOutPriceResponse(float quitFixPrice, float quitSellPrice, float fixPrice,
                                                   float sellPrice);
    void shouldReportStockAssessResponse(int averageHoldDateAmount, float averageHoldProfit, float averageBuyInPrice,
                                         float averageSellPrice, int averageBuyAmount);
    void shouldReportRandomStockCodeResponse(const QString &stockCode);
    void shouldReportErrorCode(qint64 errorCode, const QString &errorMessage);
};
