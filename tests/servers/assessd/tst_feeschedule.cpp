/*
 * Checks FeeSchedule's arithmetic: the fee on a buy and on a sell of a given value, the two
 * inverse searches for a sale value and a purchase value, and its text form. Rows mostly use
 * TypicalFees::schedule, a default schedule that charges nothing, and schedules built from
 * commission rate, minimum commission, stamp duty rate and transfer fee rate, in that order.
 */
#include "FeeSchedule.h"
#include "TypicalFees.h"

#include <QTest>

// Lets FeeSchedule values sit in a test data column.
Q_DECLARE_METATYPE(FeeSchedule)

class FeeScheduleTest : public QObject {
    Q_OBJECT

private slots:
    void chargesEachTrade_data();
    void chargesEachTrade();
    void findsTheSaleThatLeavesTheProceeds_data();
    void findsTheSaleThatLeavesTheProceeds();
    void findsTheLargestPurchaseTheMoneyPaysFor_data();
    void findsTheLargestPurchaseTheMoneyPaysFor();
    void describesItself_data();
    void describesItself();
};

void FeeScheduleTest::chargesEachTrade_data()
{
    QTest::addColumn<FeeSchedule>("fees");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("buyFee");
    QTest::addColumn<double>("sellFee");

    const FeeSchedule typical = TypicalFees::schedule();
    QTest::newRow("no schedule charges nothing") << FeeSchedule() << 10000.0 << 0.0 << 0.0;
    // 0.025 % of 10,000 is 2.50, below the minimum; stamp duty 5.00, transfer 0.10.
    QTest::newRow("minimum commission") << typical << 10000.0 << 5.10 << 10.10;
    // 0.025 % of 20,000 is the minimum itself; stamp duty 10.00, transfer 0.20.
    QTest::newRow("commission rate at the minimum") << typical << 20000.0 << 5.20 << 15.20;
    // 0.025 % of 40,000 is 10.00; stamp duty 20.00, transfer 0.40.
    QTest::newRow("commission rate above the minimum") << typical << 40000.0 << 10.40 << 30.40;
    // Stamp duty of 0.1 % on 10,000 is 10.00, charged to the seller only.
    QTest::newRow("stamp duty on sells only") << FeeSchedule(0.0, 0.0, 0.001, 0.0) << 10000.0 << 0.0 << 10.0;
    QTest::newRow("no trade pays no minimum") << typical << 0.0 << 0.0 << 0.0;
}

void FeeScheduleTest::chargesEachTrade()
{
    QFETCH(FeeSchedule, fees);
    QFETCH(double, value);

    QTEST(fees.buyFee(value), "buyFee");
    QTEST(fees.sellFee(value), "sellFee");
}

void FeeScheduleTest::findsTheSaleThatLeavesTheProceeds_data()
{
    QTest::addColumn<FeeSchedule>("fees");
    QTest::addColumn<double>("proceeds");
    QTest::addColumn<double>("saleValue");

    const FeeSchedule typical = TypicalFees::schedule();
    const FeeSchedule commissionOnly(0.001, 5.00, 0.0, 0.0);
    QTest::newRow("no schedule") << FeeSchedule() << 13500.0 << 13500.0;
    // Commission of 0.1 % on 1010 is 1.01, below the minimum, so the sale must cover 1005 plus 5.
    QTest::newRow("minimum commission") << commissionOnly << 1005.0 << 1010.0;
    // Above the minimum, the commission is 0.1 % of the sale, so sale = proceeds / 0.999.
    QTest::newRow("commission rate") << commissionOnly << 100100.0 << 100100.0 / 0.999;
    QTest::newRow("where the rate reaches the minimum") << commissionOnly << 4995.0 << 5000.0;
    // A sell pays 5 plus 0.051 % (stamp duty and transfer fee), so sale = (proceeds + 5) /
    // 0.99949; 0.025 % of that is about 3.38, under the minimum.
    QTest::newRow("typical, minimum commission") << typical << 13517.475 << 13522.475 / 0.99949;
    // All three rates together are 0.076 % of the sale, giving proceeds / 0.99924.
    QTest::newRow("typical, commission rate") << typical << 21522.555 << 21522.555 / 0.99924;
    QTest::newRow("stamp duty only") << FeeSchedule(0.0, 0.0, 0.001, 0.0) << 9990.0 << 10000.0;
}

void FeeScheduleTest::findsTheSaleThatLeavesTheProceeds()
{
    QFETCH(FeeSchedule, fees);
    QFETCH(double, proceeds);
    QFETCH(double, saleValue);

    const double value = fees.saleValueFor(proceeds);

    QCOMPARE(value, saleValue);
    // The round trip must land back on the proceeds, within QCOMPARE's fuzzy tolerance.
    QCOMPARE(value - fees.sellFee(value), proceeds);
}

void FeeScheduleTest::findsTheLargestPurchaseTheMoneyPaysFor_data()
{
    QTest::addColumn<FeeSchedule>("fees");
    QTest::addColumn<double>("money");
    QTest::addColumn<double>("purchaseValue");

    const FeeSchedule typical = TypicalFees::schedule();
    QTest::newRow("no schedule") << FeeSchedule() << 5000.0 << 5000.0;
    // Buys pay no stamp duty, only the 5 minimum plus 0.001 % transfer, so value = 4995 / 1.00001.
    QTest::newRow("minimum commission") << typical << 5000.0 << 4995.0 / 1.00001;
    // 0.025 % commission plus 0.001 % transfer makes the cost 1.00026 times the value.
    QTest::newRow("commission rate") << typical << 100000.0 << 100000.0 / 1.00026;
    // Money below the 5.00 minimum buys nothing rather than a negative value.
    QTest::newRow("money short of the minimum") << typical << 4.99 << 0.0;
    QTest::newRow("no money") << typical << 0.0 << 0.0;
}

void FeeScheduleTest::findsTheLargestPurchaseTheMoneyPaysFor()
{
    QFETCH(FeeSchedule, fees);
    QFETCH(double, money);
    QFETCH(double, purchaseValue);

    const double value = fees.purchaseValueFor(money);

    QCOMPARE(value, purchaseValue);
    // A value of 0 has no fee to add back, so the round trip is skipped.
    if (value > 0.0) {
        QCOMPARE(value + fees.buyFee(value), money);
    }
}

void FeeScheduleTest::describesItself_data()
{
    QTest::addColumn<FeeSchedule>("fees");
    QTest::addColumn<QString>("text");

    QTest::newRow("none") << FeeSchedule() << QStringLiteral("no fees");
    QTest::newRow("typical") << TypicalFees::schedule()
                             << QStringLiteral("commission 0.025% (at least 5), stamp duty 0.05% on sells, "
                                               "transfer fee 0.001%");
}

void FeeScheduleTest::describesItself()
{
    QFETCH(FeeSchedule, fees);

    QTEST(fees.toString(), "text");
}

QTEST_GUILESS_MAIN(FeeScheduleTest)
#include "tst_feeschedule.moc"
