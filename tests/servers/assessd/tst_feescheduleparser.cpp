/*
 * Checks FeeScheduleParser, which turns "key = value" text into an optional FeeSchedule or into a
 * message naming the failing line. parse works on text: blank lines and # comments are skipped,
 * and keys may come in any order but only once. Rates are percentages from 0% to 10%, the minimum
 * commission is an amount up to 10000, and keys left out charge nothing. read takes a path, adds
 * refusals of its own for files it cannot read or that are too large, and passes parse errors on.
 */
#include "FeeScheduleParser.h"
#include "TypicalFees.h"

#include <QTemporaryDir>
#include <QTest>

namespace {
// Aborts the whole run if the file cannot be written, so a setup fault is never taken for the
// parser's answer; the write is only tried after open succeeds.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}
} // namespace

class FeeScheduleParserTest : public QObject {
    Q_OBJECT

private slots:
    void readsSchedules_data();
    void readsSchedules();
    void refusesMalformedSchedules_data();
    void refusesMalformedSchedules();
    void readsTheReadmeFile();
    void refusesFilesItCannotUse_data();
    void refusesFilesItCannotUse();
};

void FeeScheduleParserTest::readsSchedules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("commissionRate");
    QTest::addColumn<double>("minimumCommission");
    QTest::addColumn<double>("stampDutyRate");
    QTest::addColumn<double>("transferFeeRate");

    // Rates come back as fractions: 0.025% is 0.00025.
    QTest::newRow("every key") << QString::fromUtf8(TypicalFees::file()) << 0.00025 << 5.00 << 0.0005 << 0.00001;
    QTest::newRow("empty file charges nothing") << QString() << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("only comments and blank lines")
        << QStringLiteral("# none yet\n\n   \n# commission = 1%\n") << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("keys left out charge nothing") << QStringLiteral("stamp-duty = 0.1%") << 0.0 << 0.0 << 0.001 << 0.0;
    // "0.002 %", with a space before the sign, is 0.00002, and "5" needs no decimals.
    QTest::newRow("any order, spaces, CRLF, whole numbers")
        << QStringLiteral("  transfer-fee=0.002 %\r\nminimum-commission =5\r\n\tcommission= 0.03%  \r\n") << 0.0003
        << 5.0 << 0.0 << 0.00002;
    // The upper limits are inclusive; 10.5% and 10000.01 below are refused.
    QTest::newRow("largest values") << QStringLiteral("commission = 10%\nminimum-commission = 10000\n"
                                                      "stamp-duty = 10%\ntransfer-fee = 10%")
                                    << 0.1 << 10000.0 << 0.1 << 0.1;
}

void FeeScheduleParserTest::readsSchedules()
{
    QFETCH(QString, text);

    const FeeScheduleParser::Result result = FeeScheduleParser::parse(text);

    QVERIFY2(result.schedule, qPrintable(result.error));
    QTEST(result.schedule->commissionRate(), "commissionRate");
    QTEST(result.schedule->minimumCommission(), "minimumCommission");
    QTEST(result.schedule->stampDutyRate(), "stampDutyRate");
    QTEST(result.schedule->transferFeeRate(), "transferFeeRate");
}

