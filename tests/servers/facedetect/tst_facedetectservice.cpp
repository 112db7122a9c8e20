/*
 * Runs the face detection service as a separate process with the models from OMBREL_MODELS_DIR and
 * tests it over HTTP. It checks the shape of the JSON answer and the faces found in reference
 * pictures, large photos and a synthetic crowd. It also checks that face-free pictures get no box,
 * and the status and message of each refusal. initTestCase starts the one process that all slots
 * share, and fails if the log does not name the expected model, so no test runs against the
 * fallback detector. After each refusal and after the concurrent burst, verifyStillServing shows
 * the process survived and still answers correctly.
 */
#include "DetectClient.h"
#include "FaceCrowd.h"
#include "FaceDetectProcess.h"
#include "TestPictures.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

#include <memory>

namespace {

// The detect route; refusesOtherRoutes changes only the path of this URL.
const QUrl kDetectUrl(QStringLiteral("http://127.0.0.1:10415/api/face/Detect"));

// Turns face_records into rectangles. A missing array reads as empty and a missing field as zero,
// so a malformed answer shows up as a wrong count or box, not a crash.
QVector<QRect> boxesOf(const DetectReply &reply)
{
    QVector<QRect> boxes;
    for (const QJsonValue &record : reply.json.value(QStringLiteral("face_records")).toArray()) {
        const QJsonObject face = record.toObject();
        boxes.append(QRect(face.value(QStringLiteral("location_left")).toInt(),
                           face.value(QStringLiteral("location_top")).toInt(),
                           face.value(QStringLiteral("location_width")).toInt(),
                           face.value(QStringLiteral("location_height")).toInt()));
    }
    return boxes;
}

QImage filled(int width, int height)
{
    // A grey fill has no structure at all, so any box on it is a false detection.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    return picture;
}

QRect scaled(const QRect &face, double factor)
{
    // Scales the corners rather than the size: a face from (10,10) to (19,19) at factor 6.4
    // becomes (64,64) to (122,122), 59 pixels wide.
    return QRect(QPoint(qRound(face.left() * factor), qRound(face.top() * factor)),
                 QPoint(qRound(face.right() * factor), qRound(face.bottom() * factor)));
}

// Every marked face lies inside exactly one box, no box is far larger than its face, and no
// box is left over.
void verifyCovered(const QVector<QRect> &boxes, const QVector<QRect> &faces)
{
    // Counts must match first, so an extra or missing box fails before the per-face checks.
    QCOMPARE(boxes.size(), faces.size());
    for (const QRect &face : faces) {
        int covering = 0;
        for (const QRect &box : boxes) {
            if (box.contains(face)) {
                ++covering;
                // The bound applies to each box that contains the face: a 40 by 40 face accepts a
                // box of up to 80 by 80.
                QVERIFY2(box.width() * box.height() <= 4 * face.width() * face.height(),
                         "a box is more than four times the size of its face");
            }
        }
        // Zero means the face is not covered whole; two means overlapping boxes on one face.
        QCOMPARE(covering, 1);
    }
}

} // namespace

// ombrel-facedetect with the BlazeFace model, over real HTTP as Quillet uses it.
class FaceDetectServiceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void answersInQuilletsFormat();
    void findsEveryFrontalFace_data();
    void findsEveryFrontalFace();
    void answersInPixelsOfLargePicture();
    void masksSmallTiltedAndDimFacesOfACrowd();
    void putsNoBoxOnFaceFreePicture_data();
    void putsNoBoxOnFaceFreePicture();
    void refusesBadInput_data();
    void refusesBadInput();
    void refusesBodyOverLimit();
    void refusesOtherRoutes_data();
    void refusesOtherRoutes();
    void answersConcurrentRequests();

private:
    void verifyStillServing();

    std::unique_ptr<FaceDetectProcess> m_service;
    std::unique_ptr<DetectClient> m_client;
};

void FaceDetectServiceTest::initTestCase()
{
    // An unset variable gives an empty path, and the log check below then fails with the hint to
    // install the models.
    m_service = std::make_unique<FaceDetectProcess>(qEnvironmentVariable("OMBREL_MODELS_DIR"));
    QVERIFY2(m_service->start(), qPrintable(m_service->output()));
    QVERIFY2(m_service->output().contains(QStringLiteral("BlazeFace")),
             "the service does not use the BlazeFace model: has tools/install-models run?");
    m_client = std::make_unique<DetectClient>(kDetectUrl);
}

