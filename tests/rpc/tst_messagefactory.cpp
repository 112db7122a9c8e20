/*
 * Pins the exact CBOR bytes MessageFactory produces for each request, the JSON it makes of a
 * fix-effect answer, and the answer function expected for each request. Expected bytes are
 * assembled from helpers that write CBOR text-string headers, so each reads as a map header
 * followed by keys and values in the order they must appear on the wire. JSON rows compare parsed
 * documents, leaving only the indentation test to fix the exact text.
 */
#include "MessageFactory.h"

#include <QCborArray>
#include <QCborMap>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <limits>

namespace {

// A CBOR text string as it must appear on the wire: its header, then the UTF-8 bytes.
QByteArray text(const QByteArray &utf8)
{
    // Picks the CBOR header by length: under 24 the length sits in the initial byte, e.g.
    // "function" (8 bytes) gets 0x68; up to 255 it follows 0x78 in one byte; larger lengths follow
    // 0x79 as two big-endian bytes.
    const int size = utf8.size();
    QByteArray header;
    if (size < 24) {
        header.append(char(0x60 + size));
    } else if (size < 0x100) {
        header.append(char(0x78)).append(char(size));
    } else {
        header.append(char(0x79)).append(char(size >> 8)).append(char(size & 0xff));
    }
    return header + utf8;
}

QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

} // namespace

class MessageFactoryTest : public QObject {
    Q_OBJECT
private slots:
    void requestBytes_data();
    void requestBytes();
    void fixEffectJson_data();
    void fixEffectJson();
    void fixEffectJsonIsIndented();
    void answerFunctions_data();
    void answerFunctions();
};

void MessageFactoryTest::requestBytes_data()
{
    QTest::addColumn<QCborMap>("request");
    QTest::addColumn<QByteArray>("expected");

    // One map-header byte, plus "function" (1 + 8), plus "GenerateRandomStockCode" (1 + 23, still
    // a one-byte header since 23 is under 24) makes 34 bytes.
    QTest::newRow("random stock code: 34 bytes") << MessageFactory::generateRandomStockCodeRequest()
                                                 << hex("a1") + text("function") + text("GenerateRandomStockCode");

    // The expected bytes fix the key order, which differs from the argument order; every float key
    // is an eight-byte double even at zero, while integer keys take the shortest form.
    QTest::newRow("fix effect, all zero: seven keys, 8-byte floats, 131 bytes")
        << MessageFactory::calculateFixEffectRequest(0, 0.0f, 0, 0.0f, 0.0f, 0)
        << hex("a7") + text("function") + text("CalculateFixEffect") + text("holdPrice") + hex("fb0000000000000000") +
               text("moneyInput") + hex("00") + text("holdAmount") + hex("00") + text("fixLowPrice") +
               hex("fb0000000000000000") + text("fixHighPrice") + hex("fb0000000000000000") + text("expectedProfit") +
               hex("00");

    // Integers use CBOR's shortest form: 23 fits in the initial byte, 1000 needs two bytes and
    // 70000 four; integral floats such as 12.0 still go out as doubles.
    QTest::newRow("fix effect: integral floats stay 8 bytes, integers shortest")
        << MessageFactory::calculateFixEffectRequest(23, 12.5f, 1000, 11.25f, 12.0f, 70000)
        << hex("a7") + text("function") + text("CalculateFixEffect") + text("holdPrice") + hex("fb4029000000000000") +
               text("moneyInput") + hex("1a00011170") + text("holdAmount") + hex("1903e8") + text("fixLowPrice") +
               hex("fb4026800000000000") + text("fixHighPrice") + hex("fb4028000000000000") + text("expectedProfit") +
               hex("17");

    // Negative integers use CBOR's negative form, again shortest: -3 fits in the initial byte,
    // -500 takes two bytes and the minimum int takes four.
    QTest::newRow("fix effect: negative integers")
        << MessageFactory::calculateFixEffectRequest(-3, -1.0f, -500, 0.0f, 0.0f, std::numeric_limits<int>::min())
        << hex("a7") + text("function") + text("CalculateFixEffect") + text("holdPrice") + hex("fbbff0000000000000") +
               text("moneyInput") + hex("3a7fffffff") + text("holdAmount") + hex("3901f3") + text("fixLowPrice") +
               hex("fb0000000000000000") + text("fixHighPrice") + hex("fb0000000000000000") + text("expectedProfit") +
               hex("22");

    // 0.1f is widened to the double holding the same float value, not re-rounded to the double
    // nearest 0.1, so its bytes differ from those of the double 0.1.
    QTest::newRow("assessment: single-precision inputs widened unchanged")
        << MessageFactory::stockAssessRequest(QStringLiteral("600519"), 100000.0f, 0.1f)
        << hex("a4") + text("function") + text("StockAssessRequest") + text("stockCode") + text("600519") +
               text("moneyInput") + hex("fb40f86a0000000000") + text("expectedProfit") + hex("fb3fb99999a0000000");

    // Spacing, a tab, a newline and a non-ASCII character must all survive: the list goes out as a
    // text string, neither parsed nor reformatted.
    const QByteArray transactions = "[ {\"price\": 10.5,\n\t\"amount\": 100},  {\"note\": \"\xc3\xa9\"} ]";
    QTest::newRow("sell-out price: transaction list passed through byte for byte")
        << MessageFactory::calculateSellOutPriceRequest(QString::fromUtf8(transactions))
        << hex("a2") + text("function") + text("CalculateSellOutPrice") + text("transactionList") + text(transactions);

    // Two brackets plus 300 spaces make 302 bytes, past 255, so text() writes 0x79 then 0x01 0x2e.
    const QByteArray longList = QByteArray("[") + QByteArray(300, ' ') + "]";
    QTest::newRow("sell-out price: long list gets a two-byte length")
        << MessageFactory::calculateSellOutPriceRequest(QString::fromUtf8(longList))
        << hex("a2") + text("function") + text("CalculateSellOutPrice") + text("transactionList") + text(longList);
}

