/*
 * Unit test of how AssessStockResponseHandler decodes messages. Each case feeds raw bytes to a
 * fresh handler, turns every signal it emits into a line of text with describe, and compares the
 * resulting list with the row's expected lines. The helpers response, with and cbor build CBOR
 * maps step by step. The helpers stockAssess, sellOut, fixEffect, randomStockCode and error write
 * expected lines in the same format, so an extra, missing or differently typed report fails the
 * comparison. Further cases check that prices are rounded to cents, that bad input leaves no
 * trace, and that a warning is logged for messages declaring more content than they hold.
 */
#include "AssessStockResponseHandler.h"
#include "LogCapture.h"

#include <QCborArray>
#include <QCborMap>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

namespace {

// One report as readable text; floats print with all the digits that tell them apart, so
// comparing texts compares the exact values.
QString describe(const char *signal, const QVariantList &arguments)
{
    QStringList parts;
    for (const QVariant &argument : arguments) {
        // This branches on the QVariant's type, so an argument arriving as a double rather than a
        // float can print differently, and the comparison then catches the type change.
        if (argument.userType() == QMetaType::Float) {
            parts.append(QString::number(double(argument.toFloat()), 'g', 9));
        } else if (argument.userType() == QMetaType::QString) {
            // The quotes make an empty string show up as "" rather than vanish, which the rows
            // with an empty message or an empty stock code rely on.
            parts.append(QLatin1Char('"') + argument.toString() + QLatin1Char('"'));
        } else {
            parts.append(argument.toString());
        }
    }
    return QString::fromLatin1(signal) + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QByteArray cbor(const QCborMap &map)
{
    return map.toCborValue().toCbor();
}

QCborMap response(const char *function)
{
    return QCborMap{{QStringLiteral("function"), QString::fromLatin1(function)}};
}

// The map is taken by value and the changed copy returned, so nested calls build new maps without
// altering shared bases such as assess or fullAssess.
QCborMap with(QCborMap map, const char *key, const QCborValue &value)
{
    map.insert(QString::fromLatin1(key), value);
    return map;
}

// The parameter types fix the type of each expected argument. Float prices therefore go through
// the nine-digit branch of describe, just as the reports they are compared with do.
QString stockAssess(int holdDays, float profit, float buyIn, float sell, int buyAmount)
{
    return describe("stockAssess", {holdDays, profit, buyIn, sell, buyAmount});
}

QString sellOut(float quitFix, float quitSell, float fix, float sell)
{
    return describe("sellOut", {quitFix, quitSell, fix, sell});
}

QString fixEffect(const QString &json)
{
    return describe("fixEffect", {json});
}

QString randomStockCode(const QString &stockCode)
{
    return describe("randomStockCode", {stockCode});
}

QString error(qint64 code, const char *message)
{
    return describe("error", {code, QString::fromLatin1(message)});
}

// 2^32 is 4294967296. Adding it to a value changes only the bits above the low 32, which the rows
// use to show that only the low 32 bits are kept or looked up.
const qint64 twoTo32 = qint64(1) << 32;

} // namespace

// Feeds raw bytes to the handler and records every report, so a row can state precisely the
// one report it expects, or none.
class AssessStockResponseHandlerTest : public QObject {
    Q_OBJECT
private slots:
    void reports_data();
    void reports();
    void rounding_data();
    void rounding();
    void keepsHandlingAfterBadMessages();
    void oversizedDeclarationsAreDroppedUnread_data();
    void oversizedDeclarationsAreDroppedUnread();

private:
    static QStringList process(const QList<QByteArray> &messages);
};

QStringList AssessStockResponseHandlerTest::process(const QList<QByteArray> &messages)
{
    // A new handler is built for each call, so no state carries from one row to the next. Messages
    // within a single call do share the handler.
    AssessStockResponseHandler handler(ProgramFeature::UdpTransport);
    QStringList reports;
    const auto record = [&reports](const char *name) {
        // This is a generic lambda. Whatever the signal's parameter types are, each argument is
        // wrapped in a QVariant of that exact type and passed to describe under the given name.
        return [&reports, name](auto... arguments) {
            reports.append(describe(name, QVariantList{QVariant::fromValue(arguments)...}));
        };
    };
    using H = AssessStockResponseHandler;
    QObject::connect(&handler, &H::shouldReportStockAssessResponse, record("stockAssess"));
    QObject::connect(&handler, &H::shouldReportCalculateSellOutPriceResponse, record("sellOut"));
    QObject::connect(&handler, &H::shouldReportCalculateFixEffectResponse, record("fixEffect"));
    QObject::connect(&handler, &H::shouldReportRandomStockCodeResponse, record("randomStockCode"));
    QObject::connect(&handler, &H::shouldReportErrorCode, record("error"));
    // The caller compares the result right away, which relies on every report being emitted during
    // processMessage itself.
    for (const QByteArray &message : messages) {
        handler.processMessage(message);
    }
    return reports;
}

void AssessStockResponseHandlerTest::reports_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("expected");

