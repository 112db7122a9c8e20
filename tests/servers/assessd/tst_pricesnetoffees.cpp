/*
 * Checks that PositionCalculator and StockBacktester take a FeeSchedule into account in every
 * answer. The README inputs are answered three ways: with TypicalFees::schedule(), with schedules
 * that each turn on a single fee (the commission minimum, the commission rate or stamp duty), and
 * with an all-zero schedule that must reproduce the fee-free answers exactly. Answers that include
 * fees are compared with matchesToTheCent. The zero-fee answers are compared with QCOMPARE.
 */
#include "PositionCalculator.h"
#include "StockBacktester.h"
#include "TypicalFees.h"

#include <QTest>

#include <cmath>

using Side = PositionCalculator::Side;
using Transactions = QVector<PositionCalculator::Transaction>;
using Input = PositionCalculator::FixEffectInput;
using Closes = QVector<double>;
// sellPrice, quitSellPrice, fixPrice, quitFixPrice; or the sellPrice of each fix step.
using Prices = QVector<double>;

// These declarations let the types serve as QTest data columns read back with QFETCH.
Q_DECLARE_METATYPE(FeeSchedule)
Q_DECLARE_METATYPE(Transactions)
Q_DECLARE_METATYPE(Input)

namespace {
// The README's worked examples: two buys and a sell; a fix from 8.00 to 8.02; twenty closes.
const Transactions ReadmeTransactions{{Side::Buy, 10.00, 1000}, {Side::Buy, 8.00, 1000}, {Side::Sell, 9.00, 500}};
// The range from 8.00 to 8.02 moves in steps of one cent, so each fix effect built from this input
// has three entries.
const Input ReadmeFix{10.00, 1000, 5000, 8.00, 8.02, 500};

// Five closes that vary, followed by fifteen flat closes at 5.00, give twenty closes in all.
const Closes ReadmeCloses = Closes{5.00, 5.50, 4.00, 4.20, 4.60} + Closes(15, 5.00);

// Collects the sellPrice of each entry in order, so a whole fix effect can be compared as one
// vector.
Prices sellPricesOf(const PositionCalculator::FixEffect &effect)
{
    Prices prices;
    for (const PositionCalculator::FixEffectEntry &entry : effect.entries) {
        prices.append(entry.sellPrice);
    }
    return prices;
}

// The page shows prices to the cent; the README gives them to five decimals.
bool matchesToTheCent(double price, double expected)
{
    // Both checks must hold: the prices must agree once rounded to cents, and they must lie within
    // 0.000005 of each other. For example, 9.686594 against the README's 9.68659 rounds to 969
    // cents on both sides and differs by 0.000004, so it passes.
    return qRound64(price * 100.0) == qRound64(expected * 100.0) && std::abs(price - expected) <= 0.000005;
}
} // namespace

class PricesNetOfFeesTest : public QObject {
    Q_OBJECT

private slots:
    void sellOutPricesPayEveryFee_data();
    void sellOutPricesPayEveryFee();
    void fixEffectPaysEveryFee_data();
    void fixEffectPaysEveryFee();
    void backtestPaysEveryFee();
    void backtestRefusesWhatOnlyWorksWithoutFees_data();
    void backtestRefusesWhatOnlyWorksWithoutFees();
    void zeroScheduleKeepsEveryAnswer();
};

