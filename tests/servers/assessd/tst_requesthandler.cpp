/*
 * Drives RequestHandler against a PriceDataStore that initTestCase loads from three generated
 * price files. Requests are built with AssessRequests and passed in two ways: as CBOR maps to
 * handleRequest, or as encoded bytes to handleMessage. handleMessage returns no value for input it
 * ignores and counts that input in ignoredMessageCount. The tests check response keys and values,
 * the CBOR types on the wire, error codes for well-formed requests with unusable values, the
 * ignore path for malformed bytes, and random codes drawn from the store. The helpers walk the raw
 * bytes with QCborStreamReader because a decoded QCborMap would not show whether a double was sent
 * as float64 or as a shorter float.
 */
#include "AssessErrorCode.h"
#include "AssessRequests.h"
#include "PriceDataStore.h"
#include "PriceFolder.h"
#include "RequestHandler.h"

#include <QCborArray>
#include <QCborStreamReader>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using Types = QMultiMap<QString, QCborStreamReader::Type>;
using Transaction = AssessRequests::Transaction;

namespace {
// Joins the chunks that readString returns until the status stops being Ok, so a text string split
// into chunks is read whole.
QString readText(QCborStreamReader &reader)
{
    QString text;
    for (auto chunk = reader.readString(); chunk.status == QCborStreamReader::Ok; chunk = reader.readString()) {
        text += chunk.data;
    }
    return text;
}

// This forward declaration is needed because skipValue and collectTypes call each other.
void collectTypes(QCborStreamReader &reader, Types &types);

// A map recurses into collectTypes, so nested keys are recorded too. An array is entered and each
// of its elements skipped in turn, which reaches maps inside arrays such as the fixEffectList
// entries. Any other value is stepped over with next.
void skipValue(QCborStreamReader &reader, Types &types)
{
    if (reader.isMap()) {
        collectTypes(reader, types);
    } else if (reader.isArray()) {
        reader.enterContainer();
        while (reader.hasNext()) {
            skipValue(reader, types);
        }
        reader.leaveContainer();
    } else {
        reader.next();
    }
}

// The encoded type of every map value, by key, at any depth.
void collectTypes(QCborStreamReader &reader, Types &types)
{
    reader.enterContainer();
    // The loop also stops on a read error, so a malformed answer ends the walk instead of spinning
    // forever.
    while (reader.lastError() == QCborError::NoError && reader.hasNext()) {
        const QString key = readText(reader);
        // The type is recorded before the value is skipped, so it is the type of the value that
        // follows the key. The QMultiMap keeps one entry for every occurrence of a key.
        types.insert(key, reader.type());
        skipValue(reader, types);
    }
    reader.leaveContainer();
}

// Assumes the message is a single top-level map.
Types typesOf(const QByteArray &message)
{
    QCborStreamReader reader(message);
    Types types;
    collectTypes(reader, types);
    return types;
}

// Builds a QCborMap from a brace list, so the expected responses can be written as literals.
QCborMap map(std::initializer_list<std::pair<QString, QCborValue>> entries)
{
    QCborMap result;
    for (const auto &entry : entries) {
        result.insert(entry.first, entry.second);
    }
    return result;
}

QCborMap fixEntry(double fixPrice, double sellPrice)
{
    return map({{QStringLiteral("fixPrice"), fixPrice}, {QStringLiteral("sellPrice"), sellPrice}});
}
} // namespace

class RequestHandlerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answersEachRequest_data();
    void answersEachRequest();
    void encodesPricesAsFloat64AndCountsAsIntegers_data();
    void encodesPricesAsFloat64AndCountsAsIntegers();
    void answersUnusableInputWithAnErrorCode_data();
    void answersUnusableInputWithAnErrorCode();
    void ignoresMalformedMessages_data();
    void ignoresMalformedMessages();
    void drawsRandomCodesFromTheDataFolder();
    void reportsAnEmptyDataFolder();

private:
    // The folder and store are filled once in initTestCase and shared by every test function.
    // reportsAnEmptyDataFolder builds its own pair instead.
    PriceFolder m_folder;
    PriceDataStore m_store;
};