    const QCborMap assess = response("StockAssessResponse");
    const QCborMap sell = response("CalculateSellOutPriceResponse");
    const QCborMap random = response("RandomStockCodeResponse");
    // fullAssess carries every field: 12 hold days, an amount of 300, a profit of 3.456 and prices
    // of 7.1289 and 8.2. The expected report shows them rounded to two decimals as 3.46, 7.13 and
    // 8.2.
    const QCborMap fullAssess = with(
        with(with(with(with(assess, "averageHoldDateAmount", 12), "averageBuyAmount", 300), "averageHoldProfit", 3.456),
             "averageBuyInPrice", 7.1289),
        "averageSellPrice", 8.2);

    // The report's argument order is not the map's order: hold days, profit, buy-in price, sell
    // price, and the buy amount of 300 last.
    QTest::newRow("assessment") << cbor(fullAssess) << QStringList{stockAssess(12, 3.46f, 7.13f, 8.2f, 300)};
    QTest::newRow("assessment, keys in another order")
        << cbor(with(with(with(with(with(assess, "averageSellPrice", 8.2), "averageBuyInPrice", 7.1289),
                               "averageHoldProfit", 3.456),
                          "averageBuyAmount", 300),
                     "averageHoldDateAmount", 12))
        << QStringList{stockAssess(12, 3.46f, 7.13f, 8.2f, 300)};
    QTest::newRow("assessment with no keys is a success of zeros")
        << cbor(assess) << QStringList{stockAssess(0, 0.0f, 0.0f, 0.0f, 0)};
    // An errorCode of 0 counts as success, so the normal report follows.
    QTest::newRow("errorCode 0 is a success")
        << cbor(with(fullAssess, "errorCode", 0)) << QStringList{stockAssess(12, 3.46f, 7.13f, 8.2f, 300)};
    // Truncation goes toward zero: 300.9 becomes 300, and -2.7 becomes -2 rather than -3.
    QTest::newRow("floats for integers are truncated")
        << cbor(with(with(assess, "averageBuyAmount", 300.9), "averageHoldDateAmount", -2.7))
        << QStringList{stockAssess(-2, 0.0f, 0.0f, 0.0f, 300)};
    QTest::newRow("integers for prices are accepted")
        << cbor(with(with(assess, "averageBuyInPrice", 12), "averageSellPrice", -3))
        << QStringList{stockAssess(0, 0.0f, 12.0f, -3.0f, 0)};
    // Numbers given as text are not parsed, so both fields fall back to 0.
    QTest::newRow("text for numbers gives 0") << cbor(with(with(assess, "averageBuyAmount", QStringLiteral("300")),
                                                           "averageBuyInPrice", QStringLiteral("7.5")))
                                              << QStringList{stockAssess(0, 0.0f, 0.0f, 0.0f, 0)};
    // 2^32 + 5 keeps only its low 32 bits, which leaves 5.
    QTest::newRow("integers beyond 32 bits keep their low bits")
        << cbor(with(assess, "averageHoldDateAmount", twoTo32 + 5)) << QStringList{stockAssess(5, 0.0f, 0.0f, 0.0f, 0)};
    QTest::newRow("huge float for an integer saturates without failing")
        << cbor(with(assess, "averageBuyAmount", 1e300)) << QStringList{stockAssess(0, 0.0f, 0.0f, 0.0f, -1)};
    QTest::newRow("NaN for an integer gives 0")
        << cbor(with(assess, "averageBuyAmount", std::numeric_limits<double>::quiet_NaN()))
        << QStringList{stockAssess(0, 0.0f, 0.0f, 0.0f, 0)};