void MessageFactoryTest::requestBytes()
{
    QFETCH(QCborMap, request);
    QFETCH(QByteArray, expected);

    const QByteArray bytes = MessageFactory::serializeRequest(request);

    // Comparing hex renders any mismatch as readable digits in the failure message.
    QCOMPARE(bytes.toHex(), expected.toHex());
}

void MessageFactoryTest::fixEffectJson_data()
{
    QTest::addColumn<QCborValue>("message");
    QTest::addColumn<QByteArray>("expected");

    const auto response = [](const QCborValue &list) {
        QCborMap map{{QStringLiteral("function"), QStringLiteral("CalculateFixEffectResponse")}};
        map.insert(QStringLiteral("fixEffectList"), list);
        return QCborValue(map);
    };
    const auto pair = [](const QCborValue &fixPrice, const QCborValue &sellPrice) {
        return QCborMap{{QStringLiteral("fixPrice"), fixPrice}, {QStringLiteral("sellPrice"), sellPrice}};
    };

    // Rows cover each fallback: a missing or non-numeric price becomes 0, a non-map element
    // becomes two zeros, and a missing or non-array list, or a message that is not a map, yields
    // an empty list; numbers, integer or not, pass through unrounded.
    QTest::newRow("elements in order, no rounding")
        << response(QCborArray{pair(10.126, 11.5), pair(9.0, 10.25)})
        << QByteArray(R"({"fixEffectList":[{"fixPrice":10.126,"sellPrice":11.5},)"
                      R"({"fixPrice":9,"sellPrice":10.25}]})");
    QTest::newRow("integer prices accepted")
        << response(QCborArray{pair(12, -3)}) << QByteArray(R"({"fixEffectList":[{"fixPrice":12,"sellPrice":-3}]})");
    QTest::newRow("only fixPrice: sellPrice 0") << response(QCborArray{QCborMap{{QStringLiteral("fixPrice"), 8.5}}})
                                                << QByteArray(R"({"fixEffectList":[{"fixPrice":8.5,"sellPrice":0}]})");
    QTest::newRow("non-map element: both 0") << response(QCborArray{QStringLiteral("x")})
                                             << QByteArray(R"({"fixEffectList":[{"fixPrice":0,"sellPrice":0}]})");
    QTest::newRow("text prices: 0") << response(QCborArray{pair(QStringLiteral("1.5"), true)})
                                    << QByteArray(R"({"fixEffectList":[{"fixPrice":0,"sellPrice":0}]})");
    QTest::newRow("empty list") << response(QCborArray{}) << QByteArray(R"({"fixEffectList":[]})");
    QTest::newRow("list not an array") << response(QCborMap{}) << QByteArray(R"({"fixEffectList":[]})");
    QTest::newRow("list missing") << QCborValue(QCborMap{
                                         {QStringLiteral("function"), QStringLiteral("CalculateFixEffectResponse")}})
                                  << QByteArray(R"({"fixEffectList":[]})");
    QTest::newRow("message not a map") << QCborValue(42) << QByteArray(R"({"fixEffectList":[]})");
}

