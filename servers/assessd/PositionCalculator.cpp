#include "PositionCalculator.h"

#include "PriceUnits.h"

#include <cmath>

PositionCalculator::SellOutPrices PositionCalculator::sellOutPrices(const QVector<Transaction> &transactions,
                                                                    qint64 targetProfit)
{
    const Position held = positionOf(transactions);
    const Transaction *buy = lastBuy(transactions);
    if (held.amount <= 0 || buy == nullptr) {
        return {AssessErrorCode::NothingHeld};
    }
    const double heldAmount = static_cast<double>(held.amount);
    const double fixedAmount = heldAmount + static_cast<double>(buy->amount);
    const double fixedCost = held.netCost + buy->price * static_cast<double>(buy->amount);

    SellOutPrices prices;
    prices.sellPrice = (held.netCost + static_cast<double>(targetProfit)) / heldAmount;
    prices.quitSellPrice = held.netCost / heldAmount;
    prices.fixPrice = (fixedCost + static_cast<double>(targetProfit)) / fixedAmount;
    prices.quitFixPrice = fixedCost / fixedAmount;
    return prices;
}

PositionCalculator::FixEffect PositionCalculator::fixEffect(const FixEffectInput &input)
{
    if (!isValid(input)) {
        return {AssessErrorCode::ValueInvalid, {}};
    }
    const qint64 lowMilli = PriceUnits::toMilli(input.fixLowPrice);
    const qint64 steps = (PriceUnits::toMilli(input.fixHighPrice) - lowMilli) / FixStepMilli + 1;
    if (steps > MaximumFixSteps) {
        return {AssessErrorCode::PriceRangeTooLarge, {}};
    }
    FixEffect effect;
    effect.entries.reserve(static_cast<int>(steps));
    for (qint64 step = 0; step < steps; ++step) {
        const qint64 fixPriceMilli = lowMilli + step * FixStepMilli;
        effect.entries.append(
            {PriceUnits::fromMilli(fixPriceMilli), roundToCent(sellPriceAfterFix(input, fixPriceMilli))});
    }
    return effect;
}

PositionCalculator::Position PositionCalculator::positionOf(const QVector<Transaction> &transactions)
{
    Position position;
    for (const Transaction &transaction : transactions) {
        const qint64 sign = transaction.side == Side::Buy ? 1 : -1;
        position.amount += sign * transaction.amount;
        position.netCost += static_cast<double>(sign) * transaction.price * static_cast<double>(transaction.amount);
    }
    return position;
}

const PositionCalculator::Transaction *PositionCalculator::lastBuy(const QVector<Transaction> &transactions)
{
    for (auto it = transactions.crbegin(); it != transactions.crend(); ++it) {
        if (it->side == Side::Buy) {
            return &*it;
        }
    }
    return nullptr;
}

bool PositionCalculator::isValid(const FixEffectInput &input)
{
    return PriceUnits::isPrice(input.holdPrice) && input.holdAmount > 0 &&
           PriceUnits::isQuantity(static_cast<double>(input.holdAmount)) &&
           PriceUnits::isQuantity(static_cast<double>(input.moneyInput)) &&
           PriceUnits::isQuantity(static_cast<double>(input.expectedProfit)) &&
           PriceUnits::isPrice(input.fixLowPrice) && PriceUnits::isPrice(input.fixHighPrice) &&
           PriceUnits::toMilli(input.fixLowPrice) <= PriceUnits::toMilli(input.fixHighPrice);
}

double PositionCalculator::sellPriceAfterFix(const FixEffectInput &input, qint64 fixPriceMilli)
{
    const qint64 bought = PriceUnits::affordableAmount(static_cast<double>(input.moneyInput), fixPriceMilli);
    const double heldCost =
        PriceUnits::fromMilli(PriceUnits::toMilli(input.holdPrice)) * static_cast<double>(input.holdAmount);
    const double fixCost = PriceUnits::fromMilli(fixPriceMilli) * static_cast<double>(bought);
    const double amount = static_cast<double>(input.holdAmount + bought);
    return (heldCost + fixCost + static_cast<double>(input.expectedProfit)) / amount;
}

// The client shows this list as received, so it gets the same half-up cent rounding that the
// client applies to the other responses.
double PositionCalculator::roundToCent(double price)
{
    return std::floor(price * 100.0 + 0.5) / 100.0;
}