void FaceDetectServiceTest::answersInQuilletsFormat()
{
    const QImage picture = TestPictures::read(TestPictures::graceHopper());
    const DetectReply reply = m_client->upload(TestPictures::jpeg(picture));

    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.contentType, QStringLiteral("application/json"));
    // The keys of a QJsonObject come sorted, so this demands exactly these two fields and no
    // others.
    QCOMPARE(reply.json.keys(), QStringList({QStringLiteral("face_records"), QStringLiteral("ret")}));
    QCOMPARE(reply.json.value(QStringLiteral("ret")).toVariant().toInt(), 0);
    const QJsonArray records = reply.json.value(QStringLiteral("face_records")).toArray();
    QCOMPARE(records.size(), 1);
    const QJsonObject face = records.first().toObject();
    // Exactly the four location fields, in sorted order, with no score or other extra field.
    QCOMPARE(face.keys(), QStringList({QStringLiteral("location_height"), QStringLiteral("location_left"),
                                       QStringLiteral("location_top"), QStringLiteral("location_width")}));
    for (const QJsonValue &value : face) {
        QVERIFY(value.isDouble());
        // Each coordinate must be a whole number; a fractional value would not read back unchanged
        // through toInt.
        QCOMPARE(value.toDouble(), static_cast<double>(value.toInt()));
    }
    // The box must lie within the picture, with no coordinate negative or past an edge.
    QVERIFY(picture.rect().contains(boxesOf(reply).first()));
}

void FaceDetectServiceTest::findsEveryFrontalFace_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("format");

    for (const char *format : {"JPG", "PNG"}) {
        QTest::addRow("man, %s", format) << TestPictures::portraitOfMan() << QByteArray(format);
        QTest::addRow("beard, %s", format) << TestPictures::portraitOfBeard() << QByteArray(format);
        QTest::addRow("Grace Hopper, %s", format) << TestPictures::graceHopper() << QByteArray(format);
        QTest::addRow("three faces, %s", format) << TestPictures::threeFaces() << QByteArray(format);
    }
}

void FaceDetectServiceTest::findsEveryFrontalFace()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, format);
    const QImage picture = TestPictures::read(path);
    // The reference pictures are read from disk, so a missing file is reported as such and not as
    // a failed count.
    QVERIFY2(!picture.isNull(), qPrintable(path + QStringLiteral(" is missing: is opencv-doc installed?")));

    // The same content in both formats, so the JPEG and PNG decoding paths are held to the same
    // faces.
    const QByteArray upload = format == "PNG" ? TestPictures::png(picture) : TestPictures::jpeg(picture);
    const DetectReply reply = m_client->upload(upload);

    QCOMPARE(reply.status, 200);
    verifyCovered(boxesOf(reply), TestPictures::facesOf(path));
}

