#include "FakeFaceDetectService.h"
#include "PageClient.h"
#include "ProgramRunner.h"
#include "ReviewBoxes.h"
#include "Wait.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Both types are used as QTest data columns, and QFETCH needs them registered as metatypes.
Q_DECLARE_METATYPE(FakeFaceDetectService::Reply)
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

// Its port must be the one init waits for the program to listen on (1926) before the page
// connects.
const QUrl bridgeUrl(QStringLiteral("ws://127.0.0.1:1926"));
// Must agree with the port in cameraSettings' URL, since initTestCase binds the fake there.
const quint16 servicePort = 10415;
// Keeps the program away from the assess-stock server.
const QByteArray quietRpc = "protocol: amqp\n";
const QByteArray cameraSettings = "serverFaceDetectUrl: http://127.0.0.1:10415/api/face/Detect\n";

const QSize pictureSize(120, 90);
const QColor pictureColour(30, 90, 160);
const QRect face(20, 15, 40, 30);
// A face the service does not report.
const QRect missedFace(75, 45, 30, 30);

// The smallest channel must reach 235. For example, (240, 250, 236) passes and (255, 255, 230)
// fails.
bool isNearWhite(QRgb pixel)
{
    return qMin(qMin(qRed(pixel), qGreen(pixel)), qBlue(pixel)) >= 235;
}

// Each channel may stray by up to 12 from (30, 90, 160). So (40, 80, 170) passes and (43, 90, 160)
// fails, which tolerates small colour shifts in the stored pictures.
bool isPictureColour(QRgb pixel)
{
    return qAbs(qRed(pixel) - pictureColour.red()) <= 12 && qAbs(qGreen(pixel) - pictureColour.green()) <= 12 &&
           qAbs(qBlue(pixel) - pictureColour.blue()) <= 12;
}

// The test file names contain spaces and é, which FullyEncoded turns into percent escapes, so the
// program has to decode them.
QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

} // namespace

