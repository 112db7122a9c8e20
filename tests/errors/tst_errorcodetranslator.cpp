/*
 * Checks ErrorCodeTranslator against a table of codes and messages, building the translator once
 * per row from a feature set. Rows for the codes both programs share are generated twice, once
 * with FaceMasking and once with UdpTransport standing for the other program. The codes 200001,
 * 200002 and 200006 to 200009 get rows written by hand, only for the feature sets they are checked
 * with. A second test checks the two severity names and that another level gives an empty string.
 */
#include "ErrorCodeContainer.h"
#include "ErrorCodeTranslator.h"

#include <QtTest>

// The messages of each program's table: face-masking codes belong to the program that masks
// faces only, and a code outside the table has no message.
class ErrorCodeTranslatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void messages_data()
    {
        QTest::addColumn<bool>("masksFaces");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        // The tag carries the program's wording, so the two rows of each code keep distinct names.
        for (const bool masksFaces : {true, false}) {
            const char *program = masksFaces ? "with face masking" : "without face masking";
            QTest::addRow("stock code invalid, %s", program) << masksFaces << 95059 << "Stock code is invalid";
            QTest::addRow("stock data, %s", program) << masksFaces << 10362 << "Stock data is not enough";
            QTest::addRow("price too high, %s", program) << masksFaces << 10285 << "Stock price is too high";
            QTest::addRow("speech sdk, %s", program)
                << masksFaces << 400001 << "Xunfei recognize sdk appid is not right";
            QTest::addRow("avatar resources, %s", program)
                << masksFaces << 500001 << "Vocalith resources directory does not exist";
            QTest::addRow("request not sent, %s", program)
                << masksFaces << 200010 << "Request could not be sent: the assess-stock server cannot be reached";
            QTest::addRow("no answer, %s", program) << masksFaces << 200011 << "No answer from the assess-stock server";
            // 12345 is in neither table and must give an empty message.
            QTest::addRow("unknown code, %s", program) << masksFaces << 12345 << "";
        }
        QTest::newRow("network error, with face masking") << true << 200001 << "Network error";
        QTest::newRow("network error, without face masking") << false << 200001 << "";
        QTest::newRow("face detection failed, without face masking") << false << 200002 << "";
        const QList<QPair<int, QString>> reviewMessages = {
            {200006, "The reviewed boxes cannot be read"},
            {200007, "A reviewed box is empty or reaches outside the picture"},
            {200008, "Too many boxes to apply"},
            {200009, "The picture changed or vanished since it was masked"}};
        // Each review code is expected in the face-masking table and absent from the other.
        for (const auto &[code, message] : reviewMessages) {
            QTest::addRow("review %d, with face masking", code) << true << code << message;
            QTest::addRow("review %d, without face masking", code) << false << code << "";
        }
    }

    void messages()
    {
        QFETCH(bool, masksFaces);
        QFETCH(int, code);
        QFETCH(QString, message);
        // UdpTransport alone is enough to leave FaceMasking out of the features.
        const ErrorCodeTranslator translator(masksFaces ? ProgramFeatures(ProgramFeature::FaceMasking)
                                                        : ProgramFeatures(ProgramFeature::UdpTransport));
        QCOMPARE(translator.translateErrorCode(code), message);
    }

    void severityNames()
    {
        const ErrorCodeTranslator translator(ProgramFeature::FaceMasking);
        QCOMPARE(translator.translateSeverityLevel(ErrorCodeContainer::SeverityFatal), QStringLiteral("fatal"));
        QCOMPARE(translator.translateSeverityLevel(ErrorCodeContainer::SeverityWarn), QStringLiteral("warn"));
        // 2 is neither of the two levels checked above and gives an empty string.
        QCOMPARE(translator.translateSeverityLevel(2), QString());
    }
};

QTEST_GUILESS_MAIN(ErrorCodeTranslatorTest)
#include "tst_errorcodetranslator.moc"
