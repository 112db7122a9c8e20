#include "FaceMasker.h"

#include "OnDemandService.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QUrl>
#include <QtConcurrent>

#include <webp/encode.h>

#include <cmath>
#include <utility>

namespace {

// Fully opaque: a box that lets any of the face through can be stretched back into a face.
const QColor maskColour(255, 255, 255);

// Coordinates are held to this size so that left + width, and QRect's sums on them, always
// fit an int; no picture comes near it.
constexpr double largestCoordinate = 1 << 29;

int boundedCoordinate(double value)
{
    return std::isfinite(value) ? static_cast<int>(qBound(-largestCoordinate, value, largestCoordinate)) : 0;
}

// Numbers with a fraction round to the nearest integer, strings of decimal digits give
// their number, anything else 0.
int lenientInteger(const QJsonValue &value)
{
    if (value.isDouble()) {
        return boundedCoordinate(std::round(value.toDouble()));
    }
    if (value.isString()) {
        bool ok = false;
        const qlonglong number = value.toString().toLongLong(&ok, 10);
        return ok ? boundedCoordinate(number) : 0;
    }
    return 0;
}

// What the page is told about a refusal: the service's own message when it gives one.
QString refusalDetails(const QJsonObject &reply, const QByteArray &content)
{
    const QString message = reply.value(QStringLiteral("msg")).toString();
    if (!message.isEmpty()) {
        return message;
    }
    return content.isEmpty() ? QStringLiteral("empty reply") : QString::fromUtf8(content.left(512));
}

// A copy that carries pixels only: no text chunks or other metadata reach the output.
QImage withoutMetadata(const QImage &picture)
{
    const QImage::Format format = picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage converted = picture.convertToFormat(format);
    return QImage(converted.constBits(), converted.width(), converted.height(), converted.bytesPerLine(), format)
        .copy();
}

// The masked picture's WebP encoding: Qt's plugin's quality, 75, at method 2 instead of its 4,
// about three times faster. One segment, one quantizer for the whole picture: with the four
// that libwebp picks by content, white boxes came out of method 2 with faint traces of what
// lay around them. Sizes and quality against the plugin's are in bench/README.md.
constexpr float webpQuality = 75.f;
constexpr int webpMethod = 2;
constexpr int webpSegments = 1;

// A camera JPEG larger than this is encoded anew, smaller, rather than sent as it is.
constexpr qint64 largestUploadAsStored = 16 * 1024 * 1024;

// Header only: an unreadable file is told at once, before any work is queued.
bool looksReadable(const QString &path)
{
    QImageReader reader(path);
    return reader.canRead() && (!reader.supportsOption(QImageIOHandler::Size) || reader.size().isValid());
}

bool isUprightJpeg(const QString &path)
{
    QImageReader reader(path);
    return reader.format() == "jpeg" && reader.transformation() == QImageIOHandler::TransformationNone;
}

// Markers that carry no pixels and may carry anything about the picture: APP0 to APP15 (JFIF
// thumbnails, EXIF, XMP, ICC, IPTC) and comments. APP14 stays: it says how the colours are
// coded.
bool isMetadataMarker(quint8 marker)
{
    return (marker >= 0xE0 && marker <= 0xEF && marker != 0xEE) || marker == 0xFE;
}

bool isStandaloneMarker(quint8 marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// Where the entropy-coded data that starts at `from` ends: at the first marker that is not a
// stuffed 0xFF or a restart.
int endOfScan(const QByteArray &jpeg, int from)
{
    for (int at = from; at + 1 < jpeg.size(); ++at) {
        const auto next = static_cast<quint8>(jpeg[at + 1]);
        if (static_cast<quint8>(jpeg[at]) == 0xFF && next != 0x00 && !(next >= 0xD0 && next <= 0xD7)) {
            return at;
        }
    }
    return jpeg.size();
}

// The JPEG with its metadata segments left out, byte for byte otherwise; empty when its
// structure cannot be followed.
QByteArray withoutMetadataSegments(const QByteArray &jpeg)
{
    if (!jpeg.startsWith("\xFF\xD8")) {
        return QByteArray();
    }
    QByteArray kept = jpeg.left(2);
    int at = 2;
    while (at + 1 < jpeg.size()) {
        if (static_cast<quint8>(jpeg[at]) != 0xFF) {
            return QByteArray();
        }
        const auto marker = static_cast<quint8>(jpeg[at + 1]);
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        if (isStandaloneMarker(marker)) {
            kept.append(jpeg.mid(at, 2));
            if (marker == 0xD9) {
                return kept;
            }
            at += 2;
            continue;
        }
        if (at + 3 >= jpeg.size()) {
            return QByteArray();
        }
        const int length = (static_cast<quint8>(jpeg[at + 2]) << 8) | static_cast<quint8>(jpeg[at + 3]);
        const int end = at + 2 + length;
        if (length < 2 || end > jpeg.size()) {
            return QByteArray();
        }
        const int next = marker == 0xDA ? endOfScan(jpeg, end) : end;
        if (!isMetadataMarker(marker)) {
            kept.append(jpeg.mid(at, next - at));
        }
        at = next;
    }
    return QByteArray();
}

QByteArray jpegOf(const QImage &picture)
{
    if (picture.isNull()) {
        return QByteArray();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");
    return bytes;
}

// The painted picture written as `path`; null when it cannot be written.
QImage maskedAndWritten(QImage picture, const QList<QRect> &faceRects, const QString &path)
{
    FaceMasker::paintFaceRects(picture, faceRects);
    const QByteArray webp = FaceMasker::webpOf(picture);
    QFile file(path);
    if (webp.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QImage();
    }
    if (file.write(webp) != webp.size()) {
        file.remove();
        return QImage();
    }
    return picture;
}

int webpWrite(const uint8_t *data, size_t size, const WebPPicture *picture)
{
    static_cast<QByteArray *>(picture->custom_ptr)->append(reinterpret_cast<const char *>(data), int(size));
    return 1;
}

// Calls handler(result) on context's thread once the future has its result.
template <typename T, typename Handler> void whenReady(QObject *context, const QFuture<T> &future, Handler handler)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, handler] {
        watcher->deleteLater();
        handler(watcher->result());
    });
    watcher->setFuture(future);
}

