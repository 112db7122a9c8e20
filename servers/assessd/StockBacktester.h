#pragma once

#include "AssessErrorCode.h"
#include "FeeSchedule.h"

#include <QVector>

#include <optional>

// Replays a stock's daily closes: every day is tried as a buy day and the position is sold at
// the first later close whose profit, after the fees of the buy and the sell, reaches the
// target.
class StockBacktester {
public:
    struct Summary {
        qint64 errorCode = AssessErrorCode::None;
        qint64 averageHoldDateAmount = 0;
        double averageHoldProfit = 0.0;
        double averageBuyInPrice = 0.0;
        double averageSellPrice = 0.0;
        qint64 averageBuyAmount = 0;
    };

    static constexpr int MinimumTradingDays = 20;

    static Summary run(const QVector<double> &closingPrices, double moneyInput, double expectedProfit,
                       const FeeSchedule &fees = FeeSchedule());

private:
    struct Trade {
        qint64 holdDays;
        double profit;
        double buyPrice;
        double sellPrice;
        qint64 amount;
    };

    static qint64 precheck(const QVector<qint64> &closesMilli, double moneyInput, double expectedProfit,
                           const FeeSchedule &fees);
    static QVector<Trade> tradesReachingTarget(const QVector<qint64> &closesMilli, double moneyInput,
                                               double expectedProfit, const FeeSchedule &fees);
    static std::optional<Trade> tradeFrom(const QVector<qint64> &closesMilli, int buyDay, double moneyInput,
                                          double expectedProfit, const FeeSchedule &fees);
    static Summary averageOf(const QVector<Trade> &trades);
};