// Quillet as the user meets it: its page asks for a picture to be masked and saved, and the
// program talks to a face-detection service on 127.0.0.1:10415.
class QuilletMaskingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The picture folder must exist before any test writes into it, and it stays for every
        // test of the run.
        QVERIFY(m_pictures.isValid());
        // The fixed port may be held for a while by the closed connections of a service
        // that ran before; the fake then serves every test of this run.
        QVERIFY(waitUntil([&] { return m_service.listen(servicePort); }, 90000));
    }

    // A new program and page per test means every event list a test reads by index starts empty.
    void init()
    {
        m_program = std::make_unique<ProgramRunner>(QStringLiteral(QUILLET_EXECUTABLE));
        // Both settings files are written before start so the program finds them when it comes up.
        m_program->writeSettings(QStringLiteral("rpcsubsystem.yml"), quietRpc);
        m_program->writeSettings(QStringLiteral("camerasubsystem.yml"), cameraSettings);
        QVERIFY(m_program->start());
        // On failure the program's output is printed, which shows why it never listened.
        QVERIFY2(m_program->waitForListening(1926), qPrintable(m_program->output()));
        m_page = std::make_unique<PageClient>(bridgeUrl);
        QVERIFY(m_page->waitUntilReady());
    }

    void cleanup()
    {
        m_page.reset();
        m_program.reset();
    }

    void pageMasksAPictureAndSavesIt()
    {
        // The service will report only the first face of the picture.
        m_service.setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply({face})));
        const QString picture = writePicture(QStringLiteral("holiday photo é.png"));
        // The fake keeps uploads from earlier tests, so the check below counts from this baseline
        // rather than from zero.
        const int uploadsBefore = m_service.uploads().size();

        // Nothing masked yet: nothing to save.
        m_page->call(QStringLiteral("assessOneStock"), {fileUrl(m_pictures.filePath(QStringLiteral("early.png")))});
        QVERIFY(m_page->waitForEvent(QStringLiteral("errorOccurredEvent")));
        QCOMPARE(m_page->events(QStringLiteral("errorOccurredEvent")).first().second,
                 (QVariantList{200005, QStringLiteral("Picture cannot be saved")}));

        // The test uses calculateMd5 to get the picture masked. Its md5ResultEvent carries the
        // masked file's URL at index 0 and a success flag at index 1.
        m_page->call(QStringLiteral("calculateMd5"), {fileUrl(picture)});
        QVERIFY(m_page->waitForEvent(QStringLiteral("md5ResultEvent")));
        const QVariantList result = m_page->events(QStringLiteral("md5ResultEvent")).first().second;
        QCOMPARE(result.value(1).toBool(), true);
        const QString masked = QUrl(result.value(0).toString()).toLocalFile();
        // The masked output is expected under this fixed name in the program's directory.
        QCOMPARE(masked, QDir(m_program->directory()).absoluteFilePath(QStringLiteral("vej.134911.webp")));
        QCOMPARE(m_service.uploads().size(), uploadsBefore + 1);
        // When the upload was malformed, problem() holds the reason, which is printed.
        QVERIFY2(m_service.uploads().last().problem().isEmpty(), qPrintable(m_service.uploads().last().problem()));
        verifyMasked(QImage(masked));

        const QString saved = m_pictures.filePath(QStringLiteral("masked copy.png"));
        m_page->call(QStringLiteral("assessOneStock"), {fileUrl(saved)});
        // No event is awaited for the save; the test polls until the file loads as an image.
        QVERIFY(waitUntil([&] { return !QImage(saved).isNull(); }));
        verifyMasked(QImage(saved));
        // The one error is the early failed save, so the later save raised none.
        QCOMPARE(m_page->events(QStringLiteral("errorOccurredEvent")).size(), 1);
    }

    // A refusal (ret 1) maps to 200002. A dropped connection and an HTTP 500 both map to 200001.
    void failingServiceIsReportedToThePage_data()
    {
        QTest::addColumn<FakeFaceDetectService::Reply>("reply");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("errorMessage");
        QTest::newRow("refusal") << FakeFaceDetectService::answer(R"({"ret":1})") << 200002 << "Face detection failed";
        QTest::newRow("connection closed") << FakeFaceDetectService::closeConnection() << 200001 << "Network error";
        QTest::newRow("HTTP 500") << FakeFaceDetectService::answer("{}", 500) << 200001 << "Network error";
    }

    void failingServiceIsReportedToThePage()
    {
        QFETCH(FakeFaceDetectService::Reply, reply);
        QFETCH(int, errorCode);
        QFETCH(QString, errorMessage);
        m_service.setReply(reply);

        m_page->call(QStringLiteral("calculateMd5"), {fileUrl(writePicture(QStringLiteral("photo.png")))});
        QVERIFY(m_page->waitForEvent(QStringLiteral("md5ResultEvent")));
        // A failed detection still sends md5ResultEvent, with an empty URL and false, before the
        // error event.
        QCOMPARE(m_page->events(QStringLiteral("md5ResultEvent")).first().second, (QVariantList{QString(), false}));
        QVERIFY(m_page->waitForEvent(QStringLiteral("errorOccurredEvent")));
        QCOMPARE(m_page->events(QStringLiteral("errorOccurredEvent")).first().second,
                 (QVariantList{errorCode, errorMessage}));
        // No masked output may be left behind for a failed detection.
        QCOMPARE(QDir(m_program->directory()).entryList({QStringLiteral("vej.*")}), QStringList());
    }

    void reviewedBoxesMaskTheOriginalAndAreSaved_data()
    {
        // Boxes in applied must end up near white; boxes in clear must keep the picture colour.
        QTest::addColumn<QList<QRect>>("applied");
        QTest::addColumn<QList<QRect>>("clear");
        QTest::newRow("missed face added") << QList<QRect>{face, missedFace} << QList<QRect>{};
        // This row drops the service's own box, so that area must come back unmasked from the
        // original.
        QTest::newRow("false box removed, missed face added") << QList<QRect>{missedFace} << QList<QRect>{face};
    }

    // The service reports one face of two; the page's review corrects the boxes, and the
    // picture masked again from the original is what Save writes.
    void reviewedBoxesMaskTheOriginalAndAreSaved()
    {
        QFETCH(QList<QRect>, applied);
        QFETCH(QList<QRect>, clear);
        m_service.setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply({face})));
        const QString picture = writePicture(QStringLiteral("two faces.png"));

        m_page->call(QStringLiteral("calculateMd5"), {fileUrl(picture)});
        // The masking event's payload holds the masked URL, the original picture's URL, then
        // width, height and the boxes as JSON.
        QVERIFY(m_page->waitForEvent(QStringLiteral("review.maskingEvent")));
        const QVariantList masking = m_page->events(QStringLiteral("review.maskingEvent")).first().second;
        const QString maskedUrl = m_page->events(QStringLiteral("md5ResultEvent")).first().second.value(0).toString();
        QCOMPARE(masking.value(0).toString(), maskedUrl);
        QCOMPARE(QUrl(masking.value(1).toString()).toLocalFile(), picture);
        // mid(2, 3) takes indexes 2 to 4: 120, 90 and the JSON of the single reported face.
        QCOMPARE(masking.mid(2, 3),
                 (QVariantList{pictureSize.width(), pictureSize.height(), ReviewBoxes::json({face})}));

        // The correction names the masked picture by its URL and replaces all of its boxes.
        m_page->call(QStringLiteral("review.apply"), {maskedUrl, ReviewBoxes::json(applied)});
        // The count 2 paired with at(1) selects the second result, the one produced by the
        // correction.
        QVERIFY(m_page->waitForEvent(QStringLiteral("md5ResultEvent"), 2));
        const QVariantList corrected = m_page->events(QStringLiteral("md5ResultEvent")).at(1).second;
        QCOMPARE(corrected.value(1).toBool(), true);
        // The corrected mask is written to a new name, not over the first output.
        QCOMPARE(QUrl(corrected.value(0).toString()).toLocalFile(),
                 QDir(m_program->directory()).absoluteFilePath(QStringLiteral("vej.134912.webp")));
        QVERIFY(m_page->waitForEvent(QStringLiteral("review.maskingEvent"), 2));
        QCOMPARE(m_page->events(QStringLiteral("review.maskingEvent")).at(1).second.value(4).toString(),
                 ReviewBoxes::json(applied));

        const QString saved = m_pictures.filePath(QStringLiteral("corrected.png"));
        // Both data rows save to the same path in the shared picture folder, so an older file
        // would satisfy the poll below too early.
        QFile::remove(saved);
        m_page->call(QStringLiteral("assessOneStock"), {fileUrl(saved)});
        QVERIFY(waitUntil([&] { return !QImage(saved).isNull(); }));
        const QImage savedPicture(saved);
        QCOMPARE(savedPicture.size(), pictureSize);
        for (const QRect &box : applied) {
            QVERIFY(isNearWhite(savedPicture.pixel(box.center())));
        }
        for (const QRect &box : clear) {
            QVERIFY(isPictureColour(savedPicture.pixel(box.center())));
        }
        // (110, 5) lies outside both face and missedFace, so it must keep the original colour in
        // every row.
        QVERIFY(isPictureColour(savedPicture.pixel(110, 5)));
        QCOMPARE(m_page->events(QStringLiteral("errorOccurredEvent")).size(), 0);
    }

    // A correction of a picture that is no longer what was masked is refused on the page,
    // and nothing is written.
    void correctionOfAChangedPictureIsRefused_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("picture changed") << false;
        QTest::newRow("picture vanished") << true;
    }

    void correctionOfAChangedPictureIsRefused()
    {
        // The "changed" row overwrites the picture with another of the same size, so only its
        // content differs from what was masked.
        QFETCH(bool, removed);
        m_service.setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply({face})));
        const QString picture = writePicture(QStringLiteral("changing.png"));
        m_page->call(QStringLiteral("calculateMd5"), {fileUrl(picture)});
        QVERIFY(m_page->waitForEvent(QStringLiteral("review.maskingEvent")));
        // The URL comes from the masking event, which is the handle review.apply expects.
        const QString maskedUrl =
            m_page->events(QStringLiteral("review.maskingEvent")).first().second.value(0).toString();
        if (removed) {
            QVERIFY(QFile::remove(picture));
        } else {
            QImage other(pictureSize, QImage::Format_RGB32);
            other.fill(Qt::darkGreen);
            QVERIFY(other.save(picture));
        }

        m_page->call(QStringLiteral("review.apply"), {maskedUrl, ReviewBoxes::json({face, missedFace})});
        QVERIFY(m_page->waitForEvent(QStringLiteral("errorOccurredEvent")));
        QCOMPARE(m_page->events(QStringLiteral("errorOccurredEvent")).first().second,
                 (QVariantList{200009, QStringLiteral("The picture changed or vanished since it was masked")}));
        // The refused correction produced no second result event and no second output file.
        QCOMPARE(m_page->events(QStringLiteral("md5ResultEvent")).size(), 1);
        QCOMPARE(QDir(m_program->directory()).entryList({QStringLiteral("vej.*")}),
                 QStringList{QStringLiteral("vej.134911.webp")});
    }

