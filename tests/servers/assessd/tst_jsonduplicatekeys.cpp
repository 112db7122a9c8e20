/*
 * Feeds raw bytes, whether valid JSON or truncated and unbalanced text, to
 * JsonDuplicateKeys::found and compares its answer with each row.
 */
#include "JsonDuplicateKeys.h"

#include <QTest>

// A key named twice in one object is found however it is written; the same key in different
// objects, and keys that only look alike, are not duplicates.
class JsonDuplicateKeysTest : public QObject {
    Q_OBJECT

private slots:
    void found_data();
    void found();
};

void JsonDuplicateKeysTest::found_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("duplicate");

    // A request of this shape has the same keys in each list entry, and that must not count.
    QTest::newRow("the page's list") << QByteArray(R"({"transactionList":[{"type":"buy","price":10,"amount":1000},)"
                                                   R"({"type":"sell","price":9,"amount":500}],"targetProfit":1000})")
                                     << false;
    QTest::newRow("one key in two objects") << QByteArray(R"({"a":{"a":1},"b":[{"a":2},{"a":3}]})") << false;
    QTest::newRow("a value equal to its key") << QByteArray(R"({"a":"a","b":["b","b"]})") << false;
    // Escaped quotes and braces inside strings must not end a string or open an object.
    QTest::newRow("quotes and braces inside strings") << QByteArray(R"({"a":"}{\"a\":1","b\"{":2,"b":3})") << false;
    QTest::newRow("keys differing in case") << QByteArray(R"({"a":1,"A":2})") << false;
    // Empty, truncated and unbalanced input gives no duplicate rather than a failure.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("cut short in a key") << QByteArray(R"({"a":1,"a)") << false;
    QTest::newRow("closing more than was opened") << QByteArray(R"(}]{"a":1}])") << false;

    QTest::newRow("at the top") << QByteArray(R"({"a":[1],"a":[2]})") << true;
    QTest::newRow("deep inside") << QByteArray(R"([[{"b":{"c":[{"d":1,"e":{},"d":2}]}}]])") << true;
    QTest::newRow("after a closed object") << QByteArray(R"({"a":{"b":1},"c":2,"a":3})") << true;
    // Keys are compared after their escapes are resolved, so an escaped spelling of an earlier key
    // is a duplicate.
    QTest::newRow("written with an escape") << QByteArray(R"({"a":{},"\u0061":1})") << true;
    QTest::newRow("both written with escapes") << QByteArray(R"({"\"":{},"\u0022":1})") << true;
    // A duplicate met before the text goes wrong is still reported.
    QTest::newRow("before malformed text") << QByteArray(R"({"a":[],"a":[] !!)") << true;
}

void JsonDuplicateKeysTest::found()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, duplicate);

    QCOMPARE(JsonDuplicateKeys::found(json), duplicate);
}

QTEST_APPLESS_MAIN(JsonDuplicateKeysTest)
#include "tst_jsonduplicatekeys.moc"
