/*
 * Tests batch masking of a temporary album against a local fake face-detection service reached
 * over HTTP. init gives each test its own album, a listening fake service that answers each upload
 * through TestAlbum's replies, and a client pointed at it. cleanup tears these down in reverse
 * order. Most tests go through run, which walks the album, plans copies under the "masked" folder,
 * starts a MaskBatch and gathers every pictureFinished result until finished fires. resultFor then
 * matches those results to photos by their shown path, while other tests drive a MaskBatch
 * directly to watch uploads in flight or to stop it partway.
 */
#include "FakeFaceDetectService.h"
#include "MaskBatch.h"
#include "OutputPlan.h"
#include "PictureWalk.h"
#include "TestAlbum.h"
#include "Wait.h"

#include <QDir>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>

// Declared so these types can serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(FakeFaceDetectService::Reply)
Q_DECLARE_METATYPE(MaskedPicture::Format)

namespace {

// Builds a QRect from a box object's left, top, width and height; a missing key reads as 0 through
// toInt.
QRect boxOf(const QJsonValue &value)
{
    const QJsonObject box = value.toObject();
    return QRect(box.value(QStringLiteral("left")).toInt(), box.value(QStringLiteral("top")).toInt(),
                 box.value(QStringLiteral("width")).toInt(), box.value(QStringLiteral("height")).toInt());
}

// Gives an empty object when the file cannot be opened, and also when its contents do not parse as
// a JSON object.
QJsonObject jsonIn(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

// The batch masks each picture of a folder as Quillet masks one, a few at a time, and writes
// nothing for a picture that it could not mask.
class MaskBatchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and every data row, so no test sees another's files, uploads
    // or replies. The network manager is made before the client because the client is handed its
    // pointer.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        QVERIFY(TestAlbum::write(album()));
        m_service = std::make_unique<FakeFaceDetectService>();
        QVERIFY(m_service->listen());
        m_service->setReplies(&TestAlbum::replyFor);
        m_network = std::make_unique<QNetworkAccessManager>();
        m_client = std::make_unique<FaceDetectClient>(m_network.get(), m_service->url());
        // Five seconds per reply, which is long enough that tests relying on the batch ending
        // sooner cannot pass by way of the time-out.
        m_client->setReplyTimeout(5000);
    }

    // The client goes before the network manager it was handed, and the temporary root goes last
    // so that its files outlive everything that reads or writes them.
    void cleanup()
    {
        m_client.reset();
        m_network.reset();
        m_service.reset();
        m_root.reset();
    }

    void masksEveryPictureOfTheAlbum_data()
    {
        QTest::addColumn<MaskedPicture::Format>("format");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("jobs");

        QTest::newRow("webp, one at a time") << MaskedPicture::Format::WebP << "webp" << 1;
        QTest::newRow("webp, two at once") << MaskedPicture::Format::WebP << "webp" << 2;
        // Sixteen jobs is more than the album has pictures, so some job slots never fill.
        QTest::newRow("png, more at once than pictures") << MaskedPicture::Format::Png << "png" << 16;
        QTest::newRow("jpg, three at once") << MaskedPicture::Format::Jpeg << "jpg" << 3;
    }

