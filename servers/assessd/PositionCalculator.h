#pragma once

#include "AssessErrorCode.h"
#include "FeeSchedule.h"

#include <QVector>

// The sell-out and fix-effect formulas. Pure functions of their inputs; every trade, past or
// planned, pays the fees of the schedule (none by default).
class PositionCalculator {
public:
    enum class Side { Buy, Sell };

    struct Transaction {
        Side side;
        double price;
        qint64 amount;
    };

    struct SellOutPrices {
        qint64 errorCode = AssessErrorCode::None;
        double sellPrice = 0.0;
        double quitSellPrice = 0.0;
        double fixPrice = 0.0;
        double quitFixPrice = 0.0;
    };

    struct FixEffectInput {
        double holdPrice;
        qint64 holdAmount;
        qint64 moneyInput;
        double fixLowPrice;
        double fixHighPrice;
        qint64 expectedProfit;
    };

    struct FixEffectEntry {
        double fixPrice;
        double sellPrice;
    };

    struct FixEffect {
        qint64 errorCode = AssessErrorCode::None;
        QVector<FixEffectEntry> entries;
    };

    // Keeps every fix-effect answer inside one UDP datagram (about 38 bytes per entry).
    static constexpr qint64 MaximumFixSteps = 1000;
    static constexpr qint64 FixStepMilli = 10;

    static SellOutPrices sellOutPrices(const QVector<Transaction> &transactions, qint64 targetProfit,
                                       const FeeSchedule &fees = FeeSchedule());
    static FixEffect fixEffect(const FixEffectInput &input, const FeeSchedule &fees = FeeSchedule());

private:
    // Net cost counts what the trades paid and received, fees included.
    struct Position {
        qint64 amount = 0;
        double netCost = 0.0;
    };

    static Position positionOf(const QVector<Transaction> &transactions, const FeeSchedule &fees);
    static double costOf(const Transaction &transaction, const FeeSchedule &fees);
    static const Transaction *lastBuy(const QVector<Transaction> &transactions);
    static bool isValid(const FixEffectInput &input);
    static double sellPriceAfterFix(const FixEffectInput &input, qint64 fixPriceMilli, const FeeSchedule &fees);
    static double roundToCent(double price);
};
