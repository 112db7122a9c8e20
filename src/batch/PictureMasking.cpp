/*
 * Drives one picture through reading, face detection and writing, each stage passing its result to
 * the next method through whenReady. start launches the decode (or the planes' read) and the
 * upload together, send hands the uploaded bytes to the detection client, receive waits for the
 * decode or planes, and paint or whiten moves the writing to the pool and ends in finish. Failures
 * found before writing go to fail, while failures in writing come back inside the result that
 * finish reports. m_stage is shared by all of them: callbacks do nothing once it is Abandoned, and
 * it turns Committed before the pool writes or when fail reports, after which abandon refuses.
 */
#include "PictureMasking.h"

#include "MaskBoxes.h"
#include "PictureSource.h"
#include "WebPFrame.h"
#include "WhenReady.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>
#include <QtConcurrent>

namespace {

// The reason reported both when the file fails the early readability check and when the upload
// yields no bytes.
const QString unreadable = QStringLiteral("not a readable picture");

// Empty when written; otherwise why not.
QString saved(const QString &path, const QByteArray &content)
{
    // QSaveFile writes beside path and only commit renames it into place; every failing step
    // returns before commit, and an uncommitted QSaveFile discards its temporary file, so whatever
    // was at path stays as it was. A short write counts as a failure.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    }
    return QString();
}

// The boxes file: what a review of the masking starts from, under the names the review's
// maskingEvent gives them.
QByteArray boxesFile(const OutputPlan::Entry &entry, const QSize &size, const QList<QRect> &boxes)
{
    // Both paths become file URLs; the size written is the one also passed to MaskBoxes::within,
    // so the dimensions and the box coordinates refer to the same picture.
    const QJsonObject masking{{QStringLiteral("maskedUrl"), QUrl::fromLocalFile(entry.output).toString()},
                              {QStringLiteral("pictureUrl"), QUrl::fromLocalFile(entry.picture.path).toString()},
                              {QStringLiteral("pictureWidth"), size.width()},
                              {QStringLiteral("pictureHeight"), size.height()},
                              {QStringLiteral("boxes"), MaskBoxes::toJson(boxes)}};
    return QJsonDocument(masking).toJson(QJsonDocument::Indented);
}

// The copy written, and its boxes file when the entry names one; empty when both are there,
// otherwise why not. The boxes go first: a copy is only ever there with its boxes beside it.
QString savedCopy(const OutputPlan::Entry &entry, const QByteArray &copy, const QByteArray &boxes)
{
    const QString folder = QFileInfo(entry.output).path();
    // mkpath also succeeds when the folder already exists, so only a folder that cannot be made
    // stops the copy, and it does so before anything is written.
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot make the folder ") + folder;
    }
    const bool withBoxes = !entry.boxes.isEmpty();
    QString failure = withBoxes ? saved(entry.boxes, boxes) : QString();
    if (!failure.isEmpty()) {
        return failure;
    }
    failure = saved(entry.output, copy);
    // A copy that fails to save takes its boxes file with it, so no boxes file is left describing
    // a copy that is not there.
    if (!failure.isEmpty() && withBoxes) {
        QFile::remove(entry.boxes);
    }
    return failure;
}

// The copy of a picture of `size` with faceRects masked, written with its boxes; the result but
// for its names.
PictureResult written(const QByteArray &copy, const QSize &size, const QList<QRect> &faceRects,
                      const OutputPlan::Entry &entry)
{
    // The boxes written and counted are those MaskBoxes::within returns for this size, not the
    // detector's rectangles as given; faces is set even when writing then fails.
    const QList<QRect> painted = MaskBoxes::within(faceRects, size);
    const QByteArray boxes = boxesFile(entry, size, painted);
    PictureResult result;
    result.failure =
        copy.isEmpty() ? QStringLiteral("the masked picture could not be encoded") : savedCopy(entry, copy, boxes);
    result.masked = result.failure.isEmpty();
    result.faces = painted.size();
    return result;
}

// Runs on the pool: the decoded picture is encoded in the chosen format with the faces masked,
// then written.
PictureResult paintedAndWritten(const QImage &picture, const QList<QRect> &faceRects, const OutputPlan::Entry &entry,
                                MaskedPicture::Format format)
{
    return written(MaskedPicture::encodeMasked(picture, faceRects, format), picture.size(), faceRects, entry);
}

// Runs on the pool for the planes path, which takes no format argument; the size comes from the
// planes themselves.
PictureResult whitenedAndWritten(const QSharedPointer<WebPFrame> &planes, const QList<QRect> &faceRects,
                                 const OutputPlan::Entry &entry)
{
    return written(MaskedPicture::encodeMasked(*planes, faceRects), planes->size(), faceRects, entry);
}

} // namespace

PictureMasking::PictureMasking(const OutputPlan::Entry &entry, const FaceDetectClient &client,
                               MaskedPicture::Format format, QObject *parent)
    : QObject(parent)
    , m_entry(entry)
    , m_client(client)
    , m_format(format)
{
}

