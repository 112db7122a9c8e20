#pragma once

#include "PositionCalculator.h"
#include "StockBacktester.h"

#include <QCborMap>

// Builds the response maps: "function" first, then the result fields, then "errorCode".
// Prices are float64 and counts are integers; a failed response keeps every key, zeroed.
class ResponseFactory {
public:
    static QCborMap stockAssess(const StockBacktester::Summary &summary);
    static QCborMap sellOutPrice(const PositionCalculator::SellOutPrices &prices);
    static QCborMap fixEffect(const PositionCalculator::FixEffect &effect);
    static QCborMap randomStockCode(const QString &stockCode, qint64 errorCode);
};
