#pragma once

#include <QtGlobal>

// Values of the errorCode field of every response. The clients know texts for the 1xxxx and
// 9xxxx codes; the 3xxxx codes are this server's answers to input it cannot compute with.
namespace AssessErrorCode {
enum Code : qint64 {
    None = 0,
    StockPriceTooHigh = 10285,
    StockDataNotEnough = 10362,
    StockCodeInvalid = 95059,
    TransactionListInvalid = 30001,
    NothingHeld = 30002,
    ValueInvalid = 30003,
    PriceRangeTooLarge = 30004,
};
}