    void masksEveryPictureOfTheAlbum()
    {
        QFETCH(MaskedPicture::Format, format);
        QFETCH(QString, suffix);
        QFETCH(int, jobs);

        // Boxes files are asked for, so every copy should be written alongside its ".json" file.
        const QList<PictureResult> results = run(format, suffix, jobs, true);

        const QList<TestAlbum::Photo> photos = TestAlbum::photos();
        // One result per photo plus one for the damaged file, which the walk also lists.
        QCOMPARE(results.size(), photos.size() + 1);
        // The damaged file is never uploaded, so uploads count only the photos.
        QCOMPARE(m_service->uploads().size(), photos.size());
        for (const TestAlbum::Photo &photo : photos) {
            const PictureResult result = resultFor(results, photo.relative);
            QVERIFY2(result.masked, qPrintable(photo.relative + ": " + result.failure));
            QCOMPARE(result.faces, photo.faces.size());
            const QString copy = withSuffix(photo.relative, suffix);
            QCOMPARE(result.shownOutput, output() + QLatin1Char('/') + copy);
            const QString path = QDir(output()).filePath(copy);
            // QImageReader names the JPEG format "jpeg", so the jpg row compares against that name
            // instead of its suffix.
            QCOMPARE(QImageReader(path).format(),
                     suffix == QLatin1String("jpg") ? QByteArray("jpeg") : suffix.toLatin1());
            const QString problem = TestAlbum::problemWith(QImage(path), photo);
            QVERIFY2(problem.isEmpty(), qPrintable(photo.relative + ": " + problem));
            verifyBoxesFile(path + QStringLiteral(".json"), photo);
        }
        const PictureResult damaged = resultFor(results, TestAlbum::damaged());
        QVERIFY(!damaged.masked);
        QCOMPARE(damaged.failure, QStringLiteral("not a readable picture"));
        QVERIFY(!QFileInfo::exists(QDir(output()).filePath(withSuffix(TestAlbum::damaged(), suffix))));
        // The copies and their boxes files, and nothing else: no temporary file is left.
        QCOMPARE(TestAlbum::filesBelow(output()).size(), 2 * photos.size());
    }

    // Each row pairs a reply of the fake service with the start of the failure text that every
    // photo should then get.
    void failuresOfTheServiceWriteNothing_data()
    {
        QTest::addColumn<FakeFaceDetectService::Reply>("reply");
        QTest::addColumn<QString>("failure");

        const QString refused = QStringLiteral("the face-detection service refused the picture: ");
        QTest::newRow("ret 1") << FakeFaceDetectService::answer(R"({"ret":1,"msg":"quota exceeded"})")
                               << refused + "quota exceeded";
        QTest::newRow("not JSON") << FakeFaceDetectService::answer("<html>busy</html>")
                                  << refused + "<html>busy</html>";
        // The rows with %1 have it filled with the service URL by arg at the check below; the
        // refused rows have no %1.
        QTest::newRow("HTTP 500") << FakeFaceDetectService::answer(FakeFaceDetectService::facesReply({}), 500)
                                  << QStringLiteral("the face-detection service at %1 did not answer: ");
        QTest::newRow("connection closed") << FakeFaceDetectService::closeConnection()
                                           << QStringLiteral("the face-detection service at %1 did not answer: ");
    }

    void failuresOfTheServiceWriteNothing()
    {
        QFETCH(FakeFaceDetectService::Reply, reply);
        QFETCH(QString, failure);
        m_service->setReply(reply);

        const QList<PictureResult> results = run(MaskedPicture::Format::WebP, QStringLiteral("webp"), 2, true);

        for (const TestAlbum::Photo &photo : TestAlbum::photos()) {
            const PictureResult result = resultFor(results, photo.relative);
            QVERIFY(!result.masked);
            // startsWith because the "did not answer" text goes on with the network error, which
            // these rows do not pin down.
            QVERIFY2(result.failure.startsWith(failure.arg(m_service->url())), qPrintable(result.failure));
            QVERIFY(result.shownOutput.isEmpty());
        }
        // Not even a boxes file or a folder entry may be left below the output folder.
        QCOMPARE(TestAlbum::filesBelow(output()), QStringList());
    }

