/*
 * Checks PositionCalculator's two computations. sellOutPrices turns a list of buys and sells and a
 * target profit into four prices: the price that reaches the target and the break-even price, both
 * for the position as it stands and after repeating the last buy. fixEffect takes a held position,
 * money, a fix-price range and a profit. For each cent step of the range it returns the sell price
 * that reaches that profit after buying whole lots of 100 at that price, and on failure it returns
 * an error code and no entries.
 */
#include "PositionCalculator.h"

#include <QTest>

#include <limits>

using Side = PositionCalculator::Side;
using Transactions = QVector<PositionCalculator::Transaction>;
using Entries = QVector<PositionCalculator::FixEffectEntry>;
using Input = PositionCalculator::FixEffectInput;

// Needed to put these types in test data columns.
Q_DECLARE_METATYPE(Transactions)
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(Input)

class PositionCalculatorTest : public QObject {
    Q_OBJECT

private slots:
    void sellOutPrices_data();
    void sellOutPrices();
    void sellOutPricesNeedSomethingHeld_data();
    void sellOutPricesNeedSomethingHeld();
    void fixEffect_data();
    void fixEffect();
    void fixEffectStepsCoverTheRange_data();
    void fixEffectStepsCoverTheRange();
    void fixEffectRefusesInvalidInput_data();
    void fixEffectRefusesInvalidInput();
};

void PositionCalculatorTest::sellOutPrices_data()
{
    QTest::addColumn<Transactions>("transactions");
    QTest::addColumn<qint64>("targetProfit");
    QTest::addColumn<double>("sellPrice");
    QTest::addColumn<double>("quitSellPrice");
    QTest::addColumn<double>("fixPrice");
    QTest::addColumn<double>("quitFixPrice");

    // Cost 10,000 for 1000 shares gives a sell price of (10,000 + 500) / 1000 = 10.50 and a
    // break-even of 10.00; repeating the buy makes 20,000 for 2000 shares, so 10.25 and 10.00.
    QTest::newRow("one buy") << Transactions{{Side::Buy, 10.00, 1000}} << qint64(500) << 10.50 << 10.00 << 10.25
                             << 10.00;
    // Net cost 18,000 - 4500 = 13,500 for 1500 held gives 14,500 / 1500 and 9.00; the fix adds
    // 8.00 × 1000, so 22,500 / 2500 = 9.00 and 21,500 / 2500 = 8.60.
    QTest::newRow("two buys and a sell") << Transactions{{Side::Buy, 10.00, 1000},
                                                         {Side::Buy, 8.00, 1000},
                                                         {Side::Sell, 9.00, 500}}
                                         << qint64(1000) << 14500.0 / 1500.0 << 9.00 << 9.00 << 8.60;
    // The fix repeats 5.00 × 400, the last buy, not the sell after it: 2200 + 2000 = 4200 for 900
    // shares.
    QTest::newRow("fix repeats the last buy, not the last transaction")
        << Transactions{{Side::Buy, 4.00, 200}, {Side::Buy, 5.00, 400}, {Side::Sell, 6.00, 100}} << qint64(0) << 4.40
        << 4.40 << 4200.0 / 900.0 << 4200.0 / 900.0;
    // Buying 200 for 2000 and selling 100 for 2500 leaves -500 for 100 shares, so the target price
    // is (-500 + 100) / 100 = -4.00; prices are not held at zero.
    QTest::newRow("sells above cost make the net cost negative")
        << Transactions{{Side::Buy, 10.00, 200}, {Side::Sell, 25.00, 100}} << qint64(100) << -4.00 << -5.00
        << 1600.0 / 300.0 << 5.00;
}

void PositionCalculatorTest::sellOutPrices()
{
    QFETCH(Transactions, transactions);
    QFETCH(qint64, targetProfit);

    const PositionCalculator::SellOutPrices prices = PositionCalculator::sellOutPrices(transactions, targetProfit);

    QCOMPARE(prices.errorCode, qint64(AssessErrorCode::None));
    QTEST(prices.sellPrice, "sellPrice");
    QTEST(prices.quitSellPrice, "quitSellPrice");
    QTEST(prices.fixPrice, "fixPrice");
    QTEST(prices.quitFixPrice, "quitFixPrice");
}

void PositionCalculatorTest::sellOutPricesNeedSomethingHeld_data()
{
    QTest::addColumn<Transactions>("transactions");

    // Each row leaves zero or fewer shares held, so there is no held amount to divide the cost by.
    QTest::newRow("no transactions") << Transactions{};
    QTest::newRow("everything sold") << Transactions{{Side::Buy, 5.00, 300}, {Side::Sell, 6.00, 300}};
    QTest::newRow("more sold than bought") << Transactions{{Side::Buy, 5.00, 100}, {Side::Sell, 6.00, 200}};
    QTest::newRow("only sells") << Transactions{{Side::Sell, 6.00, 200}};
}

void PositionCalculatorTest::sellOutPricesNeedSomethingHeld()
{
    QFETCH(Transactions, transactions);

    const PositionCalculator::SellOutPrices prices = PositionCalculator::sellOutPrices(transactions, 100);

    QCOMPARE(prices.errorCode, qint64(AssessErrorCode::NothingHeld));
}

