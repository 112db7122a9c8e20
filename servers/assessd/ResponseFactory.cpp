/*
 * Builds the four response maps from the results of the backtester and the position calculator.
 * Each map carries its response function name and the result's error code. The values are copied
 * as they stand, so a failed result, which keeps its default zero fields, yields a full map with
 * zeroed values. The keys are inserted in the order the response lays them out.
 */
#include "ResponseFactory.h"

#include <QCborArray>

QCborMap ResponseFactory::stockAssess(const StockBacktester::Summary &summary)
{
    QCborMap response;
    response.insert(QStringLiteral("function"), QStringLiteral("StockAssessResponse"));
    response.insert(QStringLiteral("averageHoldDateAmount"), summary.averageHoldDateAmount);
    response.insert(QStringLiteral("averageBuyAmount"), summary.averageBuyAmount);
    response.insert(QStringLiteral("averageHoldProfit"), summary.averageHoldProfit);
    response.insert(QStringLiteral("averageBuyInPrice"), summary.averageBuyInPrice);
    response.insert(QStringLiteral("averageSellPrice"), summary.averageSellPrice);
    response.insert(QStringLiteral("errorCode"), summary.errorCode);
    return response;
}

QCborMap ResponseFactory::sellOutPrice(const PositionCalculator::SellOutPrices &prices)
{
    QCborMap response;
    response.insert(QStringLiteral("function"), QStringLiteral("CalculateSellOutPriceResponse"));
    response.insert(QStringLiteral("quitFixPrice"), prices.quitFixPrice);
    response.insert(QStringLiteral("quitSellPrice"), prices.quitSellPrice);
    response.insert(QStringLiteral("fixPrice"), prices.fixPrice);
    response.insert(QStringLiteral("sellPrice"), prices.sellPrice);
    response.insert(QStringLiteral("errorCode"), prices.errorCode);
    return response;
}

QCborMap ResponseFactory::fixEffect(const PositionCalculator::FixEffect &effect)
{
    // One map per entry, in entry order from the low fix price up. An error leaves this as an
    // empty array.
    QCborArray list;
    for (const PositionCalculator::FixEffectEntry &entry : effect.entries) {
        QCborMap element;
        element.insert(QStringLiteral("fixPrice"), entry.fixPrice);
        element.insert(QStringLiteral("sellPrice"), entry.sellPrice);
        list.append(element);
    }
    QCborMap response;
    response.insert(QStringLiteral("function"), QStringLiteral("CalculateFixEffectResponse"));
    response.insert(QStringLiteral("fixEffectList"), list);
    response.insert(QStringLiteral("errorCode"), effect.errorCode);
    return response;
}

// The code and the error are passed separately because an empty store has no code to report.
QCborMap ResponseFactory::randomStockCode(const QString &stockCode, qint64 errorCode)
{
    QCborMap response;
    response.insert(QStringLiteral("function"), QStringLiteral("RandomStockCodeResponse"));
    response.insert(QStringLiteral("stockCode"), stockCode);
    response.insert(QStringLiteral("errorCode"), errorCode);
    return response;
}