// Some of Qt's writers report success for a file no reader can open (WBMP at widths that
// are multiples of 128); such a file is no saved picture.
bool readsBack(const QString &path)
{
    if (QImageReader(path).canRead()) {
        return true;
    }
    QFile::remove(path);
    return false;
}

} // namespace

FaceMasker::FaceMasker(QNetworkAccessManager *network, const QString &faceDetectUrl, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_faceDetectUrl(faceDetectUrl)
{
}

void FaceMasker::calculateMd5(const QString &fileName)
{
    m_logger.debug(OMBREL_SITE, QStringLiteral(", file name: ") + fileName);
    const QUrl url(fileName);
    const QString path = url.isLocalFile() ? url.toLocalFile() : fileName;
    m_logger.debug(OMBREL_SITE, QStringLiteral(", file path: ") + path);
    detectAndDisplayByCloud(path, m_faceDetectUrl);
}

QImage FaceMasker::loadPicture(const QString &path)
{
    QImageReader reader(path);
    // Photos stand the way a viewer shows them, so the uploaded pixels and the boxes match.
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        return picture;
    }
    return withoutMetadata(picture);
}

QByteArray FaceMasker::uploadOf(const QString &path, QFuture<QImage> picture)
{
    // A camera's own JPEG goes without re-encoding, so the service gets it at once and the
    // program decodes it meanwhile.
    QFile file(path);
    if (isUprightJpeg(path) && file.size() <= largestUploadAsStored && file.open(QIODevice::ReadOnly)) {
        const QByteArray stripped = withoutMetadataSegments(file.readAll());
        if (!stripped.isEmpty()) {
            return stripped;
        }
    }
    return jpegOf(picture.result());
}

QByteArray FaceMasker::webpOf(const QImage &picture)
{
    WebPConfig config;
    WebPPicture webp;
    if (picture.isNull() || !WebPConfigInit(&config) || !WebPPictureInit(&webp)) {
        return QByteArray();
    }
    config.quality = webpQuality;
    config.method = webpMethod;
    config.segments = webpSegments;
    config.thread_level = 1;
    webp.width = picture.width();
    webp.height = picture.height();
    const bool alpha = picture.hasAlphaChannel();
    // Straight from Qt's 32-bit pixels, which lie in memory as B, G, R, A on this byte order.
    const QImage pixels = picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "32-bit pixels are read as bytes B, G, R, A");
    const int imported = alpha ? WebPPictureImportBGRA(&webp, pixels.constBits(), pixels.bytesPerLine())
                               : WebPPictureImportBGRX(&webp, pixels.constBits(), pixels.bytesPerLine());
    QByteArray bytes;
    webp.writer = webpWrite;
    webp.custom_ptr = &bytes;
    const bool encoded = imported && WebPEncode(&config, &webp);
    WebPPictureFree(&webp);
    return encoded ? bytes : QByteArray();
}