private:
    QString writePicture(const QString &name)
    {
        // A solid fill gives every unmasked pixel exactly pictureColour, which isPictureColour
        // then tests against.
        QImage picture(pictureSize, QImage::Format_RGB32);
        picture.fill(pictureColour);
        const QString path = m_pictures.filePath(name);
        // QTest::qFail is used because QVERIFY's bare return cannot compile in a function that
        // returns a QString. The path is returned even on failure.
        if (!picture.save(path)) {
            QTest::qFail(qPrintable(QStringLiteral("cannot write ") + path), __FILE__, __LINE__);
        }
        return path;
    }

    static void verifyMasked(const QImage &masked)
    {
        QCOMPARE(masked.size(), pictureSize);
        QVERIFY(isNearWhite(masked.pixel(face.center())));
        // (100, 75) lies outside face, so it must keep the original colour.
        QVERIFY(isPictureColour(masked.pixel(100, 75)));
    }

    // The folder lives as long as the test object, so file names must differ between tests or be
    // removed before reuse.
    QTemporaryDir m_pictures;
    FakeFaceDetectService m_service;
    // Both pointers are recreated by init and released by cleanup around each test.
    std::unique_ptr<ProgramRunner> m_program;
    std::unique_ptr<PageClient> m_page;
};

QTEST_MAIN(QuilletMaskingTest)
#include "tst_quilletmasking.moc"