void RequestHandlerTest::initTestCase()
{
    // For 603183, only day one (10.00 followed by 10.10) lets 1,000 of money reach a 10 target,
    // since 100 shares gain 10. The code 600000 has nineteen days, one short. For 600519, a lot of
    // 100 at 1,700.00 costs 170,000.
    QVector<double> reachedOnce(20, 10.10);
    reachedOnce.first() = 10.00;
    m_folder.writeCloses(QStringLiteral("603183"), reachedOnce);
    m_folder.writeCloses(QStringLiteral("600000"), QVector<double>(19, 7.00));
    m_folder.writeCloses(QStringLiteral("600519"), QVector<double>(20, 1700.00));
    QVERIFY(m_store.load(m_folder.path()));
}

void RequestHandlerTest::answersEachRequest_data()
{
    QTest::addColumn<QCborMap>("request");
    QTest::addColumn<QCborMap>("response");

    // On day one, 100 shares are bought at 10.00 and sold the next day at 10.10, for a profit of
    // 10.0.
    QTest::newRow("stock assessment") << AssessRequests::stockAssess(QStringLiteral("603183"), 1000.0, 10.0)
                                      << map({{QStringLiteral("function"), QStringLiteral("StockAssessResponse")},
                                              {QStringLiteral("averageHoldDateAmount"), 1},
                                              {QStringLiteral("averageBuyAmount"), 100},
                                              {QStringLiteral("averageHoldProfit"), 10.0},
                                              {QStringLiteral("averageBuyInPrice"), 10.00},
                                              {QStringLiteral("averageSellPrice"), 10.10},
                                              {QStringLiteral("errorCode"), 0}});
    // These are the README transactions. The handler's answers equal the zero-schedule answers in
    // the fee tests.
    QTest::newRow("sell-out prices") << AssessRequests::sellOutPrice({{QStringLiteral("buy"), 10.00, 1000},
                                                                      {QStringLiteral("buy"), 8.00, 1000},
                                                                      {QStringLiteral("sell"), 9.00, 500}},
                                                                     1000)
                                     << map({{QStringLiteral("function"),
                                              QStringLiteral("CalculateSellOutPriceResponse")},
                                             {QStringLiteral("quitFixPrice"), 8.60},
                                             {QStringLiteral("quitSellPrice"), 9.00},
                                             {QStringLiteral("fixPrice"), 9.00},
                                             {QStringLiteral("sellPrice"), 14500.0 / 1500.0},
                                             {QStringLiteral("errorCode"), 0}});
    // The arguments here come in a different order from PositionCalculator::FixEffectInput. Each
    // fixEntry pairs a step's fix price with its sell price.
    QTest::newRow("fix effect") << AssessRequests::fixEffect(10.00, 5000, 1000, 8.00, 8.02, 500)
                                << map({{QStringLiteral("function"), QStringLiteral("CalculateFixEffectResponse")},
                                        {QStringLiteral("fixEffectList"),
                                         QCborArray{fixEntry(8.00, 9.56), fixEntry(8.01, 9.57), fixEntry(8.02, 9.57)}},
                                        {QStringLiteral("errorCode"), 0}});
}

void RequestHandlerTest::answersEachRequest()
{
    QFETCH(QCborMap, request);
    QFETCH(QCborMap, response);
    RequestHandler handler(m_store);

    const std::optional<QCborMap> answer = handler.handleRequest(request);

    QVERIFY(answer);
    // Comparing the keys first reports a missing or extra key more plainly than the full map
    // comparison would.
    QCOMPARE(answer->keys(), response.keys());
    QCOMPARE(*answer, response);
}