void PricesNetOfFeesTest::sellOutPricesPayEveryFee_data()
{
    QTest::addColumn<FeeSchedule>("fees");
    QTest::addColumn<Transactions>("transactions");
    QTest::addColumn<qint64>("targetProfit");
    QTest::addColumn<Prices>("prices");

    // A commission of 0.1 % with a 5.00 minimum, and no stamp duty.
    const FeeSchedule commissionOnly(0.001, 5.00, 0.0, 0.0);
    QTest::newRow("README example") << TypicalFees::schedule() << ReadmeTransactions << qint64(1000)
                                    << Prices{9.68659, 9.01958, 9.01587, 8.61557};
    // 200 at 10.00 pays the minimum 5.00 (0.1 % is 2.00); so does every sale below 5,000.
    QTest::newRow("minimum commission") << commissionOnly << Transactions{{Side::Buy, 10.00, 200}} << qint64(100)
                                        << Prices{2110.0 / 200, 2010.0 / 200, 4115.0 / 400, 4015.0 / 400};
    // 10,000 at 10.00 pays 0.1 %, 100.00; so does every sale above 5,000.
    QTest::newRow("commission rate") << commissionOnly << Transactions{{Side::Buy, 10.00, 10000}} << qint64(1000)
                                     << Prices{101100.0 / 0.999 / 10000, 100100.0 / 0.999 / 10000,
                                               201200.0 / 0.999 / 20000, 200200.0 / 0.999 / 20000};
    // The buys pay nothing; the past sell of 6,000 pays 6.00 and so leaves 5,994.
    QTest::newRow("stamp duty on sells only")
        << FeeSchedule(0.0, 0.0, 0.001, 0.0) << Transactions{{Side::Buy, 10.00, 1000}, {Side::Sell, 12.00, 500}}
        << qint64(500)
        << Prices{4506.0 / 0.999 / 500, 4006.0 / 0.999 / 500, 14506.0 / 0.999 / 1500, 14006.0 / 0.999 / 1500};
}

void PricesNetOfFeesTest::sellOutPricesPayEveryFee()
{
    QFETCH(FeeSchedule, fees);
    QFETCH(Transactions, transactions);
    QFETCH(qint64, targetProfit);
    QFETCH(Prices, prices);

    const PositionCalculator::SellOutPrices answer =
        PositionCalculator::sellOutPrices(transactions, targetProfit, fees);

    QCOMPARE(answer.errorCode, qint64(AssessErrorCode::None));
    const Prices answered{answer.sellPrice, answer.quitSellPrice, answer.fixPrice, answer.quitFixPrice};
    // On failure, the message shows which of the four prices differs and prints it to eight
    // decimals.
    for (int index = 0; index < prices.size(); ++index) {
        QVERIFY2(matchesToTheCent(answered.at(index), prices.at(index)),
                 qPrintable(QStringLiteral("price %1 is %2").arg(index).arg(answered.at(index), 0, 'f', 8)));
    }
}

void PricesNetOfFeesTest::fixEffectPaysEveryFee_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<Prices>("sellPrices");

    // With typical fees, every step answers 9.58. The fee-free answers are 9.56, 9.57 and 9.57.
    QTest::newRow("README example") << ReadmeFix << Prices{9.58, 9.58, 9.58};
    // 4,805 pays for 600 at 8.00 only without fees: 4,800 + 5.048 is more. 500 it is.
    QTest::newRow("fees leave fewer lots") << Input{10.00, 1000, 4805, 8.00, 8.00, 0} << Prices{9.35};
    // Held 2,000 + 5.02, sold with the minimum: 2,010.02 / 0.99949 / 200 = 10.055. A fix that
    // buys nothing would add 5.00 more, and 10.08, if it paid the minimum commission.
    QTest::newRow("no lot bought, no fee paid") << Input{10.00, 200, 500, 8.00, 8.00, 0} << Prices{10.06};
}

void PricesNetOfFeesTest::fixEffectPaysEveryFee()
{
    QFETCH(Input, input);

    const PositionCalculator::FixEffect effect = PositionCalculator::fixEffect(input, TypicalFees::schedule());

    QCOMPARE(effect.errorCode, qint64(AssessErrorCode::None));
    // QTEST compares the collected sell prices with the "sellPrices" column of the current row.
    QTEST(sellPricesOf(effect), "sellPrices");
}

