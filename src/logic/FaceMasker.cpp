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

void FaceMasker::detectAndDisplayByCloud(const QString &picturePath, const QString &serviceUrl)
{
    const QImage picture = loadPicture(picturePath);
    if (picture.isNull()) {
        m_logger.error(OMBREL_SITE, QStringLiteral(", not a readable picture: ") + picturePath);
        reportFailure(ErrorCodeContainer::PictureUnreadable, picturePath);
        return;
    }
    m_logger.debug(OMBREL_SITE, QStringLiteral(", face detect url: ") + serviceUrl);
    if (!m_onDemandService) {
        upload(picture, picturePath, serviceUrl);
        return;
    }
    m_onDemandService->whenAnswering(
        this, [=] { upload(picture, picturePath, serviceUrl); },
        [this](const QString &reason) { reportFailure(ErrorCodeContainer::NetworkError, reason); });
}

void FaceMasker::upload(const QImage &picture, const QString &picturePath, const QString &serviceUrl)
{
    m_jpegBuffer.clear();
    QBuffer buffer(&m_jpegBuffer);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");

    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"faceFile\"; filename=\"image.jpg\""));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
    part.setBody(m_jpegBuffer);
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
    QImage picture = m_picturesInFlight.take(reply);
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
    drawFaceRects(std::move(picture), m_faceRects, sourcePath);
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
    paintFaceRects(picture, faceRects);
    const QString name = QStringLiteral("vej.%1.webp").arg(m_maskedImageCounter);
    ++m_maskedImageCounter;
    const QString path = QDir::current().absoluteFilePath(name);
    if (!picture.save(path, "WEBP")) {
        m_logger.error(OMBREL_SITE, QStringLiteral(", failed to save the masked picture: ") + path);
        reportFailure(ErrorCodeContainer::MaskedPictureNotSaved, path);
        return;
    }
    m_currentImage = picture;
    const QUrl url = QUrl::fromLocalFile(path);
    m_logger.debug(OMBREL_SITE, QStringLiteral(", web socket debug: %1, time: %2, fianl image url: %3, image url: %4")
                                    .arg(m_webSocketDebug ? QStringLiteral("true") : QStringLiteral("false"),
                                         QTime::currentTime().toString(QStringLiteral("hh.mm.ss.zzz")),
                                         url.toLocalFile(), url.toString()));
    Q_EMIT maskedPictureReady(url.toString(), true);
    Q_EMIT pictureMasked(url.toString(), sourcePath, picture.size(), faceRects);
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