void FaceMasker::detectAndDisplayByCloud(const QString &picturePath, const QString &serviceUrl)
{
    if (!looksReadable(picturePath)) {
        m_logger.error(OMBREL_SITE, QStringLiteral(", not a readable picture: ") + picturePath);
        reportFailure(ErrorCodeContainer::PictureUnreadable, picturePath);
        return;
    }
    m_logger.debug(OMBREL_SITE, QStringLiteral(", face detect url: ") + serviceUrl);
    const QFuture<QImage> picture = QtConcurrent::run(&FaceMasker::loadPicture, picturePath);
    whenReady(this, QtConcurrent::run(&FaceMasker::uploadOf, picturePath, picture),
              [this, picture, picturePath, serviceUrl](const QByteArray &jpeg) {
                  postUpload(jpeg, picture, picturePath, serviceUrl);
              });
}

void FaceMasker::postUpload(const QByteArray &jpeg, const QFuture<QImage> &picture, const QString &picturePath,
                            const QString &serviceUrl)
{
    if (jpeg.isEmpty()) {
        m_logger.error(OMBREL_SITE, QStringLiteral(", not a readable picture: ") + picturePath);
        reportFailure(ErrorCodeContainer::PictureUnreadable, picturePath);
        return;
    }
    if (!m_onDemandService) {
        post(jpeg, picture, picturePath, serviceUrl);
        return;
    }
    m_onDemandService->whenAnswering(
        this, [=] { post(jpeg, picture, picturePath, serviceUrl); },
        [this](const QString &reason) { reportFailure(ErrorCodeContainer::NetworkError, reason); });
}

void FaceMasker::post(const QByteArray &jpeg, const QFuture<QImage> &picture, const QString &picturePath,
                      const QString &serviceUrl)
{
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"faceFile\"; filename=\"image.jpg\""));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
    part.setBody(jpeg);
    body->append(part);

    QNetworkRequest request(QUrl(serviceUrl, QUrl::TolerantMode));
    request.setTransferTimeout(m_replyTimeoutMilliseconds);
    QNetworkReply *reply = m_network->post(request, body);
    body->setParent(reply);
    m_picturesInFlight.insert(reply, picture);
    m_sourcesInFlight.insert(reply, picturePath);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { parseDetectFacesReply(reply); });
}

void FaceMasker::parseDetectFacesReply(QNetworkReply *reply)
{
    reply->deleteLater();
    const QFuture<QImage> picture = m_picturesInFlight.take(reply);
    const QString sourcePath = m_sourcesInFlight.take(reply);
    if (reply->error() != QNetworkReply::NoError) {
        reportCloudFaceDetectError(reply);
        return;
    }
    const QByteArray content = reply->readAll();
    m_logger.info(OMBREL_SITE, QStringLiteral(", content: ") + QString::fromUtf8(content));
    const QJsonDocument document = QJsonDocument::fromJson(content);
    m_faceRects.clear();
    // A reply that cannot be read says nothing about the faces, so it is no licence to
    // show the picture unmasked.
    if (!document.isObject() || lenientInteger(document.object().value(QStringLiteral("ret"))) != 0) {
        m_logger.error(OMBREL_SITE, QStringLiteral(", face detect error: ") + QString::fromUtf8(content));
        reportFailure(ErrorCodeContainer::FaceDetectionFailed, refusalDetails(document.object(), content));
        return;
    }
    m_faceRects = parseFaceRecords(document.object());
    const QList<QRect> faceRects = m_faceRects;
    whenReady(this, picture, [this, faceRects, sourcePath](const QImage &decoded) {
        if (decoded.isNull()) {
            m_logger.error(OMBREL_SITE, QStringLiteral(", the picture did not decode"));
            reportFailure(ErrorCodeContainer::PictureUnreadable, QStringLiteral("the picture did not decode"));
            return;
        }
        drawFaceRects(decoded, faceRects, sourcePath);
    });
}