void PricesNetOfFeesTest::backtestPaysEveryFee()
{
    // Fees change which buy days reach the target. Compared with the zero-schedule run below, the
    // hold goes from 1 day to 2, the buy-in price from 4.40 to 4.10, the sell price from 4.90 to
    // 4.60, and the amount from 267 to 300.
    const StockBacktester::Summary summary = StockBacktester::run(ReadmeCloses, 1300.0, 100.0, TypicalFees::schedule());

    QCOMPARE(summary.errorCode, qint64(AssessErrorCode::None));
    QCOMPARE(summary.averageHoldDateAmount, qint64(2));
    QVERIFY2(matchesToTheCent(summary.averageHoldProfit, 139.2839),
             qPrintable(QString::number(summary.averageHoldProfit, 'f', 8)));
    QCOMPARE(summary.averageBuyInPrice, 4.10);
    QCOMPARE(summary.averageSellPrice, 4.60);
    QCOMPARE(summary.averageBuyAmount, qint64(300));
}

void PricesNetOfFeesTest::backtestRefusesWhatOnlyWorksWithoutFees_data()
{
    QTest::addColumn<Closes>("closes");
    QTest::addColumn<double>("moneyInput");
    QTest::addColumn<double>("expectedProfit");
    QTest::addColumn<qint64>("errorCode");

    // 1,500 buys exactly 100 shares at 15.00, so any buy fee pushes the cost of one lot above the
    // money. In the second row, 100 shares gaining 0.10 make exactly the 10 target, and fees then
    // leave the profit short on every day.
    QTest::newRow("one lot and its fees cost more than the money")
        << Closes{15.00} + Closes(19, 15.10) << 1500.0 << 1.0 << qint64(AssessErrorCode::StockPriceTooHigh);
    QTest::newRow("a profit that reaches the target before fees only")
        << Closes{10.00} + Closes(19, 10.10) << 1100.0 << 10.0 << qint64(AssessErrorCode::StockDataNotEnough);
}

void PricesNetOfFeesTest::backtestRefusesWhatOnlyWorksWithoutFees()
{
    QFETCH(Closes, closes);
    QFETCH(double, moneyInput);
    QFETCH(double, expectedProfit);
    QFETCH(qint64, errorCode);

    // The call without a schedule must succeed, which shows that the error in the next line comes
    // from the fees alone.
    QCOMPARE(StockBacktester::run(closes, moneyInput, expectedProfit).errorCode, qint64(AssessErrorCode::None));
    QCOMPARE(StockBacktester::run(closes, moneyInput, expectedProfit, TypicalFees::schedule()).errorCode, errorCode);
}

// The README's examples without fees, answered through a schedule of zeros.
void PricesNetOfFeesTest::zeroScheduleKeepsEveryAnswer()
{
    const FeeSchedule zero(0.0, 0.0, 0.0, 0.0);

    const PositionCalculator::SellOutPrices prices = PositionCalculator::sellOutPrices(ReadmeTransactions, 1000, zero);
    // 1,500 shares are held at a net cost of 18,000 - 4,500 = 13,500. Adding the 1,000 target
    // gives 14,500, and 13,500 / 1,500 gives the quitSellPrice of 9.00.
    QCOMPARE(prices.sellPrice, 14500.0 / 1500.0);
    QCOMPARE(prices.quitSellPrice, 9.00);
    QCOMPARE(prices.fixPrice, 9.00);
    QCOMPARE(prices.quitFixPrice, 8.60);

    QCOMPARE(sellPricesOf(PositionCalculator::fixEffect(ReadmeFix, zero)), (Prices{9.56, 9.57, 9.57}));

    const StockBacktester::Summary summary = StockBacktester::run(ReadmeCloses, 1300.0, 100.0, zero);
    QCOMPARE(summary.averageHoldDateAmount, qint64(1));
    QCOMPARE(summary.averageHoldProfit, 400.0 / 3.0);
    QCOMPARE(summary.averageBuyInPrice, 4.40);
    QCOMPARE(summary.averageSellPrice, 4.90);
    QCOMPARE(summary.averageBuyAmount, qint64(267));
}

QTEST_GUILESS_MAIN(PricesNetOfFeesTest)
#include "tst_pricesnetoffees.moc"
