/*
 * Tests the review of a face masking against a local fake face-detection service. FaceMasker masks
 * a picture with the service's boxes and emits maskedPictureReady. MaskReview, built on that
 * masker, then emits maskingReady with the masked URL, the original's URL, the size and the boxes
 * as JSON. apply sends corrected boxes for a masked URL: an accepted correction is masked again
 * from the original and reported the same way, while a refusal emits shouldReportErrorCode and
 * writes nothing. Masked files land as vej.*.webp in the current directory, which initTestCase
 * sets to a temporary folder, and init builds fresh objects for every test that cleanup tears down
 * in reverse.
 */
#include "ExifJpegWriter.h"
#include "FaceMasker.h"
#include "FakeFaceDetectService.h"
#include "MaskReview.h"
#include "ReviewBoxes.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

// Lets QList<QRect> serve as a column type for addColumn and QFETCH.
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

const QSize pictureSize(80, 60);
// The service finds this face and misses the other one.
const QRect foundFace(8, 6, 20, 16);
// Lies in the right half from x 44, while foundFace lies wholly in the left half.
const QRect missedFace(44, 30, 24, 20);

// Left half one colour, right half another: a correction painted over a masked copy instead
// of the original would show white where the correction has no box.
QImage original()
{
    // Neither half is white, so any white pixel outside the boxes gives away an earlier masking.
    QImage picture(pictureSize, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 60));
    for (int y = 0; y < pictureSize.height(); ++y) {
        for (int x = pictureSize.width() / 2; x < pictureSize.width(); ++x) {
            picture.setPixelColor(x, y, QColor(20, 90, 200));
        }
    }
    return picture;
}

QString fileUrl(const QString &path)
{
    return QUrl::fromLocalFile(path).toString();
}

// Masked files in the current directory, which is the temporary folder after initTestCase.
QStringList maskedFiles()
{
    return QDir::current().entryList({QStringLiteral("vej.*.webp")});
}

// Inside a box, and the column and row the box's outline adds, white; everywhere else as
// the original.
void verifyMasked(const QImage &masked, const QImage &picture, const QList<QRect> &boxes)
{
    // Each box covers one extra column and row, so foundFace (8, 6, 20, 16) turns x 8..28 and y
    // 6..22 white. Pixels must match exactly, which is why callers pass a PNG copy. A failure
    // names the pixel.
    QCOMPARE(masked.size(), picture.size());
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool covered = std::any_of(boxes.cbegin(), boxes.cend(), [&](const QRect &box) {
                return QRect(box.topLeft(), box.size() + QSize(1, 1)).contains(x, y);
            });
            const QRgb expected = covered ? qRgb(255, 255, 255) : picture.pixel(x, y);
            QVERIFY2(masked.pixel(x, y) == expected, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
        }
    }
}

} // namespace