void PositionCalculatorTest::fixEffect_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<Entries>("entries");

    // At 8.00, 5000 buys 625 shares, which is six lots of 100 costing 4800: (10,000 + 4800 + 500)
    // / 1600 = 9.5625, given to the cent as 9.56.
    QTest::newRow("three steps, six lots each")
        << Input{10.00, 1000, 5000, 8.00, 8.02, 500} << Entries{{8.00, 9.56}, {8.01, 9.57}, {8.02, 9.57}};
    // 500 buys 62 shares at 8.00, under one lot, so the price stays 10,000 / 1000.
    QTest::newRow("money short of a lot buys nothing")
        << Input{10.00, 1000, 500, 8.00, 8.00, 0} << Entries{{8.00, 10.00}};
    // 1000 buys two lots at up to 5.00 but only one at 5.01: (1500 + 501 + 100) / 400 = 5.2525, so
    // 5.25.
    QTest::newRow("fewer lots as the price rises")
        << Input{5.00, 300, 1000, 4.99, 5.01, 100} << Entries{{4.99, 5.20}, {5.00, 5.20}, {5.01, 5.25}};
    // Steps run up from the low price, so 2.995 is the only step not above 3.00.
    QTest::newRow("low end in thousandths") << Input{10.00, 1000, 1000, 2.995, 3.00, 0} << Entries{{2.995, 8.38}};
}

void PositionCalculatorTest::fixEffect()
{
    QFETCH(Input, input);
    QFETCH(Entries, entries);

    const PositionCalculator::FixEffect effect = PositionCalculator::fixEffect(input);

    QCOMPARE(effect.errorCode, qint64(AssessErrorCode::None));
    QCOMPARE(effect.entries.size(), entries.size());
    for (int index = 0; index < entries.size(); ++index) {
        QCOMPARE(effect.entries.at(index).fixPrice, entries.at(index).fixPrice);
        QCOMPARE(effect.entries.at(index).sellPrice, entries.at(index).sellPrice);
    }
}

void PositionCalculatorTest::fixEffectStepsCoverTheRange_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<int>("steps");
    QTest::addColumn<double>("firstFixPrice");
    QTest::addColumn<double>("lastFixPrice");

    // Float bounds carry tiny errors once widened; the 19 cent steps from 2.99 to 3.17 must all
    // appear.
    QTest::newRow("page defaults widened from float") << double(2.99f) << double(3.17f) << 19 << 2.99 << 3.17;
    QTest::newRow("one price") << 5.00 << 5.00 << 1 << 5.00 << 5.00;
    // A high price between two steps ends the range at the step below it.
    QTest::newRow("high between two steps") << 5.00 << 5.015 << 2 << 5.00 << 5.01;
    QTest::newRow("largest range") << 1.00 << 10.99 << 1000 << 1.00 << 10.99;
}

void PositionCalculatorTest::fixEffectStepsCoverTheRange()
{
    QFETCH(double, low);
    QFETCH(double, high);

    // Only the range varies; the other inputs are valid in every row.
    const PositionCalculator::FixEffect effect = PositionCalculator::fixEffect({3.111, 24400, 10000, low, high, 1838});

    QCOMPARE(effect.errorCode, qint64(AssessErrorCode::None));
    QTEST(effect.entries.size(), "steps");
    QTEST(effect.entries.first().fixPrice, "firstFixPrice");
    QTEST(effect.entries.last().fixPrice, "lastFixPrice");
}

void PositionCalculatorTest::fixEffectRefusesInvalidInput_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::addColumn<Input>("input");
    QTest::addColumn<qint64>("errorCode");

    const qint64 invalid = AssessErrorCode::ValueInvalid;
    QTest::newRow("low above high") << Input{3.0, 1000, 1000, 3.10, 3.00, 100} << invalid;
    QTest::newRow("negative hold price") << Input{-3.0, 1000, 1000, 3.00, 3.10, 100} << invalid;
    QTest::newRow("nothing held") << Input{3.0, 0, 1000, 3.00, 3.10, 100} << invalid;
    QTest::newRow("negative hold amount") << Input{3.0, -100, 1000, 3.00, 3.10, 100} << invalid;
    QTest::newRow("negative money") << Input{3.0, 1000, -1, 3.00, 3.10, 100} << invalid;
    QTest::newRow("negative profit") << Input{3.0, 1000, 1000, 3.00, 3.10, -1} << invalid;
    QTest::newRow("zero low price") << Input{3.0, 1000, 1000, 0.0, 3.10, 100} << invalid;
    // A low price must be at least a thousandth, so 0.0004 is refused like zero.
    QTest::newRow("low price below a thousandth") << Input{3.0, 1000, 1000, 0.0004, 3.10, 100} << invalid;
    QTest::newRow("not a number") << Input{3.0, 1000, 1000, nan, 3.10, 100} << invalid;
    QTest::newRow("infinite high price") << Input{3.0, 1000, 1000, 3.00, infinity, 100} << invalid;
    QTest::newRow("price beyond a million") << Input{3.0, 1000, 1000, 3.00, 1e300, 100} << invalid;
    QTest::newRow("money beyond 10^12") << Input{3.0, 1000, 2000000000000, 3.00, 3.10, 100} << invalid;
    // Cent steps from 1.00 to 11.00 inclusive make 1001, one more than allowed, and this case gets
    // its own code.
    QTest::newRow("1001 steps") << Input{3.0, 1000, 1000, 1.00, 11.00, 100}
                                << qint64(AssessErrorCode::PriceRangeTooLarge);
}

void PositionCalculatorTest::fixEffectRefusesInvalidInput()
{
    QFETCH(Input, input);

    const PositionCalculator::FixEffect effect = PositionCalculator::fixEffect(input);

    QTEST(effect.errorCode, "errorCode");
    // An error never comes with a partial list.
    QVERIFY(effect.entries.isEmpty());
}

QTEST_GUILESS_MAIN(PositionCalculatorTest)
#include "tst_positioncalculator.moc"
