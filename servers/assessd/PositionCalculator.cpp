/*
 * Computes sell-out prices for a trade history and a table of sell prices over a range of fix
 * prices, with every trade paying the given fee schedule. sellOutPrices folds the transactions
 * into a held amount and a net cost through positionOf and costOf, asks the schedule for the sale
 * value that covers that cost (plus a profit), and divides it by the shares. fixEffect validates
 * its input, walks the fix price in thousandths from low to high, and gets each entry from
 * sellPriceAfterFix, rounded to cents.
 */
#include "PositionCalculator.h"

#include "PriceUnits.h"

#include <cmath>

PositionCalculator::SellOutPrices PositionCalculator::sellOutPrices(const QVector<Transaction> &transactions,
                                                                    qint64 targetProfit, const FeeSchedule &fees)
{
    // The whole history gives the position; the last buy is the trade that the fixed pair of
    // prices assumes is made once more.
    const Position held = positionOf(transactions, fees);
    const Transaction *buy = lastBuy(transactions);
    // A history whose sells match or exceed its buys, or that has no buy at all, gets only the
    // error code and zeroed prices.
    if (held.amount <= 0 || buy == nullptr) {
        return {AssessErrorCode::NothingHeld};
    }
    const double heldAmount = static_cast<double>(held.amount);
    // The fixed case adds the last buy again at its own price and amount, fees included, to the
    // held shares and their cost.
    const double fixedAmount = heldAmount + static_cast<double>(buy->amount);
    const double fixedCost = held.netCost + costOf(*buy, fees);

    SellOutPrices prices;
    // Each price is the sale value that the schedule says recovers the cost, divided by the shares
    // sold; the quit prices recover the cost alone, with no profit.
    prices.sellPrice = fees.saleValueFor(held.netCost + static_cast<double>(targetProfit)) / heldAmount;
    prices.quitSellPrice = fees.saleValueFor(held.netCost) / heldAmount;
    prices.fixPrice = fees.saleValueFor(fixedCost + static_cast<double>(targetProfit)) / fixedAmount;
    prices.quitFixPrice = fees.saleValueFor(fixedCost) / fixedAmount;
    return prices;
}

PositionCalculator::FixEffect PositionCalculator::fixEffect(const FixEffectInput &input, const FeeSchedule &fees)
{
    if (!isValid(input)) {
        return {AssessErrorCode::ValueInvalid, {}};
    }
    const qint64 lowMilli = PriceUnits::toMilli(input.fixLowPrice);
    // Whole steps of 0.01: low 2.00 and high 2.05 give (2050 - 2000) / 10 + 1 = 6 entries. A range
    // that is not a multiple of 10 thousandths drops the remainder, so 2.000 to 2.015 gives 2
    // entries, 2.000 and 2.010.
    const qint64 steps = (PriceUnits::toMilli(input.fixHighPrice) - lowMilli) / FixStepMilli + 1;
    if (steps > MaximumFixSteps) {
        return {AssessErrorCode::PriceRangeTooLarge, {}};
    }
    FixEffect effect;
    // The reserve is bounded because the step count was checked against MaximumFixSteps just
    // above.
    effect.entries.reserve(static_cast<int>(steps));
    for (qint64 step = 0; step < steps; ++step) {
        const qint64 fixPriceMilli = lowMilli + step * FixStepMilli;
        effect.entries.append(
            {PriceUnits::fromMilli(fixPriceMilli), roundToCent(sellPriceAfterFix(input, fixPriceMilli, fees))});
    }
    return effect;
}

PositionCalculator::Position PositionCalculator::positionOf(const QVector<Transaction> &transactions,
                                                            const FeeSchedule &fees)
{
    Position position;
    for (const Transaction &transaction : transactions) {
        // Sells lower the amount, and costOf makes them lower the net cost as well.
        position.amount += transaction.side == Side::Buy ? transaction.amount : -transaction.amount;
        position.netCost += costOf(transaction, fees);
    }
    return position;
}

// What a buy paid, fees included, or minus what a sell brought in after its fees.
double PositionCalculator::costOf(const Transaction &transaction, const FeeSchedule &fees)
{
    const double value = transaction.price * static_cast<double>(transaction.amount);
    if (transaction.side == Side::Buy) {
        return value + fees.buyFee(value);
    }
    // Negative, so a sell reduces the net cost by what it brought in after its fee.
    return -(value - fees.sellFee(value));
}

const PositionCalculator::Transaction *PositionCalculator::lastBuy(const QVector<Transaction> &transactions)
{
    // Scans from the end, so the latest buy is found even when sells follow it.
    for (auto it = transactions.crbegin(); it != transactions.crend(); ++it) {
        if (it->side == Side::Buy) {
            return &*it;
        }
    }
    return nullptr;
}

bool PositionCalculator::isValid(const FixEffectInput &input)
{
    // The hold amount must be positive, while money and profit may be zero. The low and high
    // bounds are compared in thousandths, so two prices that round to the same thousandth pass as
    // equal.
    return PriceUnits::isPrice(input.holdPrice) && input.holdAmount > 0 &&
           PriceUnits::isQuantity(static_cast<double>(input.holdAmount)) &&
           PriceUnits::isQuantity(static_cast<double>(input.moneyInput)) &&
           PriceUnits::isQuantity(static_cast<double>(input.expectedProfit)) &&
           PriceUnits::isPrice(input.fixLowPrice) && PriceUnits::isPrice(input.fixHighPrice) &&
           PriceUnits::toMilli(input.fixLowPrice) <= PriceUnits::toMilli(input.fixHighPrice);
}

// The position held counts as one buy at the hold price; the fix buy spends what is left of the
// money after its own fees.
double PositionCalculator::sellPriceAfterFix(const FixEffectInput &input, qint64 fixPriceMilli, const FeeSchedule &fees)
{
    // Whole lots only; when the money does not cover one lot, bought is 0 and the entry reflects
    // the held shares alone.
    const qint64 bought = PriceUnits::affordableAmount(static_cast<double>(input.moneyInput), fixPriceMilli, fees);
    // The hold price is rounded to whole thousandths first, to match the fix price, which is
    // already kept in thousandths.
    const double heldValue =
        PriceUnits::fromMilli(PriceUnits::toMilli(input.holdPrice)) * static_cast<double>(input.holdAmount);
    const double fixValue = PriceUnits::fromMilli(fixPriceMilli) * static_cast<double>(bought);
    // Each buy pays its own buy fee on its own value.
    const double cost = heldValue + fees.buyFee(heldValue) + fixValue + fees.buyFee(fixValue);
    const double amount = static_cast<double>(input.holdAmount + bought);
    return fees.saleValueFor(cost + static_cast<double>(input.expectedProfit)) / amount;
}

// The client shows this list as received, so it gets the same half-up cent rounding that the
// client applies to the other responses.
double PositionCalculator::roundToCent(double price)
{
    // Half-up to the cent: 2.3456 becomes 234.56 + 0.5 = 235.06, which floors to 235 and gives
    // 2.35.
    return std::floor(price * 100.0 + 0.5) / 100.0;
}
