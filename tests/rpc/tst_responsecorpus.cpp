#include "AssessStockResponseHandler.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Replays every stored input of the response corpus: awkward messages written by hand and
// every input that ever made the response fuzzer fail. Each must be handled without a crash
// and yield at most one report.
class ResponseCorpusTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void handlesStoredInput_data();
    void handlesStoredInput();

private:
    static QFileInfoList corpus();
};

QFileInfoList ResponseCorpusTest::corpus()
{
    return QDir(QStringLiteral(OMBREL_RPC_RESPONSE_CORPUS)).entryInfoList(QDir::Files, QDir::Name);
}

void ResponseCorpusTest::initTestCase()
{
    QVERIFY2(!corpus().isEmpty(), OMBREL_RPC_RESPONSE_CORPUS);
}

void ResponseCorpusTest::handlesStoredInput_data()
{
    QTest::addColumn<QString>("path");
    for (const QFileInfo &file : corpus()) {
        QTest::newRow(qPrintable(file.fileName())) << file.filePath();
    }
}

void ResponseCorpusTest::handlesStoredInput()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    AssessStockResponseHandler handler(ProgramFeature::UdpTransport);
    int reports = 0;
    const auto count = [&reports](auto &&...) {
        ++reports;
    };
    using H = AssessStockResponseHandler;
    connect(&handler, &H::shouldReportStockAssessResponse, count);
    connect(&handler, &H::shouldReportCalculateSellOutPriceResponse, count);
    connect(&handler, &H::shouldReportCalculateFixEffectResponse, count);
    connect(&handler, &H::shouldReportRandomStockCodeResponse, count);
    connect(&handler, &H::shouldReportErrorCode, count);

    handler.processMessage(file.readAll());

    QVERIFY(reports <= 1);
}

QTEST_GUILESS_MAIN(ResponseCorpusTest)
#include "tst_responsecorpus.moc"