// Review of a masking: the boxes a masking reports, and a correction masked again from the
// original or refused whole.
class MaskReviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // QSignalSpy needs the error code type registered to store shouldReportErrorCode's
        // arguments.
        qRegisterMetaType<ErrorCodeContainer::ErrorCode>();
        QVERIFY(m_workDirectory.isValid());
        // Masked files appear in the current directory, and maskedFiles looks there.
        QVERIFY(QDir::setCurrent(m_workDirectory.path()));
    }

    void init()
    {
        // Removes masked files from earlier tests, so that file counts match signal counts within
        // this one.
        for (const QString &name : maskedFiles()) {
            QVERIFY(QFile::remove(name));
        }
        m_service = std::make_unique<FakeFaceDetectService>();
        QVERIFY(m_service->listen());
        // The default reply holds only foundFace, so missedFace is what a correction adds.
        m_service->setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply({foundFace})));
        m_network = std::make_unique<QNetworkAccessManager>();
        // The masker uses the network manager and the service's URL, so both must exist first, and
        // the review in turn needs the masker.
        m_masker = std::make_unique<FaceMasker>(m_network.get(), m_service->url());
        m_review = std::make_unique<MaskReview>(m_masker.get());
        m_results = std::make_unique<QSignalSpy>(m_masker.get(), &FaceMasker::maskedPictureReady);
        m_maskings = std::make_unique<QSignalSpy>(m_review.get(), &MaskReview::maskingReady);
        m_errors = std::make_unique<QSignalSpy>(m_review.get(), &MaskReview::shouldReportErrorCode);
        m_picture = m_workDirectory.filePath(QStringLiteral("picture.png"));
        // Saved afresh for each test, undoing tests that rewrite or remove it.
        QVERIFY(original().save(m_picture));
    }

    void cleanup()
    {
        // Spies go first, before the objects they are connected to, and then each object goes
        // before what it uses.
        m_errors.reset();
        m_maskings.reset();
        m_results.reset();
        m_review.reset();
        m_masker.reset();
        m_network.reset();
        m_service.reset();
    }

    void maskingIsReportedWithItsPictureAndBoxes_data()
    {
        // found is what the service replies, and boxes is what the masking must report.
        QTest::addColumn<QList<QRect>>("found");
        QTest::addColumn<QList<QRect>>("boxes");
        QTest::newRow("two faces") << QList<QRect>{foundFace, missedFace} << QList<QRect>{foundFace, missedFace};
        QTest::newRow("none") << QList<QRect>{} << QList<QRect>{};
        // The page can only send boxes within the picture, so it is given no other.
        QTest::newRow("past the borders, clipped") << QList<QRect>{QRect(-10, -5, 20, 15), QRect(70, 50, 30, 30)}
                                                   << QList<QRect>{QRect(0, 0, 10, 10), QRect(70, 50, 10, 10)};
        // x 100 lies beyond the 80-pixel width, and a width of 0 is empty. Both are dropped
        // silently here, whereas in a correction such boxes refuse the whole list.
        QTest::newRow("outside or empty, left out")
            << QList<QRect>{QRect(100, 10, 10, 10), QRect(5, 5, 0, 10), foundFace} << QList<QRect>{foundFace};
    }

    void maskingIsReportedWithItsPictureAndBoxes()
    {
        QFETCH(QList<QRect>, found);
        QFETCH(QList<QRect>, boxes);
        m_service->setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply(found)));
        const QVariantList masking = mask(m_picture);
        // In order: the masked URL as the masker reported it, the original's URL, width, height,
        // and the boxes as JSON.
        QCOMPARE(masking, (QVariantList{m_results->first().value(0), fileUrl(m_picture), pictureSize.width(),
                                        pictureSize.height(), ReviewBoxes::json(boxes)}));
    }

    void correctionMasksTheOriginalAgain_data()
    {
        QTest::addColumn<QList<QRect>>("boxes");
        QTest::newRow("missed face added") << QList<QRect>{foundFace, missedFace};
        QTest::newRow("found box removed, missed one added") << QList<QRect>{missedFace};
        QTest::newRow("every box removed") << QList<QRect>{};
        QTest::newRow("whole picture") << QList<QRect>{QRect(QPoint(0, 0), pictureSize)};
        QTest::newRow("one pixel in the far corner") << QList<QRect>{QRect(79, 59, 1, 1)};
        QTest::newRow("overlapping") << QList<QRect>{QRect(10, 10, 30, 30), QRect(20, 20, 30, 30)};
    }

    void correctionMasksTheOriginalAgain()
    {
        QFETCH(QList<QRect>, boxes);
        const QString maskedUrl = mask(m_picture).value(0).toString();

        m_review->apply(maskedUrl, ReviewBoxes::json(boxes));
        // Written off the event loop, as every masking is.
        QTRY_COMPARE(m_results->count(), 2);
        QCOMPARE(m_errors->count(), 0);
        const QString correctedUrl = m_results->last().value(0).toString();
        // The name does not depend on the boxes, since every row expects the same one.
        QCOMPARE(QUrl(correctedUrl).fileName(), QStringLiteral("vej.134912.webp"));
        QCOMPARE(m_results->last().value(1).toBool(), true);
        // What is saved is the correction, exactly as drawn.
        const QString copy = m_workDirectory.filePath(QStringLiteral("corrected.png"));
        // saveMaskedImage writes the masker's latest image to a PNG, which keeps the pixels exact
        // for the comparison.
        m_masker->saveMaskedImage(fileUrl(copy));
        verifyMasked(QImage(copy), original(), boxes);
        // The correction can be reviewed in turn.
        QTRY_COMPARE(m_maskings->count(), 2);
        QCOMPARE(m_maskings->last().value(0).toString(), correctedUrl);
        QCOMPARE(m_maskings->last().value(4).toString(), ReviewBoxes::json(boxes));
        // A second correction, with missedFace alone. It is checked against the original, not the
        // first correction, so the first correction's boxes must not remain.
        m_review->apply(correctedUrl, ReviewBoxes::json({missedFace}));
        QTRY_COMPARE(m_results->count(), 3);
        m_masker->saveMaskedImage(fileUrl(copy));
        verifyMasked(QImage(copy), original(), {missedFace});
    }

    // The reply's box (4, 40, 20, 14) and the correction (0, 50, 32, 14) reach below row 32. Both
    // fit only if boxes are taken in the upright 32×64 frame rather than the stored 64×32 one.
    void uprightPhotoIsReviewedUpright()
    {
        // Stored 64 wide and 32 high; orientation 6 stands it 32 wide and 64 high.
        QImage stored(QSize(64, 32), QImage::Format_RGB32);
        stored.fill(Qt::blue);
        const QString path = m_workDirectory.filePath(QStringLiteral("turned.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ExifJpegWriter::write(stored, 6, "camera"));
        file.close();
        m_service->setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply({QRect(4, 40, 20, 14)})));

        const QVariantList masking = mask(path);
        QCOMPARE(masking.mid(2), (QVariantList{32, 64, ReviewBoxes::json({QRect(4, 40, 20, 14)})}));
        m_review->apply(masking.value(0).toString(), ReviewBoxes::json({QRect(0, 50, 32, 14)}));
        QTRY_COMPARE(m_results->count(), 2);
        QCOMPARE(m_errors->count(), 0);
        const QImage corrected(QUrl(m_results->last().value(0).toString()).toLocalFile());
        QCOMPARE(corrected.size(), QSize(32, 64));
        // Row 57 lies inside the correction's rows 50..63 and turns white, while row 20 stays
        // blue. The masked file is read as written, so the checks use margins instead of exact
        // values.
        QVERIFY(qGray(corrected.pixel(16, 57)) > 245);
        QVERIFY(qBlue(corrected.pixel(16, 20)) > 200);
    }

    void badCorrectionIsRefusedAndNothingIsWritten_data()
    {
        // boxes is the raw text given to apply, and errorCode is the code the refusal must carry.
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<int>("errorCode");
        const int unreadable = ErrorCodeContainer::ReviewBoxesUnreadable;
        const int outside = ErrorCodeContainer::ReviewBoxOutsidePicture;
        const int tooMany = ErrorCodeContainer::ReviewTooManyBoxes;
        QTest::newRow("empty text") << "" << unreadable;
        QTest::newRow("not JSON") << "boxes, please" << unreadable;
        QTest::newRow("an object, not a list") << R"({"left":1,"top":1,"width":5,"height":5})" << unreadable;
        QTest::newRow("a box that is a number") << "[5]" << unreadable;
        QTest::newRow("a box that is a list") << "[[1,1,5,5]]" << unreadable;
        QTest::newRow("height missing") << R"([{"left":1,"top":1,"width":5}])" << unreadable;
        // Each number must be a JSON integer. Text, null, fractions and booleans are all
        // unreadable, and one bad box refuses the whole list.
        QTest::newRow("number as text") << R"([{"left":"1","top":1,"width":5,"height":5}])" << unreadable;
        QTest::newRow("null") << R"([{"left":null,"top":1,"width":5,"height":5}])" << unreadable;
        QTest::newRow("fraction") << R"([{"left":1.5,"top":1,"width":5,"height":5}])" << unreadable;
        QTest::newRow("true") << R"([{"left":true,"top":1,"width":5,"height":5}])" << unreadable;
        QTest::newRow("one bad box among good ones")
            << R"([{"left":1,"top":1,"width":5,"height":5},{"left":"x","top":1,"width":5,"height":5}])" << unreadable;
        // These values are read but fall outside the 80×60 picture. The edge rows are one past the
        // limit: left 70 with width 11 ends at 81, whereas width 10 would end exactly at 80.
        QTest::newRow("negative left") << R"([{"left":-1,"top":1,"width":5,"height":5}])" << outside;
        QTest::newRow("negative top") << R"([{"left":1,"top":-3,"width":5,"height":5}])" << outside;
        QTest::newRow("negative width") << R"([{"left":10,"top":1,"width":-5,"height":5}])" << outside;
        QTest::newRow("zero width") << R"([{"left":10,"top":1,"width":0,"height":5}])" << outside;
        QTest::newRow("zero height") << R"([{"left":10,"top":1,"width":5,"height":0}])" << outside;
        QTest::newRow("one past the right edge") << R"([{"left":70,"top":1,"width":11,"height":5}])" << outside;
        QTest::newRow("one past the bottom edge") << R"([{"left":1,"top":50,"width":5,"height":11}])" << outside;
        QTest::newRow("beyond the picture") << R"([{"left":200,"top":300,"width":5,"height":5}])" << outside;
        // 1e300 does not fit in an int, and 2147483647 + 2147483647 overflows one, yet both must
        // still be refused as outside.
        QTest::newRow("huge size") << R"([{"left":0,"top":0,"width":1e300,"height":5}])" << outside;
        QTest::newRow("sum past int") << R"([{"left":2147483647,"top":0,"width":2147483647,"height":5}])" << outside;
        // One box more than maximumBoxes. mostBoxesThatFitAreAccepted tries exactly maximumBoxes.
        QTest::newRow("too many boxes") << ReviewBoxes::json(
                                               QVector<QRect>(MaskReview::maximumBoxes + 1, foundFace).toList())
                                        << tooMany;
        // An empty list padded to maximumBoxesJsonLength + 2 characters. It is valid JSON, refused
        // for its length alone and under the same code as too many boxes.
        QTest::newRow("text too long") << "[" + QString(MaskReview::maximumBoxesJsonLength, ' ') + "]" << tooMany;
    }

    void badCorrectionIsRefusedAndNothingIsWritten()
    {
        QFETCH(QString, boxes);
        QFETCH(int, errorCode);
        // A real masking comes first, so the boxes are the only fault.
        const QString maskedUrl = mask(m_picture).value(0).toString();

        m_review->apply(maskedUrl, boxes);
        verifyRefused(errorCode);
    }

    void mostBoxesThatFitAreAccepted()
    {
        const QString maskedUrl = mask(m_picture).value(0).toString();
        m_review->apply(maskedUrl, ReviewBoxes::json(QVector<QRect>(MaskReview::maximumBoxes, foundFace).toList()));
        QTRY_COMPARE(m_results->count(), 2);
        QCOMPARE(m_errors->count(), 0);
    }

    void correctionOfAnotherPictureIsRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("picture rewritten") << "rewritten";
        QTest::newRow("picture removed") << "removed";
        QTest::newRow("picture of the same size changed") << "changed";
        QTest::newRow("a later masking came") << "later masking";
        QTest::newRow("an unknown masking") << "unknown";
        QTest::newRow("no masking named") << "unnamed";
    }

    void correctionOfAnotherPictureIsRefused()
    {
        QFETCH(QString, change);
        QString maskedUrl = mask(m_picture).value(0).toString();
        if (change == QLatin1String("rewritten")) {
            // A new 40×30 picture replaces the original.
            QVERIFY(QImage(QSize(40, 30), QImage::Format_RGB32).save(m_picture));
        } else if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(m_picture));
        } else if (change == QLatin1String("changed")) {
            // Same size with one pixel different, so comparing sizes alone would not be enough.
            QImage changed = original();
            changed.setPixel(0, 0, qRgb(0, 0, 0));
            QVERIFY(changed.save(m_picture));
        } else if (change == QLatin1String("later masking")) {
            // After a second masking of the same picture, a correction of the first must be
            // refused.
            mask(m_picture);
        } else if (change == QLatin1String("unknown")) {
            // A name in the right folder that no masking ever wrote.
            maskedUrl = fileUrl(QDir::current().absoluteFilePath(QStringLiteral("vej.999.webp")));
        } else {
            maskedUrl.clear();
        }
        // Counted after the change, since a later masking adds a result of its own.
        const int written = m_results->count();

        m_review->apply(maskedUrl, ReviewBoxes::json({foundFace, missedFace}));
        QCOMPARE(m_results->count(), written);
        QCOMPARE(m_errors->count(), 1);
        QCOMPARE(m_errors->first().value(0).value<ErrorCodeContainer::ErrorCode>(),
                 ErrorCodeContainer::ReviewPictureChanged);
        // One file per result, because the refusal wrote none.
        QCOMPARE(maskedFiles().size(), written);
    }

    void nothingMaskedNothingToCorrect()
    {
        // No masking has happened on this fresh review, so an empty URL names nothing to correct.
        m_review->apply(QString(), ReviewBoxes::json({foundFace}));
        verifyRefused(ErrorCodeContainer::ReviewPictureChanged);
    }