    void nothingListeningFailsEveryPicture()
    {
        // A port is bound and then released, so the URL names a local port with nothing listening
        // on it.
        QTcpServer vacated;
        QVERIFY(vacated.listen(QHostAddress::LocalHost));
        const QString url = QStringLiteral("http://127.0.0.1:%1/api/face/Detect").arg(vacated.serverPort());
        vacated.close();
        m_client = std::make_unique<FaceDetectClient>(m_network.get(), url);

        // Boxes are not asked for here; the expected failure is the connection refusal alone.
        const QList<PictureResult> results = run(MaskedPicture::Format::WebP, QStringLiteral("webp"), 2, false);

        for (const TestAlbum::Photo &photo : TestAlbum::photos()) {
            QCOMPARE(resultFor(results, photo.relative).failure,
                     QStringLiteral("the face-detection service at %1 did not answer: Connection refused").arg(url));
        }
        // The output folder is never made when no picture could be masked.
        QVERIFY(!QFileInfo::exists(output()));
    }

    // The output folder's name is taken by a file.
    void aCopyThatCannotBeWrittenIsAFailure()
    {
        // An empty file takes the output folder's path, so making that folder has to fail.
        QFile blocker(output());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        const QList<PictureResult> results = run(MaskedPicture::Format::WebP, QStringLiteral("webp"), 2, true);

        for (const TestAlbum::Photo &photo : TestAlbum::photos()) {
            const PictureResult result = resultFor(results, photo.relative);
            QVERIFY(!result.masked);
            QVERIFY2(result.failure.startsWith(QStringLiteral("cannot make the folder ") + output()),
                     qPrintable(result.failure));
        }
        // The blocking file is left as it was and is not replaced by a folder.
        QVERIFY(QFileInfo(output()).isFile());
    }

    // The service never answers, so with two jobs exactly two uploads should be held. The count
    // must stay at two for half a second, and each pair then times out after 1.5 s, freeing both
    // slots. For example, with five photos that makes three rounds of about 1.5 s, well inside the
    // 30 s wait.
    void atMostJobsPicturesAreInFlight()
    {
        m_service->setReply(FakeFaceDetectService::neverAnswer());
        m_client->setReplyTimeout(1500);
        const PictureWalk walk({album()}, output());
        MaskBatch batch(*m_client, MaskedPicture::Format::WebP, 2);
        QSignalSpy finished(&batch, &MaskBatch::finished);

        // Boxes are off; this test counts uploads only.
        batch.start(OutputPlan::plan(walk.pictures(), walk.files(), output(), QStringLiteral("webp"), false));

        QVERIFY(waitUntil([&] { return m_service->uploads().size() == 2; }));
        QTest::qWait(500);
        QCOMPARE(m_service->uploads().size(), 2);
        QVERIFY(waitUntil([&] { return finished.count() == 1; }, 30000));
        QCOMPARE(m_service->uploads().size(), TestAlbum::photos().size());
    }

    void aRefusedPictureIsNeitherSentNorWritten()
    {
        const PictureWalk walk({album()}, output());
        QList<OutputPlan::Entry> plan =
            OutputPlan::plan(walk.pictures(), walk.files(), output(), QStringLiteral("webp"), false);
        // Only the first entry is given a refusal, and only that entry is started below.
        plan.first().refusal = QStringLiteral("its copy would overwrite the input file x.webp");
        MaskBatch batch(*m_client, MaskedPicture::Format::WebP, 1);
        QSignalSpy pictures(&batch, &MaskBatch::pictureFinished);
        QSignalSpy finished(&batch, &MaskBatch::finished);

        batch.start(plan.mid(0, 1));

        QVERIFY(finished.wait());
        QCOMPARE(pictures.count(), 1);
        // The PictureResult is the first argument of the first recorded emission.
        const auto result = pictures.first().first().value<PictureResult>();
        QCOMPARE(result.failure, plan.first().refusal);
        QCOMPARE(m_service->uploads().size(), 0);
        QVERIFY(!QFileInfo::exists(output()));
    }

