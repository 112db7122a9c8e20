/*
 * Tests that PriceDataStore loads a folder of CSV files and keys each file's closing prices by its
 * base name. Each test writes files into its own PriceFolder, calls load on that folder's path,
 * then reads the result back through codes, contains and closingPrices. The cases cover date
 * ordering, finding columns by header name, dropping malformed rows, files that must not count, a
 * folder that does not exist, and the sample folder whose path SAMPLE_DATA_FOLDER supplies at
 * build time.
 */
#include "PriceDataStore.h"
#include "PriceFolder.h"

#include <QTest>

class PriceDataStoreTest : public QObject {
    Q_OBJECT

private slots:
    void readsClosesOldestFirst();
    void findsColumnsByName();
    void skipsMalformedRows_data();
    void skipsMalformedRows();
    void knowsOnlyCsvFilesWithDateAndClose();
    void refusesAMissingFolder();
    void loadsTheSampleData();
};

void PriceDataStoreTest::readsClosesOldestFirst()
{
    PriceFolder folder;
    // The rows are written out of date order. The store must sort them by date rather than keep
    // file order, so the closes come back as 7.10, 7.20, 7.30.
    folder.writeFile(QStringLiteral("600000.csv"), "date,open,high,low,close,volume\n"
                                                   "2024-01-03,1,1,1,7.30,100\n"
                                                   "2024-01-01,1,1,1,7.10,100\n"
                                                   "2024-01-02,1,1,1,7.20,100\n");
    PriceDataStore store;

    QVERIFY(store.load(folder.path()));

    QCOMPARE(store.codes(), QStringList{QStringLiteral("600000")});
    QCOMPARE(store.closingPrices(QStringLiteral("600000")), (QVector<double>{7.10, 7.20, 7.30}));
}

void PriceDataStoreTest::findsColumnsByName()
{
    PriceFolder folder;
    // This header differs in letter case, puts spaces around "Close", uses a different column
    // order and has no open, high or low columns. The closes are still expected, so the store must
    // find the columns by name and not by position.
    folder.writeFile(QStringLiteral("000001.csv"), "Volume, Close ,Date\n"
                                                   "100,11.5,2024-01-01\n"
                                                   "100,11.6,2024-01-02\n");
    PriceDataStore store;

    QVERIFY(store.load(folder.path()));

    QCOMPARE(store.closingPrices(QStringLiteral("000001")), (QVector<double>{11.5, 11.6}));
}

void PriceDataStoreTest::skipsMalformedRows_data()
{
    QTest::addColumn<QByteArray>("row");

    // Each row breaks exactly one rule, and the test inserts it between two good rows.
    QTest::newRow("too few fields") << QByteArray("2024-01-05,1,1");
    QTest::newRow("bad date") << QByteArray("2024-13-40,1,1,1,9.00,100");
    QTest::newRow("close as text") << QByteArray("2024-01-05,1,1,1,nine,100");
    QTest::newRow("zero close") << QByteArray("2024-01-05,1,1,1,0,100");
    QTest::newRow("negative close") << QByteArray("2024-01-05,1,1,1,-9,100");
    QTest::newRow("close not finite") << QByteArray("2024-01-05,1,1,1,inf,100");
}

void PriceDataStoreTest::skipsMalformedRows()
{
    QFETCH(QByteArray, row);
    PriceFolder folder;
    folder.writeFile(QStringLiteral("603183.csv"), "date,open,high,low,close,volume\n"
                                                   "2024-01-01,1,1,1,10.00,100\n" +
                                                       row +
                                                       "\n"
                                                       "2024-01-08,1,1,1,10.50,100\n");
    PriceDataStore store;

    QVERIFY(store.load(folder.path()));

    // Only the bad row is dropped. The file still loads, load still returns true, and the two good
    // closes on either side remain.
    QCOMPARE(store.closingPrices(QStringLiteral("603183")), (QVector<double>{10.00, 10.50}));
}

void PriceDataStoreTest::knowsOnlyCsvFilesWithDateAndClose()
{
    PriceFolder folder;
    // Only the file 600000 is complete. notes.txt has the right columns but the wrong extension,
    // 000002.csv has no close column, and 000003.csv is empty.
    folder.writeCloses(QStringLiteral("600000"), {7.0, 7.1});
    folder.writeFile(QStringLiteral("notes.txt"), "date,close\n2024-01-01,1.0\n");
    folder.writeFile(QStringLiteral("000002.csv"), "date,open\n2024-01-01,1.0\n");
    folder.writeFile(QStringLiteral("000003.csv"), "");
    PriceDataStore store;

    QVERIFY(store.load(folder.path()));

    QCOMPARE(store.codes(), QStringList{QStringLiteral("600000")});
    QVERIFY(!store.contains(QStringLiteral("000002")));
    // Asking for a code that is not in the store gives an empty vector rather than failing.
    QVERIFY(store.closingPrices(QStringLiteral("notes")).isEmpty());
}

void PriceDataStoreTest::refusesAMissingFolder()
{
    PriceFolder folder;
    PriceDataStore store;

    // load returns false when the folder path does not exist.
    QVERIFY(!store.load(folder.path() + QStringLiteral("/missing")));
}

void PriceDataStoreTest::loadsTheSampleData()
{
    PriceDataStore store;

    QVERIFY(store.load(QStringLiteral(SAMPLE_DATA_FOLDER)));

    // The sample folder is expected to hold six codes, each with 250 closes.
    QCOMPARE(store.codes().size(), 6);
    QVERIFY(store.contains(QStringLiteral("603183")));
    for (const QString &code : store.codes()) {
        QCOMPARE(store.closingPrices(code).size(), 250);
    }
}

QTEST_GUILESS_MAIN(PriceDataStoreTest)
#include "tst_pricedatastore.moc"