void PictureMasking::start()
{
    // An entry the plan refused is reported without the file being read at all.
    if (!m_entry.refusal.isEmpty()) {
        fail(m_entry.refusal);
        return;
    }
    const QString path = m_entry.picture.path;
    if (!PictureSource::looksReadable(path)) {
        fail(unreadable);
        return;
    }
    // A camera's JPEG is written from the planes it stores, with no decoding to colours.
    const JpegPlanes jpeg =
        m_format == MaskedPicture::Format::WebP ? PictureSource::storedPlanes(path) : JpegPlanes(QString());
    QFuture<QByteArray> upload;
    // jpeg is null for every format but WebP, and for WebP when storedPlanes gives nothing; in
    // both cases the picture is decoded.
    if (jpeg.isNull()) {
        // Decoding starts first so that the upload can be built from the same future, and both
        // overlap the wait for the service that follows.
        m_picture = QtConcurrent::run(&PictureSource::load, path);
        upload = QtConcurrent::run(&PictureSource::upload, path, m_picture);
    } else {
        // m_fromPlanes tells receive which future holds what the boxes will be drawn on.
        m_fromPlanes = true;
        m_planes = QtConcurrent::run(&PictureSource::planesRead, jpeg);
        // qOverload selects the upload that takes only the path, since no decoded picture exists
        // on this path.
        upload = QtConcurrent::run(qOverload<const QString &>(&PictureSource::upload), path);
    }
    whenReady(this, upload, [this](const QByteArray &jpeg) { send(jpeg); });
}

bool PictureMasking::abandon()
{
    // Only a masking that is still reading or waiting for the service may be dropped; Committed
    // covers both writing and an ending already reported, so a masking that emitted finished
    // cannot be abandoned.
    if (m_stage != Stage::Reading) {
        return false;
    }
    // Results already on their way, from the thread pool or the service, find it gone or
    // abandoned; the work still running finds no one to hand its result to.
    m_stage = Stage::Abandoned;
    deleteLater();
    return true;
}

void PictureMasking::send(const QByteArray &jpeg)
{
    if (m_stage == Stage::Abandoned) {
        return;
    }
    // An empty upload means the file could not be prepared for the service, so it is reported as
    // unreadable and not sent.
    if (jpeg.isEmpty()) {
        fail(unreadable);
        return;
    }
    m_client.detect(this, jpeg, [this](const FaceDetectClient::Answer &answer) { receive(answer); });
}

void PictureMasking::receive(const FaceDetectClient::Answer &answer)
{
    if (m_stage == Stage::Abandoned) {
        return;
    }
    using Outcome = FaceDetectClient::Answer::Outcome;
    // Each failure outcome reports the client's details, with the service address for the two
    // connection failures; only Faces goes on to masking.
    switch (answer.outcome) {
    case Outcome::Unavailable:
        fail(QStringLiteral("no face-detection service at %1: %2").arg(m_client.serviceUrl(), answer.details));
        return;
    case Outcome::NetworkFailure:
        fail(QStringLiteral("the face-detection service at %1 did not answer: %2")
                 .arg(m_client.serviceUrl(), answer.details));
        return;
    case Outcome::Refused:
        fail(QStringLiteral("the face-detection service refused the picture: ") + answer.details);
        return;
    case Outcome::Faces:
        // The faces are captured by value so that the list stays alive while the planes' read or
        // the decode finishes.
        if (m_fromPlanes) {
            whenReady(this, m_planes,
                      [this, faces = answer.faces](const QSharedPointer<WebPFrame> &planes) { whiten(planes, faces); });
            return;
        }
        whenReady(this, m_picture, [this, faces = answer.faces](const QImage &picture) { paint(picture, faces); });
        return;
    }
}

void PictureMasking::paint(const QImage &picture, const QList<QRect> &faceRects)
{
    if (m_stage == Stage::Abandoned) {
        return;
    }
    // A null image is the decode failing; detection already succeeded here, so it is reported as a
    // decoding failure rather than as unreadable.
    if (picture.isNull()) {
        fail(QStringLiteral("the picture did not decode"));
        return;
    }
    // Emptying the future drops the member's hold on the decoded image; the copy passed to the
    // pool is what gets painted.
    m_picture = QFuture<QImage>();
    // Committed before the pool starts, so abandon returns false from here on and finished is sure
    // to come from finish.
    m_stage = Stage::Committed;
    whenReady(this, QtConcurrent::run(paintedAndWritten, picture, faceRects, m_entry, m_format),
              [this](const PictureResult &result) { finish(result); });
}

void PictureMasking::whiten(const QSharedPointer<WebPFrame> &planes, const QList<QRect> &faceRects)
{
    if (m_stage == Stage::Abandoned) {
        return;
    }
    m_planes = QFuture<QSharedPointer<WebPFrame>>();
    // Null planes fall back to decoding the file; the stage stays Reading, so the masking can
    // still be abandoned, and paint then commits as it does for any other picture.
    if (!planes) {
        // Damage that the planes' reading found: the picture is decoded as any other is.
        m_picture = QtConcurrent::run(&PictureSource::load, m_entry.picture.path);
        whenReady(this, m_picture, [this, faceRects](const QImage &picture) { paint(picture, faceRects); });
        return;
    }
    m_stage = Stage::Committed;
    whenReady(this, QtConcurrent::run(whitenedAndWritten, planes, faceRects, m_entry),
              [this](const PictureResult &result) { finish(result); });
}

void PictureMasking::finish(PictureResult result)
{
    // The output's shown name is reported only when the copy was actually written; otherwise it
    // stays empty beside the failure.
    result.shown = m_entry.picture.shown;
    result.shownOutput = result.masked ? m_entry.shownOutput : QString();
    Q_EMIT finished(result);
}

void PictureMasking::fail(const QString &reason)
{
    // Committed here too, so an abandon that comes after finished was emitted returns false.
    m_stage = Stage::Committed;
    PictureResult result;
    result.shown = m_entry.picture.shown;
    result.failure = reason;
    Q_EMIT finished(result);
}
