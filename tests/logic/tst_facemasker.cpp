/*
 * Checks FaceMasker from end to end against a local fake face-detection HTTP service that answers
 * with a scripted reply. Each test writes a picture into a temporary working directory, starts
 * masking with calculateMd5 and waits for maskedPictureReady. It then inspects what the service
 * received, the vej.<n>.webp file left in the working directory, copies made by saveMaskedImage,
 * the shouldReportErrorCode spy and captured log lines. init builds a fresh service, network
 * manager and masker for every test function, and cleanup drops them again. Pixel checks run
 * through verifyMasked, which sorts each pixel against the expected boxes and allows margins and a
 * tolerance only when the output is lossy.
 */
#include "ExifJpegWriter.h"
#include "FaceMasker.h"
#include "FakeFaceDetectService.h"
#include "JpegFile.h"
#include "LogCapture.h"
#include "Wait.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

// Registering Reply as a metatype lets it be a column of a QTest data table, as in
// failuresAreReportedAndNothingIsShown_data.
Q_DECLARE_METATYPE(FakeFaceDetectService::Reply)

namespace {

using Faces = QList<QRect>;

// Most tests use this size, and both the upload and the masked file are expected to keep it.
const QSize pictureSize(80, 60);
// Its smallest channel is 30, far below the 243 that isNearWhite needs at the lossy tolerance, so
// a masked pixel cannot be mistaken for an unmasked one.
const QColor pictureColour(200, 30, 60);
// Lossy WebP and JPEG move a flat colour by a few levels, and more within a block or two of
// a sharp edge; lossless copies are compared exactly.
const int lossyTolerance = 12;
const int lossyInnerMargin = 3;
const int lossyOuterMargin = 16;

// Takes the largest single-channel difference, so a tolerance bounds every channel on its own. For
// example, (200,30,60) against (205,28,60) gives 5.
int colourDistance(QRgb a, QRgb b)
{
    return qMax(qMax(qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b))), qAbs(qBlue(a) - qBlue(b)));
}

// The darkest channel decides. With tolerance 12, every channel must be at least 243. With
// tolerance 0, only pure white passes.
bool isNearWhite(QRgb pixel, int tolerance)
{
    return qMin(qMin(qRed(pixel), qGreen(pixel)), qBlue(pixel)) >= 255 - tolerance;
}

// How a pixel relates to the boxes: inside one, clear of all of them, or on an outline or
// too near an edge to judge. The outline adds a column and a row on the right and bottom.
enum class Place { Masked, Clear, Edge };

// Masked is checked before nearness, so a pixel inside any shrunk box is Masked even when it also
// lies near another box. QRect::contains includes right() and bottom(). With both margins 0, a box
// QRect(8,6,20,16) makes x 8..27, y 6..21 Masked, makes only column 28 and row 22 Edge, and leaves
// everything else Clear.
Place placeOf(const QPoint &pixel, const Faces &faces, int innerMargin, int outerMargin)
{
    bool nearABox = false;
    for (const QRect &face : faces) {
        if (face.adjusted(innerMargin, innerMargin, -innerMargin, -innerMargin).contains(pixel)) {
            return Place::Masked;
        }
        const QRect outlined(face.topLeft(), face.size() + QSize(1, 1));
        // The loop cannot return Clear early: a later box may still hold the pixel inside it, so
        // nearness is only gathered here and decided after every box is seen.
        nearABox = nearABox || outlined.adjusted(-outerMargin, -outerMargin, outerMargin, outerMargin).contains(pixel);
    }
    return nearABox ? Place::Edge : Place::Clear;
}

// masked is original with a white box over every face, and otherwise unchanged; tolerance 0
// compares exactly.
void verifyMasked(const QImage &masked, const QImage &original, const Faces &faces, int tolerance)
{
    // A size mismatch returns from the function here, so the loops below never read past the end
    // of a smaller image.
    QCOMPARE(masked.size(), original.size());
    // The tolerance alone chooses both the margins and the strictness of the colour checks; there
    // is no separate lossy flag from the caller.
    const bool lossy = tolerance > 0;
    for (int y = 0; y < masked.height(); ++y) {
        for (int x = 0; x < masked.width(); ++x) {
            const QRgb pixel = masked.pixel(x, y);
            const QRgb before = original.pixel(x, y);
            // This is built for every pixel so that a failing check names the position and both
            // colours.
            const QByteArray where = QStringLiteral("pixel %1,%2: %3 before %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(QColor(pixel).name(), QColor(before).name())
                                         .toLatin1();
            // In exact mode the margins are 0, so every pixel is judged except the outline's extra
            // column and row.
            switch (placeOf(QPoint(x, y), faces, lossy ? lossyInnerMargin : 0, lossy ? lossyOuterMargin : 0)) {
            case Place::Masked:
                // QVERIFY2 returns from verifyMasked at the first bad pixel, so only one failure
                // is reported per call.
                QVERIFY2(isNearWhite(pixel, tolerance), where.constData());
                break;
            case Place::Clear:
                QVERIFY2(colourDistance(pixel, before) <= tolerance, where.constData());
                break;
            case Place::Edge:
                // Edge pixels are not judged at all.
                break;
            }
        }
    }
}

// Format_RGB32 keeps every pixel opaque, so pixel() gives full-alpha values that compare cleanly
// with the other RGB32 pictures.
QImage flatPicture(const QSize &size, const QColor &colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// Left half one colour, right half the other.
QImage twoColourPicture(const QSize &size, const QColor &left, const QColor &right)
{
    // The picture starts all in the right colour and then the left half is painted. For odd widths
    // such as 79, width / 2 is 39, so the right half gets the extra column.
    QImage picture = flatPicture(size, right);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width() / 2; ++x) {
            picture.setPixelColor(x, y, left);
        }
    }
    return picture;
}