    // A non-zero errorCode replaces the success report entirely, even though fullAssess carries
    // all its fields.
    QTest::newRow("error in the table") << cbor(with(fullAssess, "errorCode", 95059))
                                        << QStringList{error(95059, "Stock code is invalid")};
    // Codes that are missing from the handler's message table are reported with an empty message.
    QTest::newRow("error outside the table: empty message")
        << cbor(with(assess, "errorCode", 12345)) << QStringList{error(12345, "")};
    // The message is looked up with the low 32 bits, 95059, but the reported code keeps all 64
    // bits.
    QTest::newRow("64-bit code whose low 32 bits are in the table")
        << cbor(with(assess, "errorCode", twoTo32 + 95059))
        << QStringList{error(twoTo32 + 95059, "Stock code is invalid")};
    QTest::newRow("negative code") << cbor(with(assess, "errorCode", -1)) << QStringList{error(-1, "")};
    // 10362.9 is truncated to 10362 before the lookup.
    QTest::newRow("float code is truncated")
        << cbor(with(sell, "errorCode", 10362.9)) << QStringList{error(10362, "Stock data is not enough")};
    // The same error handling applies to every response function, as this row and the next two
    // show.
    QTest::newRow("sell-out error") << cbor(with(sell, "errorCode", 10285))
                                    << QStringList{error(10285, "Stock price is too high")};
    QTest::newRow("fix-effect error") << cbor(with(response("CalculateFixEffectResponse"), "errorCode", 95059))
                                      << QStringList{error(95059, "Stock code is invalid")};
    QTest::newRow("random-stock-code error")
        << cbor(with(random, "errorCode", 10362)) << QStringList{error(10362, "Stock data is not enough")};

    // Each price is rounded to cents: 10.004 becomes 10.00, 10.005 becomes 10.01, 9.999 becomes
    // 10.00, and the integer 12 becomes 12.0.
    QTest::newRow("sell-out prices")
        << cbor(with(with(with(with(sell, "quitFixPrice", 10.004), "quitSellPrice", 10.005), "fixPrice", 9.999),
                     "sellPrice", 12))
        << QStringList{sellOut(10.0f, 10.01f, 10.0f, 12.0f)};
    // The fix-effect list is not decoded into numbers. It is reported as indented JSON text under
    // the key fixEffectList, where 9.5 stays 9.5 and the integer 10 stays 10.
    QTest::newRow("fix effect")
        << cbor(with(response("CalculateFixEffectResponse"), "fixEffectList",
                     QCborArray{QCborMap{{QStringLiteral("fixPrice"), 9.5}, {QStringLiteral("sellPrice"), 10}}}))
        << QStringList{fixEffect(QStringLiteral("{\n    \"fixEffectList\": [\n        {\n"
                                                "            \"fixPrice\": 9.5,\n"
                                                "            \"sellPrice\": 10\n        }\n    ]\n}\n"))};
    QTest::newRow("random stock code") << cbor(with(random, "stockCode", QStringLiteral("600519")))
                                       << QStringList{randomStockCode(QStringLiteral("600519"))};
    // stockCode has to be text; a number yields an empty string, not a converted one.
    QTest::newRow("random stock code given as a number: empty")
        << cbor(with(random, "stockCode", 600519)) << QStringList{randomStockCode(QString())};
    // Only the first CBOR item is decoded, so trailing bytes, even invalid ones, do not make the
    // message fail.
    QTest::newRow("bytes after the first item are ignored")
        << cbor(with(random, "stockCode", QStringLiteral("000001"))) + QByteArray("\xff\x00garbage", 9)
        << QStringList{randomStockCode(QStringLiteral("000001"))};