void RequestHandlerTest::encodesPricesAsFloat64AndCountsAsIntegers_data()
{
    QTest::addColumn<QCborMap>("request");
    QTest::addColumn<QStringList>("floatKeys");
    QTest::addColumn<QStringList>("integerKeys");

    // Every occurrence of a float key must be Double. Each integer key must appear exactly once,
    // as UnsignedInteger.
    QTest::newRow("stock assessment") << AssessRequests::stockAssess(QStringLiteral("603183"), 1000.0, 10.0)
                                      << QStringList{QStringLiteral("averageHoldProfit"),
                                                     QStringLiteral("averageBuyInPrice"),
                                                     QStringLiteral("averageSellPrice")}
                                      << QStringList{QStringLiteral("averageHoldDateAmount"),
                                                     QStringLiteral("averageBuyAmount"), QStringLiteral("errorCode")};
    // Even an answer carrying an error must keep these encodings.
    QTest::newRow("failed stock assessment")
        << AssessRequests::stockAssess(QStringLiteral("999999"), 1000.0, 10.0)
        << QStringList{QStringLiteral("averageHoldProfit"), QStringLiteral("averageBuyInPrice"),
                       QStringLiteral("averageSellPrice")}
        << QStringList{QStringLiteral("averageHoldDateAmount"), QStringLiteral("averageBuyAmount"),
                       QStringLiteral("errorCode")};
    // A target of 0 on a buy of 100 at 10.00 gives whole-number prices. They must still be sent as
    // doubles, not shrunk to integers.
    QTest::newRow("sell-out prices with whole values")
        << AssessRequests::sellOutPrice({{QStringLiteral("buy"), 10.00, 100}}, 0)
        << QStringList{QStringLiteral("quitFixPrice"), QStringLiteral("quitSellPrice"), QStringLiteral("fixPrice"),
                       QStringLiteral("sellPrice")}
        << QStringList{QStringLiteral("errorCode")};
    // The range from 8.00 to 9.00 begins and ends on whole fix prices.
    QTest::newRow("fix effect with whole values")
        << AssessRequests::fixEffect(10.00, 0, 1000, 8.00, 9.00, 0)
        << QStringList{QStringLiteral("fixPrice"), QStringLiteral("sellPrice")}
        << QStringList{QStringLiteral("errorCode")};
}

void RequestHandlerTest::encodesPricesAsFloat64AndCountsAsIntegers()
{
    QFETCH(QCborMap, request);
    QFETCH(QStringList, floatKeys);
    QFETCH(QStringList, integerKeys);
    RequestHandler handler(m_store);

    const std::optional<QByteArray> answer = handler.handleMessage(AssessRequests::encode(request));

    QVERIFY(answer);
    const Types types = typesOf(*answer);
    // "function" must appear exactly once and be text, which also shows that the nested maps carry
    // no such key.
    QCOMPARE(types.values(QStringLiteral("function")), QList<QCborStreamReader::Type>{QCborStreamReader::String});
    for (const QString &key : floatKeys) {
        QVERIFY2(types.contains(key), qPrintable(key));
        // Every occurrence is checked, because each fixEffectList entry repeats fixPrice and
        // sellPrice.
        for (QCborStreamReader::Type type : types.values(key)) {
            QVERIFY2(type == QCborStreamReader::Double, qPrintable(key));
        }
    }
    for (const QString &key : integerKeys) {
        QCOMPARE(types.values(key), QList<QCborStreamReader::Type>{QCborStreamReader::UnsignedInteger});
    }
}

