#pragma once

#include "AssessErrorCode.h"

#include <QVector>

// The sell-out and fix-effect formulas. Pure functions of their inputs; no fees or taxes.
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

    static SellOutPrices sellOutPrices(const QVector<Transaction> &transactions, qint64 targetProfit);
    static FixEffect fixEffect(const FixEffectInput &input);

private:
    struct Position {
        qint64 amount = 0;
        double netCost = 0.0;
    };

    static Position positionOf(const QVector<Transaction> &transactions);
    static const Transaction *lastBuy(const QVector<Transaction> &transactions);
    static bool isValid(const FixEffectInput &input);
    static double sellPriceAfterFix(const FixEffectInput &input, qint64 fixPriceMilli);
    static double roundToCent(double price);
};