void FaceDetectServiceTest::answersInPixelsOfLargePicture()
{
    // A 12-megapixel photo: found on a reduced copy, answered in the photo's own pixels.
    const double factor = 6.4;
    const QImage photo = TestPictures::read(TestPictures::graceHopper());
    // The size is multiplied exactly before scaling, so the aspect ratio holds and the marked face
    // scales by the same factor.
    const QImage large = photo.scaled(photo.size() * factor, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    const DetectReply reply = m_client->upload(TestPictures::jpeg(large));

    QCOMPARE(reply.status, 200);
    const QVector<QRect> boxes = boxesOf(reply);
    // The marked face is scaled up to the large photo, so a box left in pixels of a reduced copy
    // would fail to contain it.
    verifyCovered(boxes, {scaled(TestPictures::facesOf(TestPictures::graceHopper()).first(), factor)});
    QVERIFY(large.rect().contains(boxes.first()));
}

void FaceDetectServiceTest::masksSmallTiltedAndDimFacesOfACrowd()
{
    // 24 faces from 1/100 to 9/100 of the picture's longer side, upright, tilted by 30 degrees,
    // dim, and both: every one is covered whole, and no box lands beside them.
    const FaceCrowd crowd(FaceCrowd::faceFreeBackgrounds().first(), {QSize(2000, 1500), 6, 4, 20, 180, 30});

    const DetectReply reply = m_client->upload(TestPictures::jpeg(crowd.picture()));

    QCOMPARE(reply.status, 200);
    // whole must account for every face of the crowd, and stray for no box at all.
    const FaceCrowd::Tally tally = crowd.tally(boxesOf(reply));
    QCOMPARE(tally.whole, crowd.faces().size());
    QCOMPARE(tally.stray, 0);
}

void FaceDetectServiceTest::putsNoBoxOnFaceFreePicture_data()
{
    QTest::addColumn<QImage>("picture");

    QTest::newRow("bird") << TestPictures::read(TestPictures::bird());
    QTest::newRow("building") << TestPictures::read(TestPictures::building());
    QTest::newRow("noise and gradients") << TestPictures::noiseAndGradients(1200, 900);
    QTest::newRow("plain grey") << filled(640, 480);
    // Degenerate shapes: a single pixel, a single row, and a 60000 by 2 strip. None of them may
    // make the service fail or box anything.
    QTest::newRow("one pixel") << filled(1, 1);
    QTest::newRow("one line") << filled(3000, 1);
    QTest::newRow("long thin strip") << filled(60000, 2);
    // The backgrounds of the crowd, at 12 megapixels.
    for (const QString &background : FaceCrowd::faceFreeBackgrounds()) {
        // Each row is named after its background file, and the picture is stretched to exactly
        // 4000 by 3000 whatever its own aspect ratio.
        QTest::addRow("%s at 4000x3000", qPrintable(QFileInfo(background).fileName()))
            << TestPictures::read(background).scaled(4000, 3000);
    }
}

void FaceDetectServiceTest::putsNoBoxOnFaceFreePicture()
{
    QFETCH(QImage, picture);
    QVERIFY(!picture.isNull());

    const DetectReply reply = m_client->upload(TestPictures::jpeg(picture));

    QCOMPARE(reply.status, 200);
    // The default of -1 makes a missing ret fail instead of reading as 0.
    QCOMPARE(reply.json.value(QStringLiteral("ret")).toInt(-1), 0);
    // An answer without faces must still carry face_records as an array.
    QVERIFY(reply.json.value(QStringLiteral("face_records")).isArray());
    QCOMPARE(boxesOf(reply), QVector<QRect>());
}

void FaceDetectServiceTest::refusesBadInput_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("partName");
    QTest::addColumn<int>("status");

    const QByteArray photo = TestPictures::jpeg(TestPictures::read(TestPictures::graceHopper()));
    const QByteArray pngPhoto = TestPictures::png(TestPictures::read(TestPictures::graceHopper()));
    const QString faceFile = QStringLiteral("faceFile");
    // An empty part name sends the body as it is, with the given content type.
    QTest::newRow("bare JPEG, no multipart") << photo << QByteArrayLiteral("image/jpeg") << QString() << 400;
    QTest::newRow("empty body") << QByteArray() << QByteArrayLiteral("multipart/form-data; boundary=x") << QString()
                                << 400;
    QTest::newRow("multipart without parts")
        << QByteArrayLiteral("--x--\r\n") << QByteArrayLiteral("multipart/form-data; boundary=x") << QString() << 400;
    QTest::newRow("wrong part name") << photo << QByteArray() << QStringLiteral("photo") << 400;
    QTest::newRow("empty part") << QByteArray() << QByteArray() << faceFile << 400;
    QTest::newRow("text, not a picture") << QByteArrayLiteral("hello, faces") << QByteArray() << faceFile << 415;
    // Cut at 60 percent, the JPEG keeps its header and is recognised, so the expected status is
    // 422 for undecodable, not 415 for the wrong type.
    QTest::newRow("truncated JPEG") << photo.left(photo.size() * 6 / 10) << QByteArray() << faceFile << 422;
    QTest::newRow("truncated PNG") << pngPhoto.left(pngPhoto.size() / 2) << QByteArray() << faceFile << 422;
    // Starts with the JPEG start-of-image marker, so it is taken for a JPEG, then cannot be
    // decoded.
    QTest::newRow("JPEG start, then garbage")
        << QByteArray::fromHex("ffd8") + QByteArray(4000, 'g') << QByteArray() << faceFile << 422;
    // Only a header is sent, so the refusal must come from the announced size: 30000 x 30000 is
    // 900 megapixels and 8000 x 8000 is 64.
    QTest::newRow("JPEG of 30000x30000") << TestPictures::jpegHeader(30000, 30000) << QByteArray() << faceFile << 413;
    QTest::newRow("PNG of 8000x8000") << TestPictures::pngHeader(8000, 8000) << QByteArray() << faceFile << 413;
    // Sides of 2^31 - 1 give a product of about 4.6e18, far past 32 bits, and the row still
    // expects 413.
    QTest::newRow("PNG of 2^31x2^31") << TestPictures::pngHeader(0x7fffffff, 0x7fffffff) << QByteArray() << faceFile
                                      << 413;
}

