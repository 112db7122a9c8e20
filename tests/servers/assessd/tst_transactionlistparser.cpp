/*
 * Checks TransactionListParser::parse on JSON text. A full page must yield its target profit and
 * each transaction's side, price and amount in order, and an empty list must be accepted. Each
 * named row of refusesMalformedText_data runs once through refusesMalformedText and must be
 * refused, so a new refusal case needs only a new row.
 */
#include "TransactionListParser.h"

#include <QTest>

class TransactionListParserTest : public QObject {
    Q_OBJECT

private slots:
    void readsThePageText();
    void acceptsAnEmptyList();
    void refusesMalformedText_data();
    void refusesMalformedText();
};

void TransactionListParserTest::readsThePageText()
{
    // The two raw string pieces join into one JSON object with a fractional price (3.111) and
    // whole amounts, so both kinds of number are read back.
    const QString json = QStringLiteral(R"({"transactionList":[{"type":"buy","price":3.111,"amount":24400},)"
                                        R"({"type":"sell","price":3.2,"amount":400}],"targetProfit":1838})");

    const std::optional<TransactionListParser::TransactionList> list = TransactionListParser::parse(json);

    QVERIFY(list);
    // QCOMPARE wants both sides of one type, hence the qint64 casts that match the parser's
    // whole-number fields.
    QCOMPARE(list->targetProfit, qint64(1838));
    QCOMPARE(list->transactions.size(), 2);
    // Order is kept: element 0 is the buy and element 1 the sell, as in the text.
    QVERIFY(list->transactions.at(0).side == PositionCalculator::Side::Buy);
    QCOMPARE(list->transactions.at(0).price, 3.111);
    QCOMPARE(list->transactions.at(0).amount, qint64(24400));
    QVERIFY(list->transactions.at(1).side == PositionCalculator::Side::Sell);
    QCOMPARE(list->transactions.at(1).price, 3.2);
    QCOMPARE(list->transactions.at(1).amount, qint64(400));
}

void TransactionListParserTest::acceptsAnEmptyList()
{
    // No transactions and a zero target still form a valid page.
    const std::optional<TransactionListParser::TransactionList> list =
        TransactionListParser::parse(QStringLiteral(R"({"transactionList":[],"targetProfit":0})"));

    QVERIFY(list);
    QVERIFY(list->transactions.isEmpty());
}

void TransactionListParserTest::refusesMalformedText_data()
{
    QTest::addColumn<QString>("json");

    // Together the rows say that the top level must be an object holding both keys, with an array
    // for the list and a whole, non-negative number for the target.
    QTest::newRow("empty") << QString();
    QTest::newRow("not JSON") << QStringLiteral("buy 100 at 3.10");
    QTest::newRow("an array") << QStringLiteral(R"([{"type":"buy","price":3,"amount":100}])");
    QTest::newRow("no list") << QStringLiteral(R"({"targetProfit":100})");
    QTest::newRow("no target") << QStringLiteral(R"({"transactionList":[]})");
    QTest::newRow("list not an array") << QStringLiteral(R"({"transactionList":{},"targetProfit":100})");
    // Types are strict: a quoted number is refused rather than converted.
    QTest::newRow("target as text") << QStringLiteral(R"({"transactionList":[],"targetProfit":"100"})");
    QTest::newRow("fractional target") << QStringLiteral(R"({"transactionList":[],"targetProfit":10.5})");
    QTest::newRow("negative target") << QStringLiteral(R"({"transactionList":[],"targetProfit":-1})");
    // The type word is matched exactly, so only the lowercase words pass, as the capitals row
    // shows.
    QTest::newRow("unknown type") << QStringLiteral(
        R"({"transactionList":[{"type":"hold","price":3,"amount":100}],"targetProfit":0})");
    QTest::newRow("type in capitals") << QStringLiteral(
        R"({"transactionList":[{"type":"BUY","price":3,"amount":100}],"targetProfit":0})");
    QTest::newRow("price as text") << QStringLiteral(
        R"({"transactionList":[{"type":"buy","price":"3","amount":100}],"targetProfit":0})");
    // Price and amount are bounded on both sides: zero is refused, and so are 1e9 for the price
    // and 1e13 for the amount.
    QTest::newRow("zero price") << QStringLiteral(
        R"({"transactionList":[{"type":"buy","price":0,"amount":100}],"targetProfit":0})");
    QTest::newRow("price beyond a million")
        << QStringLiteral(R"({"transactionList":[{"type":"buy","price":1e9,"amount":100}],"targetProfit":0})");
    QTest::newRow("zero amount") << QStringLiteral(
        R"({"transactionList":[{"type":"buy","price":3,"amount":0}],"targetProfit":0})");
    QTest::newRow("fractional amount") << QStringLiteral(
        R"({"transactionList":[{"type":"buy","price":3,"amount":100.5}],"targetProfit":0})");
    QTest::newRow("amount beyond 10^12") << QStringLiteral(
        R"({"transactionList":[{"type":"buy","price":3,"amount":1e13}],"targetProfit":0})");
    // A key given twice is refused even when either value alone would be valid, both at the top
    // level and inside one transaction.
    QTest::newRow("list named twice") << QStringLiteral(
        R"({"transactionList":[{"type":"sell","price":9,"amount":100}],"transactionList":[],"targetProfit":0})");
    QTest::newRow("price named twice in one transaction")
        << QStringLiteral(R"({"transactionList":[{"type":"buy","price":3,"price":4,"amount":100}],"targetProfit":0})");
    // Each element of the list must itself be an object.
    QTest::newRow("element not an object") << QStringLiteral(R"({"transactionList":[100],"targetProfit":0})");
}

void TransactionListParserTest::refusesMalformedText()
{
    QFETCH(QString, json);

    // Refusal shows as an empty optional, not as an exception.
    QVERIFY(!TransactionListParser::parse(json));
}

QTEST_GUILESS_MAIN(TransactionListParserTest)
#include "tst_transactionlistparser.moc"
