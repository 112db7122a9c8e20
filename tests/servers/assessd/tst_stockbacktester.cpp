/*
 * Tests StockBacktester::run without a fee schedule, using short price series padded to
 * StockBacktester::MinimumTradingDays. The first table checks the averaged summary when some buy
 * days reach the target. The second checks the error code when no answer can be given, and that
 * averageBuyAmount then stays 0.
 */
#include "StockBacktester.h"

#include <QTest>

#include <limits>

using Closes = QVector<double>;

namespace {
// The prices followed by flat days at the last price, up to the shortest usable history.
Closes padded(Closes closes)
{
    // closes must not be empty, since the last close is repeated to fill the series. For example,
    // {10.00, 10.10} becomes 10.00 followed by repeated 10.10s.
    while (closes.size() < StockBacktester::MinimumTradingDays) {
        closes.append(closes.last());
    }
    return closes;
}
} // namespace

class StockBacktesterTest : public QObject {
    Q_OBJECT

private slots:
    void averagesTheBuyDaysThatReachTheTarget_data();
    void averagesTheBuyDaysThatReachTheTarget();
    void reportsWhatKeepsTheBacktestFromAnswering_data();
    void reportsWhatKeepsTheBacktestFromAnswering();
};

void StockBacktesterTest::averagesTheBuyDaysThatReachTheTarget_data()
{
    QTest::addColumn<Closes>("closes");
    QTest::addColumn<double>("moneyInput");
    QTest::addColumn<double>("expectedProfit");
    QTest::addColumn<qint64>("holdDays");
    QTest::addColumn<double>("profit");
    QTest::addColumn<double>("buyInPrice");
    QTest::addColumn<double>("sellPrice");
    QTest::addColumn<qint64>("buyAmount");

    // Only 100-share lots are bought. At 5.00 the money buys 200 shares, sold at 5.50 for 100. At
    // 4.00 it buys 300, sold at 4.60 for 180. At 4.20 it buys 300, sold at 4.60 for 120. At 4.60,
    // 200 shares never make 100. The averages are therefore 400/3 profit, a 4.40 buy, a 4.90 sell,
    // 800/3 rounded to 267 shares, and holds of 1, 2 and 1 days rounding to 1.
    QTest::newRow("three of twenty buy days reach the target")
        << padded({5.00, 5.50, 4.00, 4.20, 4.60, 5.00}) << 1300.0 << 100.0 << qint64(1) << 400.0 / 3.0 << 4.40 << 4.90
        << qint64(267);
    // 100 shares × 0.10 makes exactly the target, so reaching the target, not passing it, is
    // enough to sell.
    QTest::newRow("a profit equal to the target sells")
        << padded({10.00, 10.10}) << 1000.0 << 10.0 << qint64(1) << 10.0 << 10.00 << 10.10 << qint64(100);
    // 20.00 is beyond 1,000 of money, so those days are skipped. The 9.00 buy sells at 10.00 for
    // 100, and the 10.00 buy sells at 20.00 for 1,000. That averages to 550, with a 9.50 buy and a
    // 15.00 sell.
    QTest::newRow("days the money cannot buy a lot are skipped")
        << padded({20.00, 9.00, 10.00, 20.00}) << 1000.0 << 50.0 << qint64(1) << 550.0 << 9.50 << 15.00 << qint64(100);
    // The 8.00 buy waits three days for 8.40 and makes 40. The 7.00 buy sells at 7.50 for 50. The
    // 7.50 buy sells at 8.40 for 90. The average hold of 5/3 days rounds to 2.
    QTest::newRow("holding waits for the first close that reaches the target")
        << padded({8.00, 7.00, 7.50, 8.40, 8.10}) << 800.0 << 40.0 << qint64(2) << 60.0 << 7.50 << 8.10 << qint64(100);
}

void StockBacktesterTest::averagesTheBuyDaysThatReachTheTarget()
{
    QFETCH(Closes, closes);
    QFETCH(double, moneyInput);
    QFETCH(double, expectedProfit);

    const StockBacktester::Summary summary = StockBacktester::run(closes, moneyInput, expectedProfit);

    QCOMPARE(summary.errorCode, qint64(AssessErrorCode::None));
    QTEST(summary.averageHoldDateAmount, "holdDays");
    QTEST(summary.averageHoldProfit, "profit");
    QTEST(summary.averageBuyInPrice, "buyInPrice");
    QTEST(summary.averageSellPrice, "sellPrice");
    QTEST(summary.averageBuyAmount, "buyAmount");
}

void StockBacktesterTest::reportsWhatKeepsTheBacktestFromAnswering_data()
{
    QTest::addColumn<Closes>("closes");
    QTest::addColumn<double>("moneyInput");
    QTest::addColumn<double>("expectedProfit");
    QTest::addColumn<qint64>("errorCode");

    const Closes nineteenDays(StockBacktester::MinimumTradingDays - 1, 15.00);
    const Closes flat(StockBacktester::MinimumTradingDays, 15.00);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const qint64 notEnough = AssessErrorCode::StockDataNotEnough;
    const qint64 tooHigh = AssessErrorCode::StockPriceTooHigh;
    const qint64 invalid = AssessErrorCode::ValueInvalid;

    // Nineteen days fail even with ample money and a zero target.
    QTest::newRow("nineteen days") << nineteenDays << 1000000.0 << 0.0 << notEnough;
    QTest::newRow("no buy day reaches the target") << flat << 1500.0 << 1.0 << notEnough;
    // The 10.00 profit falls one cent short of a 10.01 target.
    QTest::newRow("a profit one cent short") << padded({10.00, 10.10}) << 1000.0 << 10.01 << notEnough;
    // One lot of 100 at 15.00 costs 1,500.00, a cent more than the 1,499.99 of money. No money at
    // all fails the same way.
    QTest::newRow("one lot costs a cent more than the money") << flat << 1499.99 << 1.0 << tooHigh;
    QTest::newRow("no money") << flat << 0.0 << 1.0 << tooHigh;
    QTest::newRow("negative money") << flat << -1500.0 << 1.0 << invalid;
    QTest::newRow("negative profit") << flat << 1500.0 << -1.0 << invalid;
    QTest::newRow("money not a number") << flat << nan << 1.0 << invalid;
    // The money must not exceed 10^12, and 2e12 does.
    QTest::newRow("money beyond 10^12") << flat << 2e12 << 1.0 << invalid;
}

void StockBacktesterTest::reportsWhatKeepsTheBacktestFromAnswering()
{
    QFETCH(Closes, closes);
    QFETCH(double, moneyInput);
    QFETCH(double, expectedProfit);

    const StockBacktester::Summary summary = StockBacktester::run(closes, moneyInput, expectedProfit);

    QTEST(summary.errorCode, "errorCode");
    // When run returns an error, the buy amount is left at 0.
    QCOMPARE(summary.averageBuyAmount, qint64(0));
}

QTEST_GUILESS_MAIN(StockBacktesterTest)
#include "tst_stockbacktester.moc"