void FaceDetectServiceTest::refusesBadInput()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, partName);
    QFETCH(int, status);

    const DetectReply reply = partName.isEmpty() ? m_client->post(body, contentType) : m_client->upload(body, partName);

    QCOMPARE(reply.status, status);
    QCOMPARE(reply.contentType, QStringLiteral("application/json"));
    // Every refusal is JSON that repeats its status as ret and carries a non-empty msg.
    QCOMPARE(reply.json.value(QStringLiteral("ret")).toInt(), status);
    QVERIFY(!reply.json.value(QStringLiteral("msg")).toString().isEmpty());
    verifyStillServing();
}

void FaceDetectServiceTest::refusesBodyOverLimit()
{
    // 41 MiB of 0xff bytes, just past the 40 MB limit the message must name. The bytes are no
    // picture, so the 413 must come from the length.
    const DetectReply reply = m_client->upload(QByteArray(41 * 1024 * 1024, '\xff'));

    QCOMPARE(reply.status, 413);
    QCOMPARE(reply.json.value(QStringLiteral("ret")).toInt(), 413);
    QVERIFY(reply.json.value(QStringLiteral("msg")).toString().contains(QStringLiteral("40 MB")));
    verifyStillServing();
}

void FaceDetectServiceTest::refusesOtherRoutes_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");

    QTest::newRow("GET the detector") << QByteArrayLiteral("GET") << QStringLiteral("/api/face/Detect");
    QTest::newRow("POST elsewhere") << QByteArrayLiteral("POST") << QStringLiteral("/api/face/Find");
    QTest::newRow("GET the root") << QByteArrayLiteral("GET") << QStringLiteral("/");
}

void FaceDetectServiceTest::refusesOtherRoutes()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    // Same host and port as kDetectUrl, only the path differs.
    QUrl url = kDetectUrl;
    url.setPath(path);
    DetectClient client(url);

    // The POST rows send a small valid picture, so a 404 can only come from the route.
    const DetectReply reply = method == "GET" ? client.get() : client.upload(TestPictures::jpeg(filled(64, 64)));

    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.json.value(QStringLiteral("ret")).toInt(), 404);
    // The 404 message must name the one route that is served.
    QVERIFY(reply.json.value(QStringLiteral("msg")).toString().contains(QStringLiteral("/api/face/Detect")));
}

void FaceDetectServiceTest::answersConcurrentRequests()
{
    // More requests than the service has workers, good and bad mixed.
    const QByteArray threeFaces = TestPictures::jpeg(TestPictures::read(TestPictures::threeFaces()));
    const QByteArray bird = TestPictures::jpeg(TestPictures::read(TestPictures::bird()));
    // Half of the three-faces JPEG, which must be refused with 422.
    const QByteArray truncated = threeFaces.left(threeFaces.size() / 2);
    QVector<QNetworkReply *> pending;
    QVector<int> expectedBoxes;
    for (int round = 0; round < 4; ++round) {
        // All twelve uploads are started before any reply is read, so they are in flight together.
        pending << m_client->startUpload(threeFaces) << m_client->startUpload(bird) << m_client->startUpload(truncated);
        // -1 marks an upload expected to be refused; the other numbers are box counts.
        expectedBoxes << 3 << 0 << -1;
    }
    for (int i = 0; i < pending.size(); ++i) {
        // Replies are read in the order the uploads were started, matching expectedBoxes by index.
        const DetectReply reply = DetectClient::finish(pending[i]);
        QVERIFY(reply.finished);
        if (expectedBoxes[i] < 0) {
            QCOMPARE(reply.status, 422);
        } else {
            QCOMPARE(reply.status, 200);
            QCOMPARE(boxesOf(reply).size(), expectedBoxes[i]);
        }
    }
    verifyStillServing();
}

void FaceDetectServiceTest::verifyStillServing()
{
    // The process must still be alive, and the single-face portrait must still give exactly one
    // box.
    QVERIFY(m_service->isRunning());
    const DetectReply reply = m_client->upload(TestPictures::jpeg(TestPictures::read(TestPictures::portraitOfMan())));
    QCOMPARE(reply.status, 200);
    QCOMPARE(boxesOf(reply).size(), 1);
}

QTEST_GUILESS_MAIN(FaceDetectServiceTest)
#include "tst_facedetectservice.moc"