QString fileUrl(const QString &path)
{
    // FullyEncoded percent-encodes spaces and non-ASCII letters; unusualFileNamesAreFound sets
    // this against a URL built as typed.
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which outputCarriesNoMetadata then
    // rejects.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // A failing QVERIFY here returns only from this helper, but QtTest still records the failure
    // for the running test.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// The masked picture's file name, when it lies in the working directory.
QString maskedFileName(const QVariantList &result)
{
    // The first element of a result is the masked picture's URL. An empty URL, a folder, or a file
    // outside the working directory all give an empty name, so the caller's comparison with the
    // expected name fails.
    const QFileInfo file(QUrl(result.value(0).toString()).toLocalFile());
    // isFile rules out the folder that unwritableMaskedPictureIsAnError plants under the masked
    // picture's name.
    return file.absolutePath() == QDir::currentPath() && file.isFile() ? file.fileName() : QString();
}

QStringList maskedFilesIn(const QDir &directory)
{
    // AllEntries also lists directories, so init can remove a folder named like a masked picture
    // as well as the files.
    return directory.entryList({QStringLiteral("vej.*.webp")}, QDir::AllEntries | QDir::NoDotAndDotDot);
}

// What a box leaves of a face: the spread of grey levels inside it, and how they follow the
// face that was there (Pearson correlation; 0 when the box is one flat grey).
struct FaceTrace {
    // The highest grey minus the lowest grey inside the area: 0 or 1 for a flat white box.
    int spread = 0;
    // Stays 0 when either side has no variance, so a flat box never reads as following the face.
    double correlation = 0;
};

// Gathers qGray of both images over the area, with right() and bottom() included, then computes a
// Pearson coefficient. The area must be non-empty and inside both images, since the minimum and
// maximum are dereferenced and every pixel is read.
FaceTrace traceOfFace(const QImage &masked, const QImage &original, const QRect &area)
{
    QVector<double> after;
    QVector<double> before;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            after.append(qGray(masked.pixel(x, y)));
            before.append(qGray(original.pixel(x, y)));
        }
    }
    // Only the masked values set the spread, because the spread describes what the box left
    // behind.
    const auto [lowest, highest] = std::minmax_element(after.cbegin(), after.cend());
    const auto mean = [](const QVector<double> &values) {
        return std::accumulate(values.cbegin(), values.cend(), 0.0) / values.size();
    };
    const double meanAfter = mean(after);
    const double meanBefore = mean(before);
    double covariance = 0;
    double varianceAfter = 0;
    double varianceBefore = 0;
    for (int i = 0; i < after.size(); ++i) {
        covariance += (after[i] - meanAfter) * (before[i] - meanBefore);
        varianceAfter += (after[i] - meanAfter) * (after[i] - meanAfter);
        varianceBefore += (before[i] - meanBefore) * (before[i] - meanBefore);
    }
    FaceTrace trace;
    trace.spread = static_cast<int>(*highest - *lowest);
    // Without this guard, a flat box or a flat original would divide by zero.
    if (varianceAfter > 0 && varianceBefore > 0) {
        trace.correlation = covariance / std::sqrt(varianceAfter * varianceBefore);
    }
    return trace;
}

// Keeps every thread of Qt's global pool busy until released, so that work queued there waits.
class PoolHold {
public:
    // Starts exactly maxThreadCount tasks. Each task reports that it started and then blocks until
    // it is released, so while the hold exists no pool thread is free for other work.
    PoolHold()
        : m_semaphores(std::make_shared<Semaphores>())
        , m_workers(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_workers; ++i) {
            QThreadPool::globalInstance()->start([semaphores = m_semaphores] {
                semaphores->started.release();
                semaphores->released.acquire();
            });
        }
        // Waits until every task has reported in. Without this wait, work queued right after
        // construction could still be picked up by a thread that is not held yet.
        m_semaphores->started.acquire(m_workers);
    }
    // Releasing on destruction keeps a test that fails early from leaving Qt's pool blocked for
    // the rest of the run.
    ~PoolHold() { release(); }
    PoolHold(const PoolHold &) = delete;
    PoolHold &operator=(const PoolHold &) = delete;

    // Wakes every held task. Setting m_workers to 0 makes a later call, such as the destructor's,
    // release nothing more.
    void release()
    {
        m_semaphores->released.release(m_workers);
        m_workers = 0;
    }

private:
    // Shared with the held tasks: a task woken by release() may still be inside acquire() when
    // the hold is gone, and a new hold may be made where the old one was.
    struct Semaphores {
        QSemaphore started;
        QSemaphore released;
    };
    // Each task captures a copy of this pointer, so the semaphores live until the last woken task
    // has left acquire().
    std::shared_ptr<Semaphores> m_semaphores;
    int m_workers;
};

// A 12-megapixel photo as a camera writes it.
QString writeLargePhoto(const QString &path)
{
    // 4000 by 3000 is 12 million pixels, saved below as a JPEG at quality 92. That is big enough
    // that decoding, encoding and painting it take real time in the pool.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient light(0, 0, photo.width(), photo.height());
    light.setColorAt(0, QColor(40, 90, 160));
    light.setColorAt(1, QColor(230, 200, 120));
    painter.fillRect(photo.rect(), light);
    painter.end();
    photo.save(path, "JPEG", 92);
    return path;
}

} // namespace

