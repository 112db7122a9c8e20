#pragma once

#include <QString>

// What a broker charges on one trade: a commission (a rate with a minimum per trade) on buys
// and sells, a stamp duty on sells only and a transfer fee on both sides. Rates are fractions
// of the trade's value (0.00025 is 0.025 %), and their sum stays well below 1. Fees are exact,
// never rounded to the cent, so what is left of a sale grows continuously with its price and
// the price that leaves a given amount is exact. The default schedule charges nothing.
class FeeSchedule {
public:
    FeeSchedule() = default;
    FeeSchedule(double commissionRate, double minimumCommission, double stampDutyRate, double transferFeeRate);

    double commissionRate() const;
    double minimumCommission() const;
    double stampDutyRate() const;
    double transferFeeRate() const;

    // Fees of one trade of the given value (price × amount); a value of 0 is no trade and pays
    // nothing.
    double buyFee(double value) const;
    double sellFee(double value) const;

    // The value a sale must reach so that what is left after its fees is `proceeds`.
    double saleValueFor(double proceeds) const;
    // The largest value of a purchase whose cost and fees `money` pays for; 0 when it pays for
    // none.
    double purchaseValueFor(double money) const;

    // One line for the log, such as "commission 0.025% (at least 5), stamp duty 0.05% on
    // sells, transfer fee 0.001%", or "no fees".
    QString toString() const;

    bool operator==(const FeeSchedule &other) const;

private:
    double commission(double value) const;

    double m_commissionRate = 0.0;
    double m_minimumCommission = 0.0;
    double m_stampDutyRate = 0.0;
    double m_transferFeeRate = 0.0;
};
