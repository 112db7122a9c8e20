/*
 * Feeds CborDeclaredLengths::fit the encoded requests that clients send, hand-built CBOR and
 * malformed bytes, and checks its yes or no for each row.
 */
#include "AssessRequests.h"
#include "CborDeclaredLengths.h"

#include <QCborArray>
#include <QTest>

// Requests whose declared lengths exceed their bytes are refused before Qt's parser reserves
// memory for them; every request a client writes, and malformed bytes, go on to the parser.
class CborDeclaredLengthsTest : public QObject {
    Q_OBJECT

private slots:
    void fit_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("fits");

        // Every request AssessRequests can build must fit, or real clients would be refused.
        QTest::newRow("stock assessment")
            << AssessRequests::encode(AssessRequests::stockAssess(QStringLiteral("603183"), 1000.0, 10.0)) << true;
        QTest::newRow("sell-out prices") << AssessRequests::encode(AssessRequests::sellOutPrice(
                                                {{QStringLiteral("buy"), 10.00, 1000}}, 1000))
                                         << true;
        QTest::newRow("fix effect") << AssessRequests::encode(
                                           AssessRequests::fixEffect(10.00, 5000, 1000, 8.00, 8.02, 500))
                                    << true;
        QTest::newRow("random stock code") << AssessRequests::encode(AssessRequests::randomStockCode()) << true;
        QTest::newRow("nested arrays and maps")
            << QCborValue(QCborArray{QCborArray{1, 2}, QCborMap{{QStringLiteral("a"), QCborArray{}}}}).toCbor() << true;
        // Hand-written cases that must pass: chunked text, a map that exactly fills its bytes, and
        // input with nothing or something extra to parse.
        QTest::newRow("text of two chunks") << QByteArray::fromHex("a16866756e6374696f6e7f63414243624445ff") << true;
        QTest::newRow("map of as many pairs as it can hold") << QByteArray::fromHex("a20000000000") << true;
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("a lone break byte") << QByteArray("\xff", 1) << true;
        QTest::newRow("bytes after the map") << QByteArray::fromHex("a0a0a0") << true;

        // How the response fuzzer's 97-byte finding starts: a text of 1.7 GB.
        QTest::newRow("text larger than the message") << QByteArray::fromHex("7a6866756e6374696f6e") << false;
        // A declared length is measured against the bytes that follow it, not against the whole
        // message.
        QTest::newRow("text longer than the rest") << QByteArray::fromHex("a161617818") + QByteArray(20, 'x') << false;
        QTest::newRow("byte string larger than the message") << QByteArray::fromHex("a161615a7fffffff00") << false;
        // Lengths are checked inside indefinite-length chunks and behind tags as well.
        QTest::newRow("chunk larger than the message")
            << QByteArray::fromHex("a16866756e6374696f6e7f7a60000000616263ff") << false;
        QTest::newRow("tagged text larger than the message")
            << QByteArray::fromHex("a16866756e6374696f6ec17a60000000616263") << false;
        QTest::newRow("tagged text of an array larger than the message")
            << QByteArray::fromHex("d283837a2783838383418e") << false;
        // Each element needs at least one byte and each map pair at least two, so a count is
        // bounded by the bytes left.
        QTest::newRow("array of more elements than bytes") << QByteArray::fromHex("9a0fffffff000000") << false;
        QTest::newRow("map of more pairs than it can hold") << QByteArray::fromHex("a4000000000000") << false;
        // The largest count a CBOR head can declare is refused as well.
        QTest::newRow("map of 2^64 - 1 pairs") << QByteArray::fromHex("bbffffffffffffffff00") << false;
    }

    void fit()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, fits);

        QCOMPARE(CborDeclaredLengths::fit(message), fits);
    }
};

// No QCoreApplication is created, since fit only reads the bytes it is given.
QTEST_APPLESS_MAIN(CborDeclaredLengthsTest)
#include "tst_cbordeclaredlengths.moc"