// QtTest runs the private slots in order and calls init before and cleanup after each test
// function, once for each data row.
class FaceMaskerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // This lets QSignalSpy store shouldReportErrorCode arguments of this type; verifyOneError
        // reads them back with value<>().
        qRegisterMetaType<ErrorCodeContainer::ErrorCode>();
        QVERIFY(m_workDirectory.isValid());
        // Masked pictures land in the working directory.
        QVERIFY(QDir::setCurrent(m_workDirectory.path()));
        // Input pictures go into pictures/, so they never appear in maskedFilesIn listings of the
        // working directory itself.
        QVERIFY(QDir::current().mkpath(QStringLiteral("pictures")));
    }

    void init()
    {
        // Earlier tests' masked outputs are removed, so each test's "no masked file" checks start
        // from an empty listing.
        for (const QString &name : maskedFilesIn(QDir::current())) {
            QVERIFY(QFile::remove(name) || QDir(name).removeRecursively());
        }
        // listen() must succeed before url() can be handed to the masker. The network manager is
        // made before the masker, which is given m_network.get().
        m_service = std::make_unique<FakeFaceDetectService>();
        QVERIFY(m_service->listen());
        m_network = std::make_unique<QNetworkAccessManager>();
        // makeMasker also replaces m_errors, so the error spy always watches the masker in use.
        m_masker = makeMasker(m_service->url());
    }

    void cleanup()
    {
        // Resets run in dependency order: the spy before the masker it watches, the masker before
        // the network manager it uses, and the service last.
        m_errors.reset();
        m_masker.reset();
        m_network.reset();
        m_service.reset();
    }

    void masksTheFacesTheServiceReports_data()
    {
        // Each row gives a raw reply body and the boxes expected to be painted from it.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Faces>("faces");

        const Faces twoFaces = {QRect(8, 6, 20, 16), QRect(44, 30, 24, 20)};
        QTest::newRow("no faces") << QByteArray(R"({"ret":0,"face_records":[]})") << Faces();
        QTest::newRow("no face records") << QByteArray(R"({"ret":0})") << Faces();
        QTest::newRow("two faces") << FakeFaceDetectService::facesReply(twoFaces) << twoFaces;
        QTest::newRow("box past the border")
            << FakeFaceDetectService::facesReply({QRect(60, 45, 50, 40)}) << Faces{QRect(60, 45, 50, 40)};
        QTest::newRow("box before the origin")
            << FakeFaceDetectService::facesReply({QRect(-10, -5, 20, 15)}) << Faces{QRect(-10, -5, 20, 15)};
        // Values are rounded to the nearest pixel: left 10.6 becomes 11, top 5.4 becomes 5, width
        // 20.5 becomes 21 and height 14.6 becomes 15, giving QRect(11,5,21,15).
        QTest::newRow("fractions round") << QByteArray(
                                                R"({"ret":0,"face_records":[{"location_left":10.6,"location_top":5.4,)"
                                                R"("location_width":20.5,"location_height":14.6}]})")
                                         << Faces{QRect(11, 5, 21, 15)};
        QTest::newRow("digit strings") << QByteArray(
                                              R"({"ret":"0","face_records":[{"location_left":"12","location_top":"7",)"
                                              R"("location_width":"30","location_height":"20","score":0.93}]})")
                                       << Faces{QRect(12, 7, 30, 20)};
        // "12px" and null both read as 0, so the box starts at the origin. The entry that is a
        // plain string gives no box, so only one box is expected.
        QTest::newRow("unreadable values read 0")
            << QByteArray(R"({"ret":0,"face_records":[{"location_left":"12px","location_top":null,)"
                          R"("location_width":25,"location_height":18},"not a face"]})")
            << Faces{QRect(0, 0, 25, 18)};
        // Both the number 1e12 and the digit string "99999999999" end up as 1000 in the expected
        // box.
        QTest::newRow("huge box") << QByteArray(R"({"ret":0,"face_records":[{"location_left":5,"location_top":5,)"
                                                R"("location_width":1e12,"location_height":"99999999999"}]})")
                                  << Faces{QRect(5, 5, 1000, 1000)};
    }

    void masksTheFacesTheServiceReports()
    {
        QFETCH(QByteArray, reply);
        QFETCH(Faces, faces);
        // answer() wraps the body as the service's reply; in the failure table it also takes a
        // status such as 500 or 404.
        m_service->setReply(FakeFaceDetectService::answer(reply));
        const QImage original = flatPicture(pictureSize, pictureColour);
        const QString path = writePicture(QStringLiteral("flat.png"), original);

        const QVariantList result = mask(fileUrl(path));
        // A result is a list of the masked picture's URL and a success flag.
        QCOMPARE(result.value(1).toBool(), true);
        const QString maskedPath = QUrl(result.value(0).toString()).toLocalFile();
        // The first picture from a fresh masker is named vej.134911.webp and lies in the working
        // directory.
        QCOMPARE(maskedPath, QDir::current().absoluteFilePath(QStringLiteral("vej.134911.webp")));
        QCOMPARE(m_errors->count(), 0);

        // One masking sends exactly one upload, and the service reports any problem it found with
        // it.
        QCOMPARE(m_service->uploads().size(), 1);
        const FaceUpload upload = m_service->uploads().first();
        QVERIFY2(upload.problem().isEmpty(), qPrintable(upload.problem()));
        QCOMPARE(upload.target(), QByteArray("/api/face/Detect"));
        QCOMPARE(upload.picture().size(), pictureSize);
        // The upload must be the unmasked original: it is checked with no boxes, at the lossy
        // tolerance.
        verifyMasked(upload.picture(), original, {}, lossyTolerance);

        QCOMPARE(QImageReader(maskedPath).format(), QByteArray("webp"));
        // The webp file is checked with the expected boxes; the margins absorb codec noise near
        // the box edges.
        verifyMasked(QImage(maskedPath), original, faces, lossyTolerance);

        // A lossless copy shows the painting exactly.
        const QString copy = QDir::current().absoluteFilePath(QStringLiteral("exact.png"));
        // A PNG copy is lossless, so the check below runs with tolerance 0.
        m_masker->saveMaskedImage(fileUrl(copy));
        const QImage exact(copy);
        verifyMasked(exact, original, faces, 0);
        // Boxes two pixels wide or narrower have no interior to test. The box is clipped to the
        // picture first: QRect(60,45,50,40) clips to x 60..79, y 45..59 with centre (69,52), and
        // QRect(-10,-5,20,15) clips to x 0..9, y 0..9 with centre (4,4).
        if (!faces.isEmpty() && faces.first().width() > 2 && faces.first().height() > 2) {
            const QPoint inside = faces.first().intersected(QRect(QPoint(), pictureSize)).center();
            // Opaque: nothing of the colour below is left.
            QCOMPARE(exact.pixel(inside), qRgb(255, 255, 255));
        }
    }

    void failuresAreReportedAndNothingIsShown_data()
    {
        QTest::addColumn<FakeFaceDetectService::Reply>("reply");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("errorMessage");
        QTest::addColumn<QString>("logLine");

        const QString refused = QStringLiteral("Face detection failed");
        const QString network = QStringLiteral("Network error");
        const QString refusalLog = QStringLiteral(", parseDetectFacesReply, face detect error: ");
        const QString networkLog =
            QStringLiteral(", reportCloudFaceDetectError, failed to do face detect by cloud, error code: ");
        // Replies that arrive with HTTP success but cannot be used give 200002 with "Face
        // detection failed" and log the raw body. HTTP error statuses, closed connections and
        // silence give 200001 with "Network error".
        QTest::newRow("ret 1") << FakeFaceDetectService::answer(R"({"ret":1,"msg":"quota exceeded"})") << 200002
                               << refused << refusalLog + R"({"ret":1,"msg":"quota exceeded"})";
        QTest::newRow("ret as text") << FakeFaceDetectService::answer(R"({"ret":"7","face_records":[]})") << 200002
                                     << refused << refusalLog + R"({"ret":"7","face_records":[]})";
        QTest::newRow("body not JSON") << FakeFaceDetectService::answer("<html>busy</html>") << 200002 << refused
                                       << refusalLog + "<html>busy</html>";
        QTest::newRow("JSON array") << FakeFaceDetectService::answer("[]") << 200002 << refused << refusalLog + "[]";
        // With an empty body, the logged line ends right after the prefix.
        QTest::newRow("empty body") << FakeFaceDetectService::answer("") << 200002 << refused << refusalLog;
        // A 500 status makes a network error even though the body reads as success, so the status
        // is judged before the body.
        QTest::newRow("HTTP 500 with a success body")
            << FakeFaceDetectService::answer(FakeFaceDetectService::facesReply({}), 500) << 200001 << network
            << networkLog;
        QTest::newRow("HTTP 404") << FakeFaceDetectService::answer("not here", 404) << 200001 << network << networkLog;
        QTest::newRow("connection closed")
            << FakeFaceDetectService::closeConnection() << 200001 << network << networkLog;
        // This row ends only through the masker's reply timeout, which the test sets to 300 ms.
        QTest::newRow("no answer") << FakeFaceDetectService::neverAnswer() << 200001 << network << networkLog;
    }

    void failuresAreReportedAndNothingIsShown()
    {
        QFETCH(FakeFaceDetectService::Reply, reply);
        QFETCH(int, errorCode);
        QFETCH(QString, errorMessage);
        QFETCH(QString, logLine);
        m_service->setReply(reply);
        // A short timeout keeps the no-answer row quick; makeMasker's 5000 ms would also work,
        // just more slowly.
        m_masker->setReplyTimeout(300);
        const QString path = writePicture(QStringLiteral("flat.png"), flatPicture(pictureSize, pictureColour));
        // The capture must exist before masking starts so that it sees the error line.
        const LogCapture log;

        // Every failure gives an empty URL and false, never a partial result.
        QCOMPARE(mask(fileUrl(path)), (QVariantList{QString(), false}));
        verifyOneError(errorCode, errorMessage);
        // Every row did upload, so the failure comes from the reply handling and not from reading
        // the picture.
        QVERIFY(!m_service->uploads().isEmpty());
        QCOMPARE(maskedFilesIn(QDir::current()), QStringList());
        QVERIFY2(isLogged(log, "ERROR", logLine), qPrintable(log.lines().join('\n')));
    }

    void unreachableServiceIsANetworkError_data()
    {
        QTest::addColumn<QString>("serviceUrl");
        // Takes a free local port and then closes it, so nothing listens there when the masker
        // connects.
        QTcpServer vacated;
        QVERIFY(vacated.listen(QHostAddress::LocalHost));
        const quint16 port = vacated.serverPort();
        vacated.close();
        QTest::newRow("nothing listens") << QStringLiteral("http://127.0.0.1:%1/api/face/Detect").arg(port);
        // An empty URL and a string that is not a web URL are both expected to end as network
        // error 200001, like a refused connection.
        QTest::newRow("no url") << QString();
        QTest::newRow("not a web url") << QStringLiteral("face detect service");
    }

    void unreachableServiceIsANetworkError()
    {
        QFETCH(QString, serviceUrl);
        // This replaces the masker from init, and makeMasker replaces the error spy with it.
        m_masker = makeMasker(serviceUrl);
        const QString path = writePicture(QStringLiteral("flat.png"), flatPicture(pictureSize, pictureColour));

        QCOMPARE(mask(fileUrl(path)), (QVariantList{QString(), false}));
        verifyOneError(200001, QStringLiteral("Network error"));
        QCOMPARE(maskedFilesIn(QDir::current()), QStringList());
    }

    void unreadablePictureIsReported_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::newRow("text named like a photo") << QByteArray("hello") << "words.jpg";
        QTest::newRow("truncated JPEG") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) << "cut.jpg";
        QTest::newRow("empty file") << QByteArray() << "empty.png";
        // An empty name means nothing is written, so the path stays at pictures/missing.png, which
        // never exists.
        QTest::newRow("missing file") << QByteArray() << "";
    }

    void unreadablePictureIsReported()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QString path = QDir::current().absoluteFilePath(QStringLiteral("pictures/missing.png"));
        if (!name.isEmpty()) {
            path = QDir::current().absoluteFilePath(QStringLiteral("pictures/") + name);
            writeFile(path, content);
        }

        QSignalSpy ready(m_masker.get(), &FaceMasker::maskedPictureReady);
        // Starts masking; for an unreadable picture the answer is expected before the call
        // returns.
        m_masker->calculateMd5(fileUrl(path));
        // Told at once: no upload was started.
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.first(), (QVariantList{QString(), false}));
        verifyOneError(200003, QStringLiteral("Picture cannot be read"));
        // A short wait gives any stray upload time to reach the service before checking that none
        // arrived.
        QTest::qWait(50);
        QVERIFY(m_service->uploads().isEmpty());
        QCOMPARE(maskedFilesIn(QDir::current()), QStringList());
    }

    void unwritableMaskedPictureIsAnError()
    {
        // A folder where the masked picture should go.
        QVERIFY(QDir::current().mkdir(QStringLiteral("vej.134911.webp")));
        const QString path = writePicture(QStringLiteral("flat.png"), flatPicture(pictureSize, pictureColour));

        // The folder under the masked name blocks writing, so masking fails with 200004 although
        // the reply was good.
        QCOMPARE(mask(fileUrl(path)), (QVariantList{QString(), false}));
        verifyOneError(200004, QStringLiteral("Masked picture cannot be written"));

        // The number was used up all the same.
        QCOMPARE(maskedFileName(mask(fileUrl(path))), QStringLiteral("vej.134912.webp"));
    }

    void maskedPicturesAreNumberedFrom134911()
    {
        const QString first = writePicture(QStringLiteral("first.png"), flatPicture(QSize(30, 20), Qt::red));
        const QString second = writePicture(QStringLiteral("second.png"), flatPicture(QSize(40, 30), Qt::blue));

        // Names count up with each masking by one masker. The sizes below show that each file
        // holds its own picture.
        QCOMPARE(maskedFileName(mask(fileUrl(first))), QStringLiteral("vej.134911.webp"));
        QCOMPARE(maskedFileName(mask(fileUrl(second))), QStringLiteral("vej.134912.webp"));
        QCOMPARE(QImage(QStringLiteral("vej.134911.webp")).size(), QSize(30, 20));
        QCOMPARE(QImage(QStringLiteral("vej.134912.webp")).size(), QSize(40, 30));

        // A new run counts from the start again and overwrites the earlier run's pictures.
        m_masker = makeMasker(m_service->url());
        QCOMPARE(maskedFileName(mask(fileUrl(second))), QStringLiteral("vej.134911.webp"));
        QCOMPARE(QImage(QStringLiteral("vej.134911.webp")).size(), QSize(40, 30));
    }

    void masksPicturesOfEveryPixelFormat_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QString>("name");
        // Each row saves the two-grey picture in one pixel format; the read-back check below
        // confirms the file keeps that format.
        QTest::newRow("palette PNG") << QImage::Format_Indexed8 << "palette.png";
        QTest::newRow("grey PNG") << QImage::Format_Grayscale8 << "grey.png";
        QTest::newRow("one-bit PNG") << QImage::Format_Mono << "mono.png";
        QTest::newRow("transparent PNG") << QImage::Format_ARGB32 << "alpha.png";
        QTest::newRow("JPEG") << QImage::Format_RGB888 << "colour.jpg";
    }

    void masksPicturesOfEveryPixelFormat()
    {
        QFETCH(QImage::Format, format);
        QFETCH(QString, name);
        const Faces faces = {QRect(10, 10, 20, 20)};
        m_service->setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply(faces)));
        QImage picture = twoColourPicture(pictureSize, QColor(20, 20, 20), QColor(90, 90, 90));
        if (format == QImage::Format_ARGB32) {
            // The transparent row replaces the picture with one semi-transparent colour, alpha
            // 160, over the whole area.
            picture = picture.convertToFormat(format);
            picture.fill(QColor(20, 40, 120, 160));
        }
        const QString path = writePicture(name, picture.convertToFormat(format));
        const QImage stored(path);
        // Only JPEG reads back in a different format, RGB32, than the one saved.
        QCOMPARE(stored.format(), format == QImage::Format_RGB888 ? QImage::Format_RGB32 : format);

        const QVariantList result = mask(fileUrl(path));
        QCOMPARE(result.value(1).toBool(), true);
        const QString copy = QDir::current().absoluteFilePath(QStringLiteral("exact.png"));
        m_masker->saveMaskedImage(fileUrl(copy));
        // The reference is the picture as Qt reads it, converted to ARGB32. The exact PNG copy
        // must differ from it only inside the box.
        verifyMasked(QImage(copy), stored.convertToFormat(QImage::Format_ARGB32), faces, 0);
    }

    // A camera's JPEG is masked from the planes it stores, without a detour through colours:
    // the file shows what the colours show, and a saved copy is the decoded picture painted.
    void cameraJpegIsMaskedFromItsOwnPlanes_data()
    {
        // The rows vary picture size, grey versus colour, progressive coding, and a file cut
        // short.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<bool>("cut");
        QTest::newRow("colour") << pictureSize << false << false << false;
        // 79 by 59 gives sides that are not multiples of two, which the upload and the masked
        // picture must keep.
        QTest::newRow("odd sides") << QSize(79, 59) << false << false << false;
        QTest::newRow("progressive") << pictureSize << false << true << false;
        QTest::newRow("grey") << QSize(79, 59) << true << false << false;
        QTest::newRow("cut short, masked from its colours") << pictureSize << false << false << true;
    }

    void cameraJpegIsMaskedFromItsOwnPlanes()
    {
        QFETCH(QSize, size);
        QFETCH(bool, grey);
        QFETCH(bool, progressive);
        QFETCH(bool, cut);
        const Faces faces = {QRect(9, 7, 21, 17), QRect(47, 29, 20, 22)};
        m_service->setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply(faces)));
        QImage picture = twoColourPicture(size, QColor(40, 120, 200), QColor(210, 160, 60));
        if (grey) {
            picture = picture.convertToFormat(QImage::Format_Grayscale8);
        }
        // JpegFile::of encodes at quality 95 and progressive when asked; an empty result fails the
        // test at once.
        const QByteArray jpeg = JpegFile::of(picture, 95, progressive);
        QVERIFY(!jpeg.isEmpty());
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("pictures/camera.jpg"));
        // A cut file keeps the first three quarters of its bytes; for example, 4000 bytes keeps
        // 3000.
        writeFile(path, cut ? jpeg.left(jpeg.size() * 3 / 4) : jpeg);
        // Whatever Qt's reader makes of the file, including a cut one, is the reference both
        // outputs are compared with.
        const QImage decoded = QImage(path).convertToFormat(QImage::Format_RGB32);

        const QVariantList result = mask(fileUrl(path));
        QCOMPARE(result.value(1).toBool(), true);
        QCOMPARE(m_errors->count(), 0);
        // The upload keeps the stored size, odd sides included.
        QCOMPARE(m_service->uploads().value(0).picture().size(), size);
        verifyMasked(QImage(QUrl(result.value(0).toString()).toLocalFile()), decoded, faces, lossyTolerance);
        const QString copy = QDir::current().absoluteFilePath(QStringLiteral("exact.png"));
        m_masker->saveMaskedImage(fileUrl(copy));
        // The exact copy must be the decoded picture with boxes painted, and no colour shift from
        // another path.
        verifyMasked(QImage(copy), decoded, faces, 0);
    }

    void exifOrientedPhotoIsMaskedUpright()
    {
        // Stored 64 wide and 32 high, red left and blue right; orientation 6 turns it a
        // quarter clockwise, so it stands 32 wide and 64 high, red above and blue below.
        const QImage stored = twoColourPicture(QSize(64, 32), Qt::red, Qt::blue);
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("pictures/turned.jpg"));
        writeFile(path, ExifJpegWriter::write(stored, 6, "camera"));
        // Given in upright coordinates: x 4..23, y 40..53 lies in the lower, blue half of the 32
        // by 64 upright picture, with centre (13,46).
        const QRect face(4, 40, 20, 14);
        m_service->setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply({face})));

        const QVariantList result = mask(fileUrl(path));
        QCOMPARE(result.value(1).toBool(), true);
        const QImage upload = m_service->uploads().value(0).picture();
        QCOMPARE(upload.size(), QSize(32, 64));
        // The upload is already upright: (16,8) lies in the red top half and (16,56) in the blue
        // lower half.
        QVERIFY(colourDistance(upload.pixel(16, 8), qRgb(255, 0, 0)) <= lossyTolerance);
        QVERIFY(colourDistance(upload.pixel(16, 56), qRgb(0, 0, 255)) <= lossyTolerance);

        const QImage masked(QUrl(result.value(0).toString()).toLocalFile());
        QCOMPARE(masked.size(), QSize(32, 64));
        QVERIFY(colourDistance(masked.pixel(16, 8), qRgb(255, 0, 0)) <= lossyTolerance);
        QVERIFY(isNearWhite(masked.pixel(face.center()), lossyTolerance));
        // (28,60) lies below and to the right of the box, so it must keep its blue.
        QVERIFY(colourDistance(masked.pixel(28, 60), qRgb(0, 0, 255)) <= lossyTolerance);
    }

    void unusualFileNamesAreFound_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("encoded");
        QTest::newRow("space, encoded") << "two words.png" << true;
        QTest::newRow("space, as typed") << "two words.png" << false;
        QTest::newRow("letters, encoded") << "Gesichter größe é 日本.png" << true;
        QTest::newRow("letters, as typed") << "Gesichter größe é 日本.png" << false;
        QTest::newRow("percent and hash, encoded") << "100% #1 [a].png" << true;
    }

    void unusualFileNamesAreFound()
    {
        QFETCH(QString, name);
        QFETCH(bool, encoded);
        const QString path = writePicture(name, flatPicture(QSize(33, 21), pictureColour));
        // Without encoding, the URL holds the spaces and non-ASCII letters as typed, and the
        // masker must still find the file.
        const QString url = encoded ? fileUrl(path) : QStringLiteral("file://") + path;

        const QVariantList result = mask(url);
        QCOMPARE(result.value(1).toBool(), true);
        QCOMPARE(m_service->uploads().value(0).picture().size(), QSize(33, 21));
    }

    void eachReplyMasksThePictureItWasSentFor()
    {
        const QImage red = flatPicture(QSize(50, 40), Qt::red);
        const QImage blue = flatPicture(QSize(70, 30), Qt::blue);
        const QString redPath = writePicture(QStringLiteral("red.png"), red);
        const QString bluePath = writePicture(QStringLiteral("blue.png"), blue);
        const Faces faces = {QRect(5, 5, 12, 10)};
        m_service->setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply(faces)));
        // Both requests are in flight together, and the later one is answered first.
        m_service->holdRequests(2);

        QSignalSpy ready(m_masker.get(), &FaceMasker::maskedPictureReady);
        m_masker->calculateMd5(fileUrl(redPath));
        m_masker->calculateMd5(fileUrl(bluePath));
        // Both results must come through the one spy; waitUntil polls the condition while the
        // event loop runs.
        QVERIFY(waitUntil([&] { return ready.count() == 2; }));

        // Results are told apart by width, 50 against 70, since the answers come back in the
        // opposite order to the requests.
        QHash<int, QImage> maskedByWidth;
        for (const QVariantList &result : qAsConst(ready)) {
            QCOMPARE(result.value(1).toBool(), true);
            const QImage masked(QUrl(result.value(0).toString()).toLocalFile());
            maskedByWidth.insert(masked.width(), masked);
        }
        // Two different widths show that each reply produced its own picture and that neither was
        // used twice.
        QCOMPARE(maskedByWidth.size(), 2);
        verifyMasked(maskedByWidth.value(red.width()), red, faces, lossyTolerance);
        verifyMasked(maskedByWidth.value(blue.width()), blue, faces, lossyTolerance);

        // Saving takes the picture shown last.
        const QString copy = QDir::current().absoluteFilePath(QStringLiteral("last.png"));
        m_masker->saveMaskedImage(fileUrl(copy));
        // Comparing with the last emitted result ties the saved copy to the picture shown last,
        // not the one asked for last.
        QCOMPARE(QImage(copy).size(), QImage(QUrl(ready.last().value(0).toString()).toLocalFile()).size());
    }

    void saveMaskedImageWritesTheMaskedPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("PNG") << "copy.png" << QByteArray("png") << 0;
        // JPEG gets twice the lossy tolerance, 24, while WebP keeps 12 and PNG must be exact.
        QTest::newRow("JPEG") << "copy.jpg" << QByteArray("jpeg") << 2 * lossyTolerance;
        QTest::newRow("WebP") << "copy.webp" << QByteArray("webp") << lossyTolerance;
        QTest::newRow("space and letters") << "masqué copie 1.png" << QByteArray("png") << 0;
    }

    void saveMaskedImageWritesTheMaskedPicture()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        QFETCH(int, tolerance);
        const Faces faces = {QRect(20, 10, 30, 25)};
        m_service->setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply(faces)));
        const QImage original = flatPicture(pictureSize, pictureColour);
        QCOMPARE(mask(fileUrl(writePicture(QStringLiteral("flat.png"), original))).value(1).toBool(), true);

        const QString target = QDir::current().absoluteFilePath(QStringLiteral("saved/") + name);
        // The subfolder must exist before saving; saving into a missing folder is a failure case
        // tested separately.
        QVERIFY(QDir::current().mkpath(QStringLiteral("saved")));
        m_masker->saveMaskedImage(fileUrl(target));
        QCOMPARE(m_errors->count(), 0);
        // The format read from the file's contents must match the suffix, so the suffix chooses
        // the writer.
        QCOMPARE(QImageReader(target).format(), format);
        verifyMasked(QImage(target), original, faces, tolerance);
    }

    void saveMaskedImageFailuresAreReported_data()
    {
        QTest::addColumn<bool>("maskFirst");
        QTest::addColumn<QString>("target");
        QTest::newRow("nothing masked yet") << false << "nothing.png";
        // Each later row has a picture to save but a target that cannot be written or whose format
        // cannot be chosen from its name.
        QTest::newRow("folder missing") << true << "missing/copy.png";
        QTest::newRow("below a file") << true << "pictures/flat.png/copy.png";
        QTest::newRow("unknown suffix") << true << "copy.unknownformat";
        QTest::newRow("no suffix") << true << "copy";
    }

    void saveMaskedImageFailuresAreReported()
    {
        QFETCH(bool, maskFirst);
        QFETCH(QString, target);
        const QString path = writePicture(QStringLiteral("flat.png"), flatPicture(pictureSize, pictureColour));
        if (maskFirst) {
            QCOMPARE(mask(fileUrl(path)).value(1).toBool(), true);
        }
        // The spy is made after masking, so only emissions caused by saveMaskedImage count, and
        // none are expected.
        QSignalSpy ready(m_masker.get(), &FaceMasker::maskedPictureReady);

        m_masker->saveMaskedImage(fileUrl(QDir::current().absoluteFilePath(target)));
        verifyOneError(200005, QStringLiteral("Picture cannot be saved"));
        // The relative target resolves against the working directory, where saveMaskedImage was
        // pointed.
        QVERIFY(!QFileInfo(target).isFile());
        QCOMPARE(ready.count(), 0);
    }

    // A real photograph, since a flat test colour cannot show a face coming back: inside the
    // box (less a margin for lossy codecs' edges) every written picture is one flat white.
    void photographKeepsNothingOfTheFaceUnderABox_data()
    {
        QTest::addColumn<QString>("suffix");
        // The row with an empty suffix checks the vej webp file itself; every other row saves
        // through one writer that Qt reports as available.
        QTest::newRow("masked copy vej.<n>.webp") << QString();
        for (const QByteArray &format : QImageWriter::supportedImageFormats()) {
            QTest::newRow(("saved as ." + format).constData()) << QString::fromLatin1(format);
        }
    }

    void photographKeepsNothingOfTheFaceUnderABox()
    {
        QFETCH(QString, suffix);
        // The photograph must be installed on the machine; if it cannot be read, the check below
        // fails with a hint.
        const QString photo = QStringLiteral("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg");
        const QImage original = QImage(photo).convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!original.isNull(), "the photograph comes with python-matplotlib-data");
        // A QRect built from two corners includes both of them, so the box is 186 wide and 161
        // high.
        const QRect face(QPoint(165, 150), QPoint(350, 310));
        m_service->setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply({face})));
        const QVariantList result = mask(fileUrl(photo));
        QCOMPARE(result.value(1).toBool(), true);

        QString written = QUrl(result.value(0).toString()).toLocalFile();
        if (!suffix.isEmpty()) {
            written = QDir::current().absoluteFilePath(QStringLiteral("photo.") + suffix);
            m_masker->saveMaskedImage(fileUrl(written));
            // A format that fails to save this picture must leave no file behind, and the row is
            // then skipped.
            if (!m_errors->isEmpty()) {
                // Qt writes WBMP headers at this width that no reader opens: nothing is kept.
                QVERIFY(!QFileInfo::exists(written));
                QSKIP("this format cannot hold this picture");
            }
        }
        // Icon formats store the picture scaled down; the box shrinks with it.
        const QImage masked = QImageReader(written, suffix.toLatin1()).read();
        QVERIFY(!masked.isNull());
        // The scale maps the box into the written picture's pixels; a picture stored at half size
        // halves the box.
        const QTransform scale = QTransform::fromScale(double(masked.width()) / original.width(),
                                                       double(masked.height()) / original.height());
        const QImage scaledOriginal = original.scaled(masked.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const int codecMargin = 12;
        // Shrinking by 12 on every side keeps codec ringing near the box edges out of the
        // measurement.
        const QRect area = scale.mapRect(face).adjusted(codecMargin, codecMargin, -codecMargin, -codecMargin);
        const FaceTrace trace = traceOfFace(masked, scaledOriginal, area);
        const QByteArray found =
            QStringLiteral("grey spread %1, correlation %2").arg(trace.spread).arg(trace.correlation).toLatin1();
        // A flat white box gives a spread of at most 1, almost no correlation with the face, and a
        // centre grey of at least 254.
        QVERIFY2(trace.spread <= 1, found.constData());
        QVERIFY2(std::abs(trace.correlation) < 0.05, found.constData());
        QVERIFY2(qGray(masked.pixel(area.center())) >= 254, found.constData());
    }

    void outputCarriesNoMetadata_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");

        // Both inputs carry the same location text. It is checked before use, so its absence from
        // every output shows that it was removed.
        const QImage picture = flatPicture(pictureSize, pictureColour);
        QTest::newRow("JPEG with EXIF and GPS")
            << "camera.jpg" << ExifJpegWriter::write(picture, 1, "Hidden Lake cabin");
        QImage described = picture;
        described.setText(QStringLiteral("Location"), QStringLiteral("Hidden Lake cabin"));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        described.save(&buffer, "PNG");
        QTest::newRow("PNG with a text chunk") << "described.png" << png;
    }

    void outputCarriesNoMetadata()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QVERIFY(content.contains("Hidden Lake cabin"));
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("pictures/") + name);
        writeFile(path, content);
        m_service->setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply({QRect(4, 4, 9, 9)})));

        const QVariantList result = mask(fileUrl(path));
        QCOMPARE(result.value(1).toBool(), true);
        QStringList outputs = {QUrl(result.value(0).toString()).toLocalFile()};
        for (const QString &copy : {QStringLiteral("copy.jpg"), QStringLiteral("copy.png")}) {
            m_masker->saveMaskedImage(fileUrl(QDir::current().absoluteFilePath(copy)));
            outputs.append(copy);
        }
        // The upload's bytes are checked as well, so metadata must be gone before anything leaves
        // for the service.
        QList<QByteArray> written = {m_service->uploads().value(0).jpeg()};
        for (const QString &output : qAsConst(outputs)) {
            written.append(contentOf(output));
        }
        for (const QByteArray &bytes : qAsConst(written)) {
            QVERIFY(!bytes.isEmpty());
            // The markers are those of EXIF and XMP blocks and of PNG text chunks.
            for (const char *marker : {"Exif", "EXIF", "XMP", "Hidden Lake", "tEXt", "iTXt", "zTXt"}) {
                QVERIFY2(!bytes.contains(marker), marker);
            }
        }
    }

    // The masker's thread goes on serving its events while a large photo is decoded and
    // encoded for the upload, and while it is painted and written: that work waits in Qt's
    // pool, held here, and nothing of it happens on this thread.
    void largePhotoIsMaskedOffTheEventLoop()
    {
        const QString photo = writeLargePhoto(QDir::current().absoluteFilePath(QStringLiteral("pictures/large.jpg")));
        const Faces faces = {QRect(1000, 800, 400, 500)};
        m_service->setReply(FakeFaceDetectService::answer(FakeFaceDetectService::facesReply(faces)));
        QSignalSpy ready(m_masker.get(), &FaceMasker::maskedPictureReady);
        // A zero-interval timer counts turns of this thread's event loop. ticksGoOn waits for five
        // more, which only happen if the loop keeps running.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(0);
        const auto ticksGoOn = [&] {
            const int before = ticks;
            return waitUntil([&] { return ticks >= before + 5; });
        };

        // The pool is held before masking starts, so decoding and encoding for the upload cannot
        // run. No upload then shows that this work waits in the pool and not on this thread.
        auto decoding = std::make_unique<PoolHold>();
        m_masker->calculateMd5(fileUrl(photo));
        QVERIFY(ticksGoOn());
        QVERIFY(m_service->uploads().isEmpty());
        QCOMPARE(ready.count(), 0);

        std::unique_ptr<PoolHold> painting;
        // The hold is taken again as soon as the service gets the upload, and the connection is
        // made before decoding is released so that it is in place in time.
        connect(m_service.get(), &FakeFaceDetectService::uploadReceived, this,
                [&] { painting = std::make_unique<PoolHold>(); });
        const LogCapture log;
        decoding.reset();
        // The parse log line shows that the reply arrived and was read while the pool was held
        // again.
        QVERIFY(waitUntil([&] { return !log.linesContaining(QStringLiteral("parseDetectFacesReply")).isEmpty(); }));
        QVERIFY(ticksGoOn());
        // No result and no file while painting is held: painting and writing also wait in the
        // pool.
        QCOMPARE(ready.count(), 0);
        QCOMPARE(maskedFilesIn(QDir::current()), QStringList());

        painting.reset();
        // Painting and encoding 12 megapixels may take long, so up to 60 s is allowed.
        QVERIFY(waitUntil([&] { return ready.count() == 1; }, 60000));
        QCOMPARE(ready.first().value(1).toBool(), true);
        const QImage masked(QUrl(ready.first().value(0).toString()).toLocalFile());
        QCOMPARE(masked.size(), QSize(4000, 3000));
        QVERIFY(isNearWhite(masked.pixel(faces.first().center()), lossyTolerance));
    }

    void eachStepIsLogged()
    {
        const QByteArray reply = FakeFaceDetectService::facesReply({QRect(1, 2, 3, 4)});
        m_service->setReply(FakeFaceDetectService::answer(reply));
        const QString path = writePicture(QStringLiteral("two words.png"), flatPicture(pictureSize, pictureColour));
        const QString url = fileUrl(path);
        const LogCapture log;

        const QString maskedUrl = mask(url).value(0).toString();
        const QString maskedPath = QUrl(maskedUrl).toLocalFile();
        // Matches a time written as two digits, a dot, two digits, a dot, two digits, a dot and
        // three digits.
        const QString time = QStringLiteral("\\d\\d\\.\\d\\d\\.\\d\\d\\.\\d\\d\\d");
        const QString text = log.lines().join('\n');
        QVERIFY2(isLogged(log, "DEBUG", QStringLiteral(", calculateMd5, file name: ") + url), qPrintable(text));
        QVERIFY2(isLogged(log, "DEBUG", QStringLiteral(", calculateMd5, file path: ") + path), qPrintable(text));
        QVERIFY2(
            isLogged(log, "DEBUG", QStringLiteral(", detectAndDisplayByCloud, face detect url: ") + m_service->url()),
            qPrintable(text));
        QVERIFY2(isLogged(log, "INFO", QStringLiteral(", parseDetectFacesReply, content: ") + QString::fromUtf8(reply)),
                 qPrintable(text));
        // Anchored at both ends with escaped paths, so the whole saved-picture line must match,
        // level and logger name included.
        const QRegularExpression saved(
            QStringLiteral("^DEBUG HoarLogic .*, drawFaceRects, web socket debug: false, "
                           "time: %1, fianl image url: %2, image url: %3$")
                .arg(time, QRegularExpression::escape(maskedPath), QRegularExpression::escape(maskedUrl)));
        QVERIFY2(!log.lines().filter(saved).isEmpty(), qPrintable(text));
    }