void FeeScheduleParserTest::refusesMalformedSchedules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    // Shared endings of the messages; the rate ending follows the key's name.
    const QString rate = QStringLiteral("needs a percentage from 0% to 10%, such as 0.025%");
    const QString amount = QStringLiteral("minimum-commission needs an amount from 0 to 10000, such as 5.00");
    QTest::newRow("no equals sign") << QStringLiteral("# fees\ncommission 0.025%")
                                    << QStringLiteral("line 2: expected \"key = value\", found \"commission 0.025%\"");
    QTest::newRow("misspelt key") << QStringLiteral("comission = 0.025%")
                                  << QStringLiteral("line 1: unknown key \"comission\"; the keys are commission, "
                                                    "minimum-commission, stamp-duty, transfer-fee");
    QTest::newRow("key given twice") << QStringLiteral("stamp-duty = 0.05%\n\nstamp-duty = 0.1%")
                                     << QStringLiteral("line 3: stamp-duty is given twice");
    // The right fraction without a percent sign is still refused.
    QTest::newRow("rate without percent sign")
        << QStringLiteral("commission = 0.00025") << QStringLiteral("line 1: commission ") + rate;
    QTest::newRow("negative rate") << QStringLiteral("transfer-fee = -0.001%")
                                   << QStringLiteral("line 1: transfer-fee ") + rate;
    QTest::newRow("rate above 10%") << QStringLiteral("stamp-duty = 10.5%")
                                    << QStringLiteral("line 1: stamp-duty ") + rate;
    // Only plain decimals with a point pass; exponents, infinity, commas and trailing words all
    // get the rate message.
    QTest::newRow("exponent") << QStringLiteral("commission = 2.5e-2%") << QStringLiteral("line 1: commission ") + rate;
    QTest::newRow("infinity") << QStringLiteral("commission = inf%") << QStringLiteral("line 1: commission ") + rate;
    QTest::newRow("decimal comma") << QStringLiteral("commission = 0,025%")
                                   << QStringLiteral("line 1: commission ") + rate;
    QTest::newRow("words after the value")
        << QStringLiteral("commission = 0.025% per trade") << QStringLiteral("line 1: commission ") + rate;
    QTest::newRow("empty value") << QStringLiteral("commission =") << QStringLiteral("line 1: commission ") + rate;
    // The minimum is a plain amount, so a percent sign or a currency is refused.
    QTest::newRow("minimum as a percentage")
        << QStringLiteral("minimum-commission = 5%") << QStringLiteral("line 1: ") + amount;
    QTest::newRow("minimum above 10000") << QStringLiteral("minimum-commission = 10000.01")
                                         << QStringLiteral("line 1: ") + amount;
    QTest::newRow("minimum with a currency")
        << QStringLiteral("minimum-commission = 5.00 EUR") << QStringLiteral("line 1: ") + amount;
}

void FeeScheduleParserTest::refusesMalformedSchedules()
{
    QFETCH(QString, text);

    const FeeScheduleParser::Result result = FeeScheduleParser::parse(text);

    QVERIFY(!result.schedule);
    QTEST(result.error, "error");
}

void FeeScheduleParserTest::readsTheReadmeFile()
{
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("fees.conf"));
    writeFile(path, TypicalFees::file());

    const FeeScheduleParser::Result result = FeeScheduleParser::read(path);

    QVERIFY2(result.schedule, qPrintable(result.error));
    // Compared through toString, so the rates and the minimum must match as that text prints them.
    QCOMPARE(result.schedule->toString(), TypicalFees::schedule().toString());
}

void FeeScheduleParserTest::refusesFilesItCannotUse_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");

    // Empty content writes no file, so this path names nothing.
    QTest::newRow("missing") << QStringLiteral("missing.conf") << QByteArray() << QStringLiteral("cannot be read: ");
    // "." makes the path the temporary folder itself.
    QTest::newRow("a folder") << QStringLiteral(".") << QByteArray() << QStringLiteral("cannot be read: ");
    // Newlines only, one byte over the limit, so size alone causes the refusal.
    QTest::newRow("larger than 64 KiB") << QStringLiteral("fees.conf")
                                        << QByteArray(FeeScheduleParser::MaximumFileSize + 1, '\n')
                                        << QStringLiteral("is larger than 65536 bytes, which no fee schedule is");
    // A parse error from a file keeps its line prefix.
    QTest::newRow("malformed") << QStringLiteral("fees.conf") << QByteArrayLiteral("commission = 1")
                               << QStringLiteral("line 1: commission needs");
}

void FeeScheduleParserTest::refusesFilesItCannotUse()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    QTemporaryDir directory;
    const QString path = directory.filePath(fileName);
    if (!content.isEmpty()) {
        writeFile(path, content);
    }

    const FeeScheduleParser::Result result = FeeScheduleParser::read(path);

    QVERIFY(!result.schedule);
    // Only the start is compared, so what follows, such as why a file cannot be read, may differ
    // between systems.
    QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
}

QTEST_GUILESS_MAIN(FeeScheduleParserTest)
#include "tst_feescheduleparser.moc"