    // Ctrl-C while the service holds every picture: the batch ends at once, not after the
    // service's time-out, and sends or writes nothing more.
    void stopDropsPicturesWaitingForTheService()
    {
        // The reply time-out stays at the 5000 ms set in init, so a finished signal within 1000 ms
        // can only come from stop and not from the time-out.
        m_service->setReply(FakeFaceDetectService::neverAnswer());
        const PictureWalk walk({album()}, output());
        MaskBatch batch(*m_client, MaskedPicture::Format::WebP, 2);
        QList<PictureResult> results;
        connect(&batch, &MaskBatch::pictureFinished, this,
                [&](const PictureResult &result) { results.append(result); });
        QSignalSpy finished(&batch, &MaskBatch::finished);
        batch.start(OutputPlan::plan(walk.pictures(), walk.files(), output(), QStringLiteral("webp"), true));
        QVERIFY(waitUntil([&] { return m_service->uploads().size() == 2; }));

        // Both jobs are held by the service at this point.
        batch.stop();

        QVERIFY(finished.wait(1000));
        // The extra 300 ms would catch a second finished signal or an upload made after stop.
        QTest::qWait(300);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(m_service->uploads().size(), 2);
        // The only failure allowed in a result is the damaged file's. The two pictures held by the
        // service, and those never sent, must not be reported as failures of the service.
        for (const PictureResult &result : results) {
            QCOMPARE(result.failure, QStringLiteral("not a readable picture"));
        }
        QVERIFY(!QFileInfo::exists(output()));
    }

    // Stopped when the first copy is written, whatever the others are doing then: those being
    // written are finished and reported, the rest leave nothing behind. A service that answers
    // every picture at once leaves the others being written.
    void stopLeavesOnlyWholeCopies_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<bool>("answersAllAtOnce");
        // With one job, stop comes while no other copy is being made.
        QTest::newRow("one at a time") << 1 << false;
        QTest::newRow("three at once") << 3 << false;
        // Sixteen jobs put every photo's request in flight at once.
        QTest::newRow("the others being written") << 16 << true;
    }

    void stopLeavesOnlyWholeCopies()
    {
        QFETCH(int, jobs);
        QFETCH(bool, answersAllAtOnce);
        if (answersAllAtOnce) {
            // The service holds requests until it has as many as there are photos, so the answers
            // arrive together and the other copies are being written when the first one is
            // reported.
            m_service->holdRequests(TestAlbum::photos().size());
        }
        const PictureWalk walk({album()}, output());
        MaskBatch batch(*m_client, MaskedPicture::Format::WebP, jobs);
        QStringList reported;
        connect(&batch, &MaskBatch::pictureFinished, this, [&](const PictureResult &result) {
            if (result.masked) {
                // Removing the output folder and its slash gives the copy's path relative to that
                // folder, which is the form that filesBelow is compared in. The boxes file is
                // added next because this plan asks for boxes.
                reported.append(result.shownOutput.mid(output().size() + 1));
                reported.append(reported.last() + QStringLiteral(".json"));
                // stop is called from inside the handler. Later masked results, from copies
                // already being written, still land here and add their own pair of files.
                batch.stop();
            }
        });
        QSignalSpy finished(&batch, &MaskBatch::finished);

        batch.start(OutputPlan::plan(walk.pictures(), walk.files(), output(), QStringLiteral("webp"), true));

        QVERIFY(waitUntil([&] { return finished.count() == 1; }, 30000));
        QTest::qWait(300);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!reported.isEmpty());
        // Sorted so that the comparison does not depend on the order in which pictures were
        // reported.
        reported.sort();
        QCOMPARE(TestAlbum::filesBelow(output()), reported);
        // Every copy that exists must be a whole, correctly masked picture; missing copies are
        // allowed.
        for (const TestAlbum::Photo &photo : TestAlbum::photos()) {
            const QString copy = QDir(output()).filePath(withSuffix(photo.relative, QStringLiteral("webp")));
            if (QFileInfo::exists(copy)) {
                const QString problem = TestAlbum::problemWith(QImage(copy), photo);
                QVERIFY2(problem.isEmpty(), qPrintable(photo.relative + ": " + problem));
            }
        }
    }

    void anEmptyPlanFinishes()
    {
        MaskBatch batch(*m_client, MaskedPicture::Format::WebP, 4);
        QSignalSpy finished(&batch, &MaskBatch::finished);
        // An empty plan must still emit finished, otherwise wait() would fail after its default
        // time-out.
        batch.start({});
        QVERIFY(finished.wait());
    }