private:
    std::unique_ptr<FaceMasker> makeMasker(const QString &serviceUrl)
    {
        // Every masker shares the test's network manager, which must outlive it; cleanup resets
        // the masker first.
        auto masker = std::make_unique<FaceMasker>(m_network.get(), serviceUrl);
        // No test waits for the real time-out.
        masker->setReplyTimeout(5000);
        // A new spy for each masker starts the error count at zero, so verifyOneError counts only
        // this masker's errors.
        m_errors = std::make_unique<QSignalSpy>(masker.get(), &FaceMasker::shouldReportErrorCode);
        return masker;
    }

    QString writePicture(const QString &name, const QImage &picture)
    {
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("pictures/") + name);
        // The writer is chosen from the name's suffix; a failure is recorded at this file's
        // position, and the path is returned anyway.
        if (!picture.save(path)) {
            QTest::qFail(qPrintable(QStringLiteral("cannot write ") + path), __FILE__, __LINE__);
        }
        return path;
    }

    // Starts masking and waits for the masker's answer.
    QVariantList mask(const QString &url)
    {
        // The spy is made before the call because an unreadable picture is answered synchronously
        // and the signal would otherwise be missed.
        QSignalSpy ready(m_masker.get(), &FaceMasker::maskedPictureReady);
        m_masker->calculateMd5(url);
        if (!waitUntil([&] { return !ready.isEmpty(); })) {
            // On a timeout the caller gets an empty list, whose value(1) reads false, so a success
            // check fails instead of crashing.
            return {};
        }
        return ready.first();
    }

    static bool isLogged(const LogCapture &log, const char *level, const QString &text)
    {
        // The level and the logger name must start the line, while the text may appear anywhere in
        // it.
        const QString prefix = QStringLiteral("%1 HoarLogic ").arg(QLatin1String(level));
        const QStringList lines = log.linesContaining(text);
        return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(prefix); });
    }

    void verifyOneError(int errorCode, const QString &message)
    {
        // Exactly one error must be reported, with the code, the message, a non-empty third
        // argument and the level "warn".
        QCOMPARE(m_errors->count(), 1);
        const QVariantList error = m_errors->first();
        QCOMPARE(error.value(0).value<ErrorCodeContainer::ErrorCode>(), ErrorCodeContainer::ErrorCode(errorCode));
        QCOMPARE(error.value(1).toString(), message);
        QVERIFY(!error.value(2).toString().isEmpty());
        QCOMPARE(error.value(3).toString(), QStringLiteral("warn"));
    }

    // Created with the test object and made the working directory in initTestCase; every masked
    // picture and copy lands inside it.
    QTemporaryDir m_workDirectory;
    std::unique_ptr<FakeFaceDetectService> m_service;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<QSignalSpy> m_errors;
    std::unique_ptr<FaceMasker> m_masker;
};

QTEST_MAIN(FaceMaskerTest)
#include "tst_facemasker.moc"
