/*
 * Backtests a target-profit strategy over a series of daily closes and returns the averaged
 * outcome. run converts the closes to integer milli units, lets precheck reject bad input, has
 * tradesReachingTarget try every day as a buy day through tradeFrom, and hands the trades found to
 * averageOf. Any failure comes back as a Summary whose errorCode is set and whose other fields
 * keep their zero defaults.
 */
#include "StockBacktester.h"

#include "PriceUnits.h"

#include <algorithm>

StockBacktester::Summary StockBacktester::run(const QVector<double> &closingPrices, double moneyInput,
                                              double expectedProfit, const FeeSchedule &fees)
{
    // Integer prices make the price differences in tradeFrom exact, with no drift from adding
    // doubles.
    QVector<qint64> closesMilli;
    closesMilli.reserve(closingPrices.size());
    for (double close : closingPrices) {
        closesMilli.append(PriceUnits::toMilli(close));
    }
    const qint64 errorCode = precheck(closesMilli, moneyInput, expectedProfit, fees);
    if (errorCode != AssessErrorCode::None) {
        return {errorCode};
    }
    // Trades are only found when some later close covers the target plus both fees; with none, the
    // history is treated as too short.
    const QVector<Trade> trades = tradesReachingTarget(closesMilli, moneyInput, expectedProfit, fees);
    if (trades.isEmpty()) {
        return {AssessErrorCode::StockDataNotEnough};
    }
    return averageOf(trades);
}

qint64 StockBacktester::precheck(const QVector<qint64> &closesMilli, double moneyInput, double expectedProfit,
                                 const FeeSchedule &fees)
{
    if (!PriceUnits::isQuantity(moneyInput) || !PriceUnits::isQuantity(expectedProfit)) {
        return AssessErrorCode::ValueInvalid;
    }
    if (closesMilli.size() < MinimumTradingDays) {
        return AssessErrorCode::StockDataNotEnough;
    }
    // Dereferencing is sound here because the size check above guarantees at least
    // MinimumTradingDays closes.
    const qint64 cheapest = *std::min_element(closesMilli.cbegin(), closesMilli.cend());
    if (cheapest <= 0) {
        return AssessErrorCode::ValueInvalid;
    }
    // If even the cheapest close buys zero shares, every day would, so the run stops before
    // scanning.
    if (PriceUnits::affordableAmount(moneyInput, cheapest, fees) == 0) {
        return AssessErrorCode::StockPriceTooHigh;
    }
    return AssessErrorCode::None;
}

QVector<StockBacktester::Trade> StockBacktester::tradesReachingTarget(const QVector<qint64> &closesMilli,
                                                                      double moneyInput, double expectedProfit,
                                                                      const FeeSchedule &fees)
{
    QVector<Trade> trades;
    for (int buyDay = 0; buyDay < closesMilli.size(); ++buyDay) {
        if (const std::optional<Trade> trade = tradeFrom(closesMilli, buyDay, moneyInput, expectedProfit, fees)) {
            trades.append(*trade);
        }
    }
    return trades;
}

std::optional<StockBacktester::Trade> StockBacktester::tradeFrom(const QVector<qint64> &closesMilli, int buyDay,
                                                                 double moneyInput, double expectedProfit,
                                                                 const FeeSchedule &fees)
{
    const qint64 buyMilli = closesMilli.at(buyDay);
    // A dearer day than the cheapest can still buy nothing, so it just contributes no trade.
    const qint64 amount = PriceUnits::affordableAmount(moneyInput, buyMilli, fees);
    if (amount == 0) {
        return std::nullopt;
    }
    const double shares = static_cast<double>(amount);
    const double targetMilli = static_cast<double>(PriceUnits::toMilli(expectedProfit));
    // The fee on the buy value is scaled by 1000 into the same milli units as the gross profit.
    const double buyFeeMilli = 1000.0 * fees.buyFee(PriceUnits::fromMilli(buyMilli) * shares);
    const auto buy = closesMilli.cbegin() + buyDay;
    const auto end = closesMilli.cend();
    for (auto sell = buy + 1; sell != end; ++sell) {
        const qint64 sellMilli = *sell;
        // For example, buying at 10000 and closing at 10600 with 100 shares gives a gross of
        // 60000; with a target of 50000 and a buy fee of 5000, 60000 reaches 55000, so the sell
        // fee is then computed.
        const double grossMilli = static_cast<double>(sellMilli - buyMilli) * shares;
        // No fee is negative, so the sell's fee only matters once the gross profit covers the
        // target and the buy's fee; most closes of a long history never get there.
        if (grossMilli < targetMilli + buyFeeMilli) {
            continue;
        }
        const double profitMilli =
            grossMilli - buyFeeMilli - 1000.0 * fees.sellFee(PriceUnits::fromMilli(sellMilli) * shares);
        if (profitMilli >= targetMilli) {
            // holdDays is the distance between the two iterators, so a buy on day 3 sold on day 5
            // holds for 2.
            return Trade{sell - buy, profitMilli / 1000.0, PriceUnits::fromMilli(buyMilli),
                         PriceUnits::fromMilli(sellMilli), amount};
        }
    }
    return std::nullopt;
}

StockBacktester::Summary StockBacktester::averageOf(const QVector<Trade> &trades)
{
    double holdDays = 0.0;
    double amount = 0.0;
    Summary summary;
    for (const Trade &trade : trades) {
        holdDays += static_cast<double>(trade.holdDays);
        amount += static_cast<double>(trade.amount);
        summary.averageHoldProfit += trade.profit;
        summary.averageBuyInPrice += trade.buyPrice;
        summary.averageSellPrice += trade.sellPrice;
    }
    // The count is never zero, because run returns an error before calling this with no trades.
    const double count = static_cast<double>(trades.size());
    // Day and share counts are averaged as doubles, then rounded to the nearest whole number.
    summary.averageHoldDateAmount = qRound64(holdDays / count);
    summary.averageBuyAmount = qRound64(amount / count);
    summary.averageHoldProfit /= count;
    summary.averageBuyInPrice /= count;
    summary.averageSellPrice /= count;
    return summary;
}
