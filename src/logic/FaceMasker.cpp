/*
 * Takes a picture path through to a saved, masked WebP. It checks the picture, then starts
 * decoding or plane reading on a one-thread pool while the upload bytes are made on the global
 * pool. The bytes go to the face-detection client, and the reported boxes are painted and the file
 * is written. Each step hands its futures to the next through whenReady, and Reading carries the
 * decode and conversion futures from the upload to the reply. m_currentImage keeps the last masked
 * picture for saveMaskedImage, and m_maskedImageCounter numbers the output files. Every failed
 * masking ends in reportFailure.
 */
#include "FaceMasker.h"

#include "MaskedPicture.h"
#include "PictureSource.h"
#include "WebPFrame.h"
#include "WhenReady.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QUrl>
#include <QtConcurrent>

#include <utility>

namespace {

// The picture's WebP planes, converted once it is decoded.
QSharedPointer<WebPFrame> convertedOnceLoaded(QFuture<QImage> picture)
{
    // result() blocks until the decode is done. On the one-thread reading pool that decode was
    // queued first, so there it has already finished.
    return QSharedPointer<WebPFrame>::create(picture.result());
}

QSharedPointer<WebPFrame> resultOf(QFuture<QSharedPointer<WebPFrame>> frame)
{
    frame.waitForFinished();
    // A future with no result, such as a default-constructed one, gives null. That null sends the
    // caller to encoding from the picture itself.
    return frame.resultCount() > 0 ? frame.result() : nullptr;
}

bool written(const QString &path, const QByteArray &webp)
{
    QFile file(path);
    // An empty encoding counts as a failure, and the file is not touched.
    if (webp.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    if (file.write(webp) != webp.size()) {
        // A short write removes the file, so no truncated WebP is left under the output name.
        file.remove();
        return false;
    }
    return true;
}

// The painted picture written as `path`, from its planes when they were converted ahead; null
// when it cannot be written.
QImage maskedAndWritten(QImage picture, const QList<QRect> &faceRects, const QString &path,
                        QFuture<QSharedPointer<WebPFrame>> converted)
{
    const QSharedPointer<WebPFrame> frame = resultOf(converted);
    const QByteArray webp = frame ? MaskedPicture::maskAndEncode(picture, faceRects, *frame)
                                  : MaskedPicture::maskAndEncode(picture, faceRects, MaskedPicture::Format::WebP);
    // A null image tells showMaskedPicture that the file was not written.
    return written(path, webp) ? picture : QImage();
}

QImage paintedPicture(const QString &sourcePath, const QList<QRect> &faceRects)
{
    QImage picture = PictureSource::load(sourcePath);
    // A picture that fails to load is returned null and unpainted.
    if (!picture.isNull()) {
        MaskedPicture::paint(picture, faceRects);
    }
    return picture;
}

// The WebP file written as `path` from the planes with the boxes whitened, or, when they could
// not be read, from the painted picture; false when it is not written, or when the picture did
// not decode.
bool planesMaskedAndWritten(QFuture<QSharedPointer<WebPFrame>> planes, QFuture<QImage> painted,
                            const QList<QRect> &faceRects, const QString &path)
{
    const QSharedPointer<WebPFrame> frame = resultOf(planes);
    // The planes are awaited first and painted second. A null painted picture fails the whole
    // write, even when the planes encoded.
    QByteArray webp = frame ? MaskedPicture::encodeMasked(*frame, faceRects) : QByteArray();
    const QImage picture = painted.result();
    if (picture.isNull()) {
        return false;
    }
    if (webp.isEmpty()) {
        webp = MaskedPicture::webp(picture);
    }
    return written(path, webp);
}

// Some of Qt's writers report success for a file no reader can open (WBMP at widths that
// are multiples of 128); such a file is no saved picture.
bool readsBack(const QString &path)
{
    if (QImageReader(path).canRead()) {
        return true;
    }
    // A failed check removes the file, so a failed save leaves nothing behind.
    QFile::remove(path);
    return false;
}

} // namespace

FaceMasker::FaceMasker(QNetworkAccessManager *network, const QString &faceDetectUrl, QObject *parent)
    : QObject(parent)
    , m_client(network, faceDetectUrl)
{
    // A single thread makes the reading pool serial: a conversion queued after a decode starts
    // only once that decode is done.
    m_readingThread.setMaxThreadCount(1);
}

void FaceMasker::calculateMd5(const QString &fileName)
{
    m_logger.debug(OMBREL_SITE, QStringLiteral(", file name: ") + fileName);
    const QUrl url(fileName);
    // A file URL becomes its local path, and anything else is taken as a path as given.
    const QString path = url.isLocalFile() ? url.toLocalFile() : fileName;
    m_logger.debug(OMBREL_SITE, QStringLiteral(", file path: ") + path);
    detectAndDisplayByCloud(path);
}

void FaceMasker::detectAndDisplayByCloud(const QString &picturePath)
{
    // The check runs before any thread or network work is started.
    if (!PictureSource::looksReadable(picturePath)) {
        m_logger.error(OMBREL_SITE, QStringLiteral(", not a readable picture: ") + picturePath);
        reportFailure(ErrorCodeContainer::PictureUnreadable, picturePath);
        return;
    }
    m_logger.debug(OMBREL_SITE, QStringLiteral(", face detect url: ") + m_client.serviceUrl());
    Reading reading;
    // One reading thread, beside the pool where the upload and the encoding run: the conversion,
    // queued after the decoding, never waits for it, and never holds a thread that the upload
    // needs. What is needed before the reading thread got to it runs on the thread that needs it.
    // Planes read straight from a JPEG leave both cores to the search.
    const JpegPlanes planes = PictureSource::storedPlanes(picturePath);
    QFuture<QByteArray> upload;
    if (planes.isNull()) {
        // Without stored planes, the picture is decoded on the reading thread and converted after
        // that, and the upload is given the decode's future.
        reading.picture = QtConcurrent::run(&m_readingThread, &PictureSource::load, picturePath);
        reading.converted = QtConcurrent::run(&m_readingThread, &convertedOnceLoaded, reading.picture);
        upload = QtConcurrent::run(&PictureSource::upload, picturePath, reading.picture);
    } else {
        // Only the planes are read ahead. The upload works from the file, and the colour picture
        // is decoded later, in maskPlanes.
        reading.planesOnly = true;
        reading.converted = QtConcurrent::run(&m_readingThread, &PictureSource::planesRead, planes);
        upload = QtConcurrent::run(qOverload<const QString &>(&PictureSource::upload), picturePath);
    }
    whenReady(this, upload,
              [this, reading, picturePath](const QByteArray &jpeg) { postUpload(jpeg, reading, picturePath); });
}

void FaceMasker::postUpload(const QByteArray &jpeg, const Reading &reading, const QString &picturePath)
{
    // An empty upload means the picture could not be turned into JPEG bytes.
    if (jpeg.isEmpty()) {
        m_logger.error(OMBREL_SITE, QStringLiteral(", not a readable picture: ") + picturePath);
        reportFailure(ErrorCodeContainer::PictureUnreadable, picturePath);
        return;
    }
    m_client.detect(this, jpeg, [this, reading, picturePath](const FaceDetectClient::Answer &answer) {
        parseDetectFacesReply(answer, reading, picturePath);
    });
}

void FaceMasker::parseDetectFacesReply(const FaceDetectClient::Answer &answer, const Reading &reading,
                                       const QString &sourcePath)
{
    using Outcome = FaceDetectClient::Answer::Outcome;
    // Unavailable and network failures return before m_faceRects is cleared, so the previous
    // request's faces stay.
    if (answer.outcome == Outcome::Unavailable) {
        reportFailure(ErrorCodeContainer::NetworkError, answer.details);
        return;
    }
    if (answer.outcome == Outcome::NetworkFailure) {
        reportCloudFaceDetectError(answer);
        return;
    }
    m_logger.info(OMBREL_SITE, QStringLiteral(", content: ") + QString::fromUtf8(answer.content));
    m_faceRects.clear();
    // A refusal leaves m_faceRects empty.
    if (answer.outcome == Outcome::Refused) {
        m_logger.error(OMBREL_SITE, QStringLiteral(", face detect error: ") + QString::fromUtf8(answer.content));
        reportFailure(ErrorCodeContainer::FaceDetectionFailed, answer.details);
        return;
    }
    m_faceRects = answer.faces;
    // Copies are taken so the callbacks below keep this request's values, which a later request
    // could overwrite in the members.
    const QList<QRect> faceRects = m_faceRects;
    const QFuture<QSharedPointer<WebPFrame>> converted = reading.converted;
    if (reading.planesOnly) {
        maskPlanes(faceRects, sourcePath, converted);
        return;
    }
    whenReady(this, reading.picture, [this, faceRects, sourcePath, converted](const QImage &decoded) {
        if (decoded.isNull()) {
            reportUndecodable(OMBREL_SITE);
            return;
        }
        drawFaceRects(decoded, faceRects, sourcePath, converted);
    });
}

void FaceMasker::reportCloudFaceDetectError(const FaceDetectClient::Answer &answer)
{
    m_logger.error(OMBREL_SITE, QStringLiteral(", failed to do face detect by cloud, error code: %1, error string: %2")
                                    .arg(answer.networkError)
                                    .arg(answer.details));
    reportFailure(ErrorCodeContainer::NetworkError, answer.details);
}

void FaceMasker::maskAgain(const QString &sourcePath, const QImage &original, const QList<QRect> &faceRects)
{
    // No planes are passed, so the default future yields none and the picture is encoded itself.
    drawFaceRects(original, faceRects, sourcePath);
}

QString FaceMasker::nextMaskedPath()
{
    // The first path is vej.134911.webp and the next is vej.134912.webp. The counter advances even
    // when the write fails later.
    const QString name = QStringLiteral("vej.%1.webp").arg(m_maskedImageCounter);
    ++m_maskedImageCounter;
    return QDir::current().absoluteFilePath(name);
}

void FaceMasker::maskPlanes(const QList<QRect> &faceRects, const QString &sourcePath,
                            const QFuture<QSharedPointer<WebPFrame>> &planes)
{
    const QString path = nextMaskedPath();
    // Taken here, the site names where the writing started rather than the callback.
    const TraceSite site = OMBREL_SITE;
    const QFuture<QImage> painted = QtConcurrent::run(&paintedPicture, sourcePath, faceRects);
    whenReady(this, QtConcurrent::run(&planesMaskedAndWritten, planes, painted, faceRects, path),
              [this, path, site, faceRects, sourcePath, painted](bool isWritten) {
                  // planesMaskedAndWritten always waits for painted before it returns, so this
                  // result() does not block.
                  const QImage masked = painted.result();
                  // An undecodable picture is reported as such, ahead of an unwritten file.
                  if (masked.isNull()) {
                      reportUndecodable(OMBREL_SITE);
                      return;
                  }
                  showMaskedPicture(isWritten ? masked : QImage(), path, site, sourcePath, faceRects);
              });
}

void FaceMasker::drawFaceRects(QImage picture, const QList<QRect> &faceRects, const QString &sourcePath,
                               const QFuture<QSharedPointer<WebPFrame>> &converted)
{
    const QString path = nextMaskedPath();
    const TraceSite site = OMBREL_SITE;
    // The picture is moved into the task that masks, encodes and writes it off this thread.
    whenReady(this, QtConcurrent::run(maskedAndWritten, std::move(picture), faceRects, path, converted),
              [this, path, site, faceRects, sourcePath](const QImage &masked) {
                  showMaskedPicture(masked, path, site, sourcePath, faceRects);
              });
}

void FaceMasker::reportUndecodable(const TraceSite &site)
{
    m_logger.error(site, QStringLiteral(", the picture did not decode"));
    reportFailure(ErrorCodeContainer::PictureUnreadable, QStringLiteral("the picture did not decode"));
}

void FaceMasker::showMaskedPicture(const QImage &masked, const QString &path, const TraceSite &site,
                                   const QString &sourcePath, const QList<QRect> &faceRects)
{
    if (masked.isNull()) {
        m_logger.error(site, QStringLiteral(", failed to save the masked picture: ") + path);
        reportFailure(ErrorCodeContainer::MaskedPictureNotSaved, path);
        return;
    }
    // Kept so that saveMaskedImage can write it in another format later.
    m_currentImage = masked;
    const QUrl url = QUrl::fromLocalFile(path);
    m_logger.debug(site, QStringLiteral(", web socket debug: %1, time: %2, fianl image url: %3, image url: %4")
                             .arg(m_webSocketDebug ? QStringLiteral("true") : QStringLiteral("false"),
                                  QTime::currentTime().toString(QStringLiteral("hh.mm.ss.zzz")), url.toLocalFile(),
                                  url.toString()));
    // maskedPictureReady always comes before pictureMasked.
    Q_EMIT maskedPictureReady(url.toString(), true);
    Q_EMIT pictureMasked(url.toString(), sourcePath, masked.size(), faceRects);
}

void FaceMasker::saveMaskedImage(const QString &fileUrl)
{
    const QUrl url(fileUrl, QUrl::TolerantMode);
    // Relative paths resolve against the working directory, the same directory the masked files go
    // to. The file's suffix chooses the format save uses.
    const QString path =
        QDir::current().absoluteFilePath(url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded));
    // Any of three failures is reported: no masked picture yet, a failed save, or a file that does
    // not read back, which readsBack has already removed.
    if (m_currentImage.isNull() || !m_currentImage.save(path) || !readsBack(path)) {
        m_logger.error(OMBREL_SITE, QStringLiteral(", failed to save the picture to: ") + path);
        // Unlike reportFailure, this sends no maskedPictureReady, since no masking is under way.
        Q_EMIT shouldReportErrorCode(ErrorCodeContainer::PictureNotSaved,
                                     m_errorCodeTranslator.translateErrorCode(ErrorCodeContainer::PictureNotSaved),
                                     path,
                                     m_errorCodeTranslator.translateSeverityLevel(ErrorCodeContainer::SeverityWarn));
    }
}

void FaceMasker::reportFailure(ErrorCodeContainer::ErrorCode errorCode, const QString &details)
{
    // The severity is always a warning, and the empty URL with false then ends the request.
    Q_EMIT shouldReportErrorCode(errorCode, m_errorCodeTranslator.translateErrorCode(errorCode), details,
                                 m_errorCodeTranslator.translateSeverityLevel(ErrorCodeContainer::SeverityWarn));
    Q_EMIT maskedPictureReady(QString(), false);
}