QList<QRect> FaceMasker::parseFaceRecords(const QJsonObject &reply)
{
    QList<QRect> rects;
    const QJsonArray records = reply.value(QStringLiteral("face_records")).toArray();
    for (const QJsonValue &record : records) {
        const QJsonObject face = record.toObject();
        // A negative extent covers nothing; keeping it at 0 also keeps left + width - 1 in range.
        rects.append(QRect(lenientInteger(face.value(QStringLiteral("location_left"))),
                           lenientInteger(face.value(QStringLiteral("location_top"))),
                           qMax(0, lenientInteger(face.value(QStringLiteral("location_width")))),
                           qMax(0, lenientInteger(face.value(QStringLiteral("location_height"))))));
    }
    return rects;
}

void FaceMasker::reportCloudFaceDetectError(QNetworkReply *reply)
{
    m_logger.error(OMBREL_SITE, QStringLiteral(", failed to do face detect by cloud, error code: %1, error string: %2")
                                    .arg(static_cast<int>(reply->error()))
                                    .arg(reply->errorString()));
    reportFailure(ErrorCodeContainer::NetworkError, reply->errorString());
}

void FaceMasker::paintFaceRects(QImage &picture, const QList<QRect> &faceRects)
{
    QPainter painter(&picture);
    painter.setPen(QPen(maskColour));
    painter.setBrush(QBrush(maskColour));
    for (const QRect &rect : faceRects) {
        painter.drawRect(rect);
    }
}

void FaceMasker::maskAgain(const QString &sourcePath, const QImage &original, const QList<QRect> &faceRects)
{
    drawFaceRects(original, faceRects, sourcePath);
}

void FaceMasker::drawFaceRects(QImage picture, const QList<QRect> &faceRects, const QString &sourcePath)
{
    const QString name = QStringLiteral("vej.%1.webp").arg(m_maskedImageCounter);
    ++m_maskedImageCounter;
    const QString path = QDir::current().absoluteFilePath(name);
    const TraceSite site = OMBREL_SITE;
    whenReady(this, QtConcurrent::run(maskedAndWritten, std::move(picture), faceRects, path),
              [this, path, site, faceRects, sourcePath](const QImage &masked) {
                  showMaskedPicture(masked, path, site);
                  if (!masked.isNull()) {
                      Q_EMIT pictureMasked(QUrl::fromLocalFile(path).toString(), sourcePath, masked.size(), faceRects);
                  }
              });
}

void FaceMasker::showMaskedPicture(const QImage &masked, const QString &path, const TraceSite &site)
{
    if (masked.isNull()) {
        m_logger.error(site, QStringLiteral(", failed to save the masked picture: ") + path);
        reportFailure(ErrorCodeContainer::MaskedPictureNotSaved, path);
        return;
    }
    m_currentImage = masked;
    const QUrl url = QUrl::fromLocalFile(path);
    m_logger.debug(site, QStringLiteral(", web socket debug: %1, time: %2, fianl image url: %3, image url: %4")
                             .arg(m_webSocketDebug ? QStringLiteral("true") : QStringLiteral("false"),
                                  QTime::currentTime().toString(QStringLiteral("hh.mm.ss.zzz")), url.toLocalFile(),
                                  url.toString()));
    Q_EMIT maskedPictureReady(url.toString(), true);
}

void FaceMasker::saveMaskedImage(const QString &fileUrl)
{
    const QUrl url(fileUrl, QUrl::TolerantMode);
    const QString path =
        QDir::current().absoluteFilePath(url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded));
    if (m_currentImage.isNull() || !m_currentImage.save(path) || !readsBack(path)) {
        m_logger.error(OMBREL_SITE, QStringLiteral(", failed to save the picture to: ") + path);
        Q_EMIT shouldReportErrorCode(ErrorCodeContainer::PictureNotSaved,
                                     m_errorCodeTranslator.translateErrorCode(ErrorCodeContainer::PictureNotSaved),
                                     path,
                                     m_errorCodeTranslator.translateSeverityLevel(ErrorCodeContainer::SeverityWarn));
    }
}

void FaceMasker::reportFailure(ErrorCodeContainer::ErrorCode errorCode, const QString &details)
{
    Q_EMIT shouldReportErrorCode(errorCode, m_errorCodeTranslator.translateErrorCode(errorCode), details,
                                 m_errorCodeTranslator.translateSeverityLevel(ErrorCodeContainer::SeverityWarn));
    Q_EMIT maskedPictureReady(QString(), false);
}