void RequestHandlerTest::answersUnusableInputWithAnErrorCode_data()
{
    QTest::addColumn<QCborMap>("request");
    QTest::addColumn<QCborMap>("success");
    QTest::addColumn<qint64>("errorCode");

    // These successful requests supply the key set that each error response must match.
    const QCborMap assessed = AssessRequests::stockAssess(QStringLiteral("603183"), 1000.0, 10.0);
    const QCborMap soldOut = AssessRequests::sellOutPrice({{QStringLiteral("buy"), 10.0, 100}}, 0);
    const QCborMap fixed = AssessRequests::fixEffect(10.00, 5000, 1000, 8.00, 8.02, 500);

    QTest::newRow("unknown stock code") << AssessRequests::stockAssess(QStringLiteral("999999"), 108615.0, 1838.0)
                                        << assessed << qint64(AssessErrorCode::StockCodeInvalid);
    // A code shaped like a path must be refused as unknown, not resolved against the folder.
    QTest::newRow("path as stock code") << AssessRequests::stockAssess(QStringLiteral("../603183"), 108615.0, 1838.0)
                                        << assessed << qint64(AssessErrorCode::StockCodeInvalid);
    QTest::newRow("nineteen days of prices") << AssessRequests::stockAssess(QStringLiteral("600000"), 108615.0, 1838.0)
                                             << assessed << qint64(AssessErrorCode::StockDataNotEnough);
    QTest::newRow("a lot costs more than the money")
        << AssessRequests::stockAssess(QStringLiteral("600519"), 108615.0, 1838.0) << assessed
        << qint64(AssessErrorCode::StockPriceTooHigh);
    QTest::newRow("negative money") << AssessRequests::stockAssess(QStringLiteral("603183"), -1.0, 1838.0) << assessed
                                    << qint64(AssessErrorCode::ValueInvalid);
    // This overload passes the transaction list as raw text. Text that does not parse gets an
    // error code rather than being ignored.
    QTest::newRow("transaction list not JSON") << AssessRequests::sellOutPrice(QStringLiteral("buy 100")) << soldOut
                                               << qint64(AssessErrorCode::TransactionListInvalid);
    // Selling all 100 shares bought leaves nothing held.
    QTest::newRow("nothing held") << AssessRequests::sellOutPrice(
                                         {{QStringLiteral("buy"), 10.0, 100}, {QStringLiteral("sell"), 11.0, 100}}, 0)
                                  << soldOut << qint64(AssessErrorCode::NothingHeld);
    // The low end of the range is above the high end.
    QTest::newRow("fix range upside down") << AssessRequests::fixEffect(10.00, 5000, 1000, 8.02, 8.00, 500) << fixed
                                           << qint64(AssessErrorCode::ValueInvalid);
    // Stepping one cent at a time from 1.00 to 11.00 gives 1,001 steps.
    QTest::newRow("fix range of 1001 steps") << AssessRequests::fixEffect(10.00, 5000, 1000, 1.00, 11.00, 500) << fixed
                                             << qint64(AssessErrorCode::PriceRangeTooLarge);
}

void RequestHandlerTest::answersUnusableInputWithAnErrorCode()
{
    QFETCH(QCborMap, request);
    QFETCH(QCborMap, success);
    QFETCH(qint64, errorCode);
    RequestHandler handler(m_store);

    const std::optional<QCborMap> answer = handler.handleRequest(request);

    QVERIFY(answer);
    // An error response carries the same keys as a successful one.
    QCOMPARE(answer->keys(), handler.handleRequest(success)->keys());
    QCOMPARE(answer->value(QStringLiteral("errorCode")).toInteger(), errorCode);
    // Requests answered with an error code are not counted as ignored.
    QCOMPARE(handler.ignoredMessageCount(), 0);
}

void RequestHandlerTest::ignoresMalformedMessages_data()
{
    QTest::addColumn<QByteArray>("message");

    // Encodes any CBOR value directly, so that messages which are not maps can be sent.
    auto encoded = [](QCborValue value) {
        return value.toCbor();
    };
    // Each of these maps is a well-formed request with a single field made the wrong type or
    // removed.
    QCborMap moneyAsText = AssessRequests::stockAssess(QStringLiteral("603183"), 1.0, 1.0);
    moneyAsText.insert(QStringLiteral("moneyInput"), QStringLiteral("1000"));
    QCborMap withoutCode = AssessRequests::stockAssess(QStringLiteral("603183"), 1.0, 1.0);
    withoutCode.remove(QStringLiteral("stockCode"));
    QCborMap amountAsFloat = AssessRequests::fixEffect(3.0, 1000, 100, 3.0, 3.1, 10);
    amountAsFloat.insert(QStringLiteral("holdAmount"), 100.0);
    QCborMap listAsMap = AssessRequests::sellOutPrice(QString());
    listAsMap.insert(QStringLiteral("transactionList"), QCborMap());
    // A valid encoded request, cut short by three bytes in the row below.
    const QByteArray random = AssessRequests::encode(AssessRequests::randomStockCode());

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("plain text") << QByteArray("hello");
    // A break byte with no open container to close.
    QTest::newRow("a lone break byte") << QByteArray("\xff", 1);
    QTest::newRow("truncated map") << random.left(random.size() - 3);
    QTest::newRow("array") << encoded(QCborArray{QStringLiteral("GenerateRandomStockCode")});
    QTest::newRow("text") << encoded(QStringLiteral("GenerateRandomStockCode"));
    // A request map wrapped in a CBOR tag is ignored, not unwrapped.
    QTest::newRow("tagged map") << encoded(QCborValue(QCborKnownTags::Signature, AssessRequests::randomStockCode()));
    QTest::newRow("no function") << encoded(map({{QStringLiteral("stockCode"), 603183}}));
    QTest::newRow("function not text") << encoded(map({{QStringLiteral("function"), 1}}));
    QTest::newRow("unknown function") << encoded(map({{QStringLiteral("function"), QStringLiteral("Hello")}}));
    // Function names are matched with exact letter case, and the names of responses are not
    // accepted as requests.
    QTest::newRow("function in other letter case")
        << encoded(map({{QStringLiteral("function"), QStringLiteral("generaterandomstockcode")}}));
    QTest::newRow("a response name") << encoded(
        map({{QStringLiteral("function"), QStringLiteral("RandomStockCodeResponse")}}));
    QTest::newRow("long unknown function")
        << encoded(map({{QStringLiteral("function"), QString(60000, QLatin1Char('x'))}}));
    QTest::newRow("money as text") << encoded(moneyAsText);
    QTest::newRow("no stock code") << encoded(withoutCode);
    QTest::newRow("integer field as float") << encoded(amountAsFloat);
    QCborMap amountBeyond64Bits = AssessRequests::fixEffect(3.0, 1000, 100, 3.0, 3.1, 10);
    // moneyInput in a fix-effect request must be an integer. A double far beyond the range of
    // qint64 is ignored rather than converted.
    amountBeyond64Bits.insert(QStringLiteral("moneyInput"), 4.5e257);
    QTest::newRow("integer field as a float beyond 64 bits") << encoded(amountBeyond64Bits);
    QTest::newRow("transaction list as map") << encoded(listAsMap);
    // 70,000 nested one-element arrays, closed by a single zero byte.
    QTest::newRow("arrays nested 70000 deep") << QByteArray(70000, '\x81') + QByteArray(1, '\0');
    // A map header that declares far more entries than the message holds.
    QTest::newRow("huge declared map") << QByteArray::fromHex("bb0fffffffffffffff00");
}