    // Every row from here on expects no report at all, not even an error. The function name
    // matches case-sensitively, request names are not accepted, and any input that is not a plain
    // CBOR map with a text function is dropped.
    QTest::newRow("function in another letter case") << cbor(response("stockAssessResponse")) << QStringList();
    QTest::newRow("unknown function") << cbor(response("StockAssessRequest")) << QStringList();
    QTest::newRow("no function") << cbor(with(QCborMap(), "errorCode", 95059)) << QStringList();
    QTest::newRow("function not text") << cbor(
                                              QCborMap{{QStringLiteral("function"), QByteArray("StockAssessResponse")}})
                                       << QStringList();
    QTest::newRow("array instead of map")
        << QCborValue(QCborArray{QStringLiteral("function"), QStringLiteral("StockAssessResponse")}).toCbor()
        << QStringList();
    // A tag wrapped around an otherwise valid map is enough for it to be dropped.
    QTest::newRow("tagged map") << QCborValue(QCborKnownTags(55799), QCborValue(assess)).toCbor() << QStringList();
    QTest::newRow("not CBOR") << QByteArray("\xff\xfe\xfd", 3) << QStringList();
    QTest::newRow("plain text") << QByteArray("{\"function\":\"StockAssessResponse\"}") << QStringList();
    // The first 40 bytes of fullAssess cut the map short, so nothing is reported.
    QTest::newRow("truncated map") << cbor(fullAssess).left(40) << QStringList();
    QTest::newRow("empty") << QByteArray() << QStringList();
}

void AssessStockResponseHandlerTest::reports()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, expected);

    QCOMPARE(process({message}), expected);
}

void AssessStockResponseHandlerTest::rounding_data()
{
    // Each row puts one price into all four sell-out fields and expects the same float in all four
    // reported arguments.
    QTest::addColumn<QCborValue>("price");
    QTest::addColumn<float>("expected");

    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("7.1289") << QCborValue(7.1289) << 7.13f;
    // Halves round up toward positive infinity: 0.125 becomes 0.13, while -0.125 becomes -0.12
    // rather than -0.13.
    QTest::newRow("half cent goes up") << QCborValue(0.125) << 0.13f;
    QTest::newRow("negative half cent goes up too") << QCborValue(-0.125) << -0.12f;
    QTest::newRow("already two decimals") << QCborValue(19.99) << 19.99f;
    QTest::newRow("integer") << QCborValue(42) << 42.0f;
    // The range ends at 2147483647 and -2147483648 cents, the limits of a 32-bit integer, which is
    // 21474836.47 and -21474836.48. The expected value is computed as a float divided by 100 so
    // that it equals the reported float in all nine printed digits.
    QTest::newRow("top of the range") << QCborValue(21474836.47) << float(float(2147483647) / 100.0);
    QTest::newRow("bottom of the range") << QCborValue(-21474836.48) << float(float(-2147483647 - 1) / 100.0);
    // Every value outside that range saturates at the nearer end. This includes the largest
    // double, the largest 64-bit integer and both infinities.
    QTest::newRow("beyond the range saturates") << QCborValue(1e12) << float(float(2147483647) / 100.0);
    QTest::newRow("below the range saturates") << QCborValue(-1e12) << float(float(-2147483647 - 1) / 100.0);
    QTest::newRow("largest double") << QCborValue(std::numeric_limits<double>::max())
                                    << float(float(2147483647) / 100.0);
    QTest::newRow("largest integer") << QCborValue(std::numeric_limits<qint64>::max())
                                     << float(float(2147483647) / 100.0);
    QTest::newRow("+inf") << QCborValue(infinity) << float(float(2147483647) / 100.0);
    QTest::newRow("-inf") << QCborValue(-infinity) << float(float(-2147483647 - 1) / 100.0);
    // NaN has no nearer end, so it gives 0.
    QTest::newRow("NaN") << QCborValue(std::numeric_limits<double>::quiet_NaN()) << 0.0f;
}

