#pragma once

#include "FeeSchedule.h"

#include <QtGlobal>

#include <cmath>

// Prices are compared and divided in whole thousandths, the finest unit the clients enter,
// so that values widened from single precision (2.99f is 2.9900000095...) count exactly.
namespace PriceUnits {
constexpr qint64 LotSize = 100;
constexpr double MaximumPrice = 1e6;
constexpr double MaximumQuantity = 1e12;

inline qint64 toMilli(double value)
{
    return std::llround(value * 1000.0);
}

inline double fromMilli(qint64 milli)
{
    return static_cast<double>(milli) / 1000.0;
}

inline bool isPrice(double value)
{
    return std::isfinite(value) && value > 0.0 && value <= MaximumPrice && toMilli(value) > 0;
}

inline bool isQuantity(double value)
{
    return std::isfinite(value) && value >= 0.0 && value <= MaximumQuantity;
}

// Whole lots of LotSize that the money buys at the price, paying the buy's fees from it too.
inline qint64 affordableAmount(double money, qint64 priceMilli, const FeeSchedule &fees)
{
    return toMilli(fees.purchaseValueFor(money)) / (priceMilli * LotSize) * LotSize;
}
} // namespace PriceUnits