void RequestHandlerTest::ignoresMalformedMessages()
{
    QFETCH(QByteArray, message);
    RequestHandler handler(m_store);
    // QTest fails the function unless exactly this warning is emitted, including the running count
    // of 1.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^ignored a message: .* - 1 ignored so far$")));

    QVERIFY(!handler.handleMessage(message));

    QCOMPARE(handler.ignoredMessageCount(), 1);
    // After ignoring a message, the handler still answers a valid one.
    QVERIFY(handler.handleMessage(AssessRequests::encode(AssessRequests::randomStockCode())));
}

void RequestHandlerTest::drawsRandomCodesFromTheDataFolder()
{
    RequestHandler handler(m_store);
    const QStringList codeList = m_store.codes();
    const QSet<QString> codes(codeList.cbegin(), codeList.cend());
    QSet<QString> drawn;

    // With three codes, the chance that 200 draws miss any of them is about 3·(2/3)^200, below
    // 1e-34.
    for (int draw = 0; draw < 200; ++draw) {
        const QCborMap answer = *handler.handleRequest(AssessRequests::randomStockCode());
        QCOMPARE(answer.value(QStringLiteral("function")).toString(), QStringLiteral("RandomStockCodeResponse"));
        QCOMPARE(answer.value(QStringLiteral("errorCode")).toInteger(), qint64(0));
        drawn.insert(answer.value(QStringLiteral("stockCode")).toString());
    }

    // The drawn set must match the stored codes exactly: none outside the store, and none left
    // out. That includes 600000, which has too few days for an assessment.
    QCOMPARE(drawn, codes);
}

void RequestHandlerTest::reportsAnEmptyDataFolder()
{
    PriceFolder emptyFolder;
    PriceDataStore emptyStore;
    // Loading a folder that exists but is empty succeeds.
    QVERIFY(emptyStore.load(emptyFolder.path()));
    RequestHandler handler(emptyStore);

    const QCborMap answer = *handler.handleRequest(AssessRequests::randomStockCode());

    // An empty store answers with an empty code and StockDataNotEnough.
    QCOMPARE(answer.value(QStringLiteral("stockCode")).toString(), QString());
    QCOMPARE(answer.value(QStringLiteral("errorCode")).toInteger(), qint64(AssessErrorCode::StockDataNotEnough));
}

QTEST_GUILESS_MAIN(RequestHandlerTest)
#include "tst_requesthandler.moc"