private:
    QString album() const { return m_root->filePath(QStringLiteral("album")); }
    QString output() const { return m_root->filePath(QStringLiteral("masked")); }

    // Keeps everything up to and including the last dot, then appends the suffix: "trips/sea.jpg"
    // with "webp" gives "trips/sea.webp". With no dot, lastIndexOf gives -1, left(0) is empty, and
    // only the suffix remains.
    static QString withSuffix(const QString &relative, const QString &suffix)
    {
        return relative.left(relative.lastIndexOf(QLatin1Char('.')) + 1) + suffix;
    }

    // Shared driver: walks the album, plans copies into the output folder with the given suffix
    // and boxes choice, and collects each reported result in order until finished fires.
    QList<PictureResult> run(MaskedPicture::Format format, const QString &suffix, int jobs, bool boxes)
    {
        const PictureWalk walk({album()}, output());
        MaskBatch batch(*m_client, format, jobs);
        QList<PictureResult> results;
        connect(&batch, &MaskBatch::pictureFinished, this,
                [&](const PictureResult &result) { results.append(result); });
        QSignalSpy finished(&batch, &MaskBatch::finished);
        batch.start(OutputPlan::plan(walk.pictures(), walk.files(), output(), suffix, boxes));
        // qFail marks the test failed; whatever results were gathered so far are still returned.
        if (!waitUntil([&] { return finished.count() == 1; }, 60000)) {
            QTest::qFail("the batch did not finish", __FILE__, __LINE__);
        }
        return results;
    }

    // Matches on the shown path, which is the album folder, a slash and the photo's relative path.
    PictureResult resultFor(const QList<PictureResult> &results, const QString &relative) const
    {
        const QString shown = album() + QLatin1Char('/') + relative;
        for (const PictureResult &result : results) {
            if (result.shown == shown) {
                return result;
            }
        }
        // A stand-alone result whose failure reads "no result" and which is not masked, so a photo
        // that went unreported fails the caller's checks instead of being missed.
        return PictureResult{shown, QString(), false, 0, QStringLiteral("no result")};
    }

    // Checks the boxes file against its copy: the copy's URL, the source picture's URL, the
    // source's size, and its face boxes in order.
    void verifyBoxesFile(const QString &path, const TestAlbum::Photo &photo)
    {
        const QJsonObject masking = jsonIn(path);
        QCOMPARE(masking.value(QStringLiteral("maskedUrl")).toString(),
                 QUrl::fromLocalFile(path.chopped(5)).toString());
        QCOMPARE(masking.value(QStringLiteral("pictureUrl")).toString(),
                 QUrl::fromLocalFile(QDir(album()).filePath(photo.relative)).toString());
        QCOMPARE(masking.value(QStringLiteral("pictureWidth")).toInt(), photo.size.width());
        QCOMPARE(masking.value(QStringLiteral("pictureHeight")).toInt(), photo.size.height());
        QList<QRect> boxes;
        for (const QJsonValue &box : masking.value(QStringLiteral("boxes")).toArray()) {
            boxes.append(boxOf(box));
        }
        QCOMPARE(boxes, TestAlbum::boxesOf(photo));
    }

    // Temporary folder holding both the album and the output folder; it is replaced in every init.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<FakeFaceDetectService> m_service;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<FaceDetectClient> m_client;
};

// QTEST_MAIN creates an application object, which supplies the event loop that the network
// requests and signal waits need.
QTEST_MAIN(MaskBatchTest)
#include "tst_maskbatch.moc"