private:
    // The masking the review reports once the picture is masked.
    QVariantList mask(const QString &path)
    {
        // calculateMd5 on the file URL starts the masking, and the wait is up to 5 s for
        // maskingReady. An empty list comes back if none or more than one arrived, which makes the
        // callers' comparisons fail.
        const int before = m_maskings->count();
        m_masker->calculateMd5(fileUrl(path));
        if (!m_maskings->wait(5000) || m_maskings->count() != before + 1) {
            return {};
        }
        return m_maskings->last();
    }

    // One error of that code with its text, and nothing written for the correction.
    void verifyRefused(int errorCode)
    {
        // Checked straight after apply without waiting, so the refusal must be reported before
        // apply returns.
        QCOMPARE(m_errors->count(), 1);
        const QVariantList error = m_errors->first();
        QCOMPARE(int(error.value(0).value<ErrorCodeContainer::ErrorCode>()), errorCode);
        // The text must be the translation of the same code for the face-masking feature, and not
        // empty.
        QCOMPARE(error.value(1).toString(),
                 ErrorCodeTranslator(ProgramFeature::FaceMasking).translateErrorCode(errorCode));
        QVERIFY(!error.value(1).toString().isEmpty());
        // Every masked picture written was reported as a masking: the correction wrote none.
        QCOMPARE(m_results->count(), m_maskings->count());
        QCOMPARE(maskedFiles().size(), m_maskings->count());
    }

    // Declared first, so it is destroyed last, after the objects that write into it.
    QTemporaryDir m_workDirectory;
    QString m_picture;
    std::unique_ptr<FakeFaceDetectService> m_service;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<FaceMasker> m_masker;
    std::unique_ptr<MaskReview> m_review;
    // The masker's maskedPictureReady, one per masked file written.
    std::unique_ptr<QSignalSpy> m_results;
    // The review's maskingReady, one per masking offered for review.
    std::unique_ptr<QSignalSpy> m_maskings;
    // The review's shouldReportErrorCode, carrying a code and its text.
    std::unique_ptr<QSignalSpy> m_errors;
};

// QTEST_MAIN provides the application object and event loop that the network, the spies and the
// QTRY checks rely on.
QTEST_MAIN(MaskReviewTest)
#include "tst_maskreview.moc"
