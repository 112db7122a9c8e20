#pragma once

#include "FeeSchedule.h"

#include <QByteArray>

// The schedule of the README's worked example with fees: commission 0.025 % with at least 5.00
// a trade, stamp duty 0.05 % on sells, transfer fee 0.001 % on both sides.
namespace TypicalFees {
inline FeeSchedule schedule()
{
    return FeeSchedule(0.00025, 5.00, 0.0005, 0.00001);
}

// The same schedule as a fees file, as the README shows it.
inline QByteArray file()
{
    return QByteArrayLiteral("# My broker's fees\n"
                             "commission = 0.025%\n"
                             "minimum-commission = 5.00\n"
                             "stamp-duty = 0.05%\n"
                             "transfer-fee = 0.001%\n");
}
} // namespace TypicalFees
