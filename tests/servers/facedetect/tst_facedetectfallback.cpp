/*
 * Starts the face detection service with an empty model directory, so it has no files for its
 * primary detector, and checks that it says so in its log and falls back to OpenCV's frontal face
 * cascade. initTestCase must run first: it creates the temporary directory and the process that
 * the other slots read through m_service. Each row of findsFrontalFaces uploads one picture as
 * JPEG and expects as many face records as the row states, each centred on a marked face.
 */
#include "DetectClient.h"
#include "FaceDetectProcess.h"
#include "TestPictures.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// ombrel-facedetect without the BlazeFace model: it says so and serves with OpenCV's cascade.
class FaceDetectFallbackTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void logsWhichDetectorServes();
    void findsFrontalFaces_data();
    void findsFrontalFaces();

private:
    // Stays empty for the whole run. Its path is both the model directory given to the service and
    // the text expected in the log line that reports no detector files.
    QTemporaryDir m_emptyModels;
    std::unique_ptr<FaceDetectProcess> m_service;
};

void FaceDetectFallbackTest::initTestCase()
{
    QVERIFY(m_emptyModels.isValid());
    // One process serves every slot that follows. When it fails to start, its output becomes the
    // failure message.
    m_service = std::make_unique<FaceDetectProcess>(m_emptyModels.path());
    QVERIFY2(m_service->start(), qPrintable(m_service->output()));
}

void FaceDetectFallbackTest::logsWhichDetectorServes()
{
    const QString log = m_service->output();
    QVERIFY2(log.contains(QStringLiteral("no files for blazeface under ") + m_emptyModels.path()), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("detector: cascade haarcascade_frontalface_alt2.xml")), qPrintable(log));
}

void FaceDetectFallbackTest::findsFrontalFaces_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("faces");

    QTest::newRow("man") << TestPictures::portraitOfMan() << 1;
    QTest::newRow("Grace Hopper") << TestPictures::graceHopper() << 1;
    QTest::newRow("three faces") << TestPictures::threeFaces() << 3;
    // A picture with no face must give an empty list, so any stray box fails the count.
    QTest::newRow("bird") << TestPictures::bird() << 0;
}

void FaceDetectFallbackTest::findsFrontalFaces()
{
    QFETCH(QString, path);
    QFETCH(int, faces);
    DetectClient client(QUrl(QStringLiteral("http://127.0.0.1:10415/api/face/Detect")));

    const DetectReply reply = client.upload(TestPictures::jpeg(TestPictures::read(path)));

    QCOMPARE(reply.status, 200);
    const QJsonArray records = reply.json.value(QStringLiteral("face_records")).toArray();
    QCOMPARE(records.size(), faces);
    for (const QJsonValue &record : records) {
        const QJsonObject face = record.toObject();
        // Only the box's centre is checked against the marked faces, so a cascade box need not
        // cover the face whole. Halving uses integer division: left 10 and width 31 give a centre
        // x of 25.
        const QPoint centre(face.value(QStringLiteral("location_left")).toInt() +
                                face.value(QStringLiteral("location_width")).toInt() / 2,
                            face.value(QStringLiteral("location_top")).toInt() +
                                face.value(QStringLiteral("location_height")).toInt() / 2);
        bool onMarkedFace = false;
        for (const QRect &marked : TestPictures::facesOf(path)) {
            // Any marked face of the picture that contains the centre is enough.
            onMarkedFace = onMarkedFace || marked.contains(centre);
        }
        QVERIFY(onMarkedFace);
    }
}

QTEST_GUILESS_MAIN(FaceDetectFallbackTest)
#include "tst_facedetectfallback.moc"