void AssessStockResponseHandlerTest::rounding()
{
    QFETCH(QCborValue, price);
    QFETCH(float, expected);
    QCborMap message = response("CalculateSellOutPriceResponse");
    for (const char *key : {"quitFixPrice", "quitSellPrice", "fixPrice", "sellPrice"}) {
        message.insert(QString::fromLatin1(key), price);
    }

    // One message yields exactly one sell-out report with four equal values.
    QCOMPARE(process({cbor(message)}), QStringList{sellOut(expected, expected, expected, expected)});
}

void AssessStockResponseHandlerTest::keepsHandlingAfterBadMessages()
{
    const QByteArray good = cbor(with(response("RandomStockCodeResponse"), "stockCode", QStringLiteral("600000")));

    // A lone 0xff byte and the first 10 bytes of the good message come first. Neither leaves
    // behind any state that would spoil the decoding of the complete message that follows.
    QCOMPARE(process({QByteArray("\xff", 1), good.left(10), good}),
             QStringList{randomStockCode(QStringLiteral("600000"))});
}

void AssessStockResponseHandlerTest::oversizedDeclarationsAreDroppedUnread_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("dropped");
    // A map of one pair, up to its value: {"function": ...
    const QByteArray function = QByteArray::fromHex("a16866756e6374696f6e");
    // A text of 1.7 GB in a message of 16 bytes, as the response fuzzer found it.
    QTest::newRow("text longer than the message") << QByteArray::fromHex("7a6866756e6374696f6e781a43616c63") << true;
    QTest::newRow("key longer than the message") << QByteArray::fromHex("a17a0fffffff6675") << true;
    QTest::newRow("byte string value longer than the message")
        << function + QByteArray::fromHex("5a7fffffff00") << true;
    QTest::newRow("array of more elements than bytes") << function + QByteArray::fromHex("9a7fffffff0102") << true;
    QTest::newRow("map of more pairs than bytes") << QByteArray::fromHex("ba00100000616101") << true;
    QTest::newRow("nested 100 deep") << QByteArray(100, '\x81') + QByteArray(1, '\x01') << true;
    QTest::newRow("chunk of a text longer than the message")
        << function + QByteArray::fromHex("7f7a6000000061626364ff") << true;
    QTest::newRow("tagged text longer than the message") << QByteArray::fromHex("d2837a2783838341") << true;
    // These last two rows are legitimate input and must pass without the warning.
    QTest::newRow("text in chunks of unknown length")
        << function + QByteArray::fromHex("7f625261646e646f6dff") << false;
    QTest::newRow("ordinary response") << cbor(response("RandomStockCodeResponse")) << false;
}

void AssessStockResponseHandlerTest::oversizedDeclarationsAreDroppedUnread()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, dropped);
    // The capture is created before processing so that the handler's warning falls within it.
    const LogCapture log;

    process({message});

    const QStringList warnings = log.linesContaining(QStringLiteral("declares more than it holds"));
    // A dropped message logs exactly one such warning, and a legitimate message logs none.
    QCOMPARE(warnings.size(), dropped ? 1 : 0);
}

QTEST_GUILESS_MAIN(AssessStockResponseHandlerTest)
#include "tst_assessstockresponsehandler.moc"
