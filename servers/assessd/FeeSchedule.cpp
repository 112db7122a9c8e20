#include "FeeSchedule.h"

#include <algorithm>

namespace {
// Short and exact for any value a fees file can give: 0.025, 5, 12.5.
QString decimal(double value)
{
    return QString::number(value, 'g', 12);
}
} // namespace

FeeSchedule::FeeSchedule(double commissionRate, double minimumCommission, double stampDutyRate, double transferFeeRate)
    : m_commissionRate(commissionRate)
    , m_minimumCommission(minimumCommission)
    , m_stampDutyRate(stampDutyRate)
    , m_transferFeeRate(transferFeeRate)
{
}

double FeeSchedule::commissionRate() const
{
    return m_commissionRate;
}

double FeeSchedule::minimumCommission() const
{
    return m_minimumCommission;
}

double FeeSchedule::stampDutyRate() const
{
    return m_stampDutyRate;
}

double FeeSchedule::transferFeeRate() const
{
    return m_transferFeeRate;
}

double FeeSchedule::buyFee(double value) const
{
    return commission(value) + m_transferFeeRate * value;
}

double FeeSchedule::sellFee(double value) const
{
    return buyFee(value) + m_stampDutyRate * value;
}

// What is left of a sale of value v, v - max(commissionRate v, minimum) - (stamp + transfer) v,
// is the smaller of two lines that both grow with v: the value that leaves `proceeds` is the
// larger of the values at which each line reaches it.
double FeeSchedule::saleValueFor(double proceeds) const
{
    const double sellRates = m_stampDutyRate + m_transferFeeRate;
    return std::max(proceeds / (1.0 - m_commissionRate - sellRates),
                    (proceeds + m_minimumCommission) / (1.0 - sellRates));
}

// A purchase of value v costs v + max(commissionRate v, minimum) + transfer v, the larger of two
// growing lines: the money pays for values up to the smaller of the values where each reaches it.
double FeeSchedule::purchaseValueFor(double money) const
{
    return std::max(0.0, std::min(money / (1.0 + m_commissionRate + m_transferFeeRate),
                                  (money - m_minimumCommission) / (1.0 + m_transferFeeRate)));
}

QString FeeSchedule::toString() const
{
    if (*this == FeeSchedule()) {
        return QStringLiteral("no fees");
    }
    return QStringLiteral("commission %1% (at least %2), stamp duty %3% on sells, transfer fee %4%")
        .arg(decimal(m_commissionRate * 100.0), decimal(m_minimumCommission), decimal(m_stampDutyRate * 100.0),
             decimal(m_transferFeeRate * 100.0));
}

bool FeeSchedule::operator==(const FeeSchedule &other) const
{
    return m_commissionRate == other.m_commissionRate && m_minimumCommission == other.m_minimumCommission &&
           m_stampDutyRate == other.m_stampDutyRate && m_transferFeeRate == other.m_transferFeeRate;
}

double FeeSchedule::commission(double value) const
{
    return value > 0.0 ? std::max(m_commissionRate * value, m_minimumCommission) : 0.0;
}