void MessageFactoryTest::fixEffectJson()
{
    QFETCH(QCborValue, message);
    QFETCH(QByteArray, expected);

    const MessageFactory factory;
    // Unlike the static request builders, the JSON conversion is called on an instance.
    const QString json = factory.constructFixEffectResponseJson(message);

    QCOMPARE(QJsonDocument::fromJson(json.toUtf8()), QJsonDocument::fromJson(expected));
}

void MessageFactoryTest::fixEffectJsonIsIndented()
{
    // The element lists sellPrice first, yet the expected text puts fixPrice first, indents by
    // four spaces, ends with a newline and prints the integer 10 without a decimal point.
    const QCborMap element{{QStringLiteral("sellPrice"), 11.5}, {QStringLiteral("fixPrice"), 10}};
    const QCborMap message{{QStringLiteral("fixEffectList"), QCborArray{element}}};

    const QString json = MessageFactory().constructFixEffectResponseJson(QCborValue(message));

    QCOMPARE(json, QStringLiteral("{\n"
                                  "    \"fixEffectList\": [\n"
                                  "        {\n"
                                  "            \"fixPrice\": 10,\n"
                                  "            \"sellPrice\": 11.5\n"
                                  "        }\n"
                                  "    ]\n"
                                  "}\n"));
}

void MessageFactoryTest::answerFunctions_data()
{
    QTest::addColumn<QCborMap>("request");
    QTest::addColumn<QString>("answer");

    // Each request maps to the function name its answer carries; an unknown or absent function
    // gives an empty string.
    QTest::newRow("assessment") << MessageFactory::stockAssessRequest(QStringLiteral("600519"), 5000.0f, 0.1f)
                                << "StockAssessResponse";
    QTest::newRow("sell-out prices") << MessageFactory::calculateSellOutPriceRequest(QStringLiteral("[]"))
                                     << "CalculateSellOutPriceResponse";
    QTest::newRow("fix effect") << MessageFactory::calculateFixEffectRequest(10, 12.5f, 1000, 11.0f, 12.0f, 20000)
                                << "CalculateFixEffectResponse";
    QTest::newRow("random stock code") << MessageFactory::generateRandomStockCodeRequest() << "RandomStockCodeResponse";
    QTest::newRow("unknown function") << QCborMap{{QStringLiteral("function"), QStringLiteral("Other")}} << "";
    QTest::newRow("no function") << QCborMap() << "";
}

void MessageFactoryTest::answerFunctions()
{
    QFETCH(QCborMap, request);
    QFETCH(QString, answer);

    QCOMPARE(MessageFactory::answerFunction(request), answer);
}

QTEST_GUILESS_MAIN(MessageFactoryTest)
#include "tst_messagefactory.moc"
