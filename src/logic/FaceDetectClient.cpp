/*
 * Sends a JPEG to the face-detection service as a multipart POST and turns the reply into an
 * Answer. detect posts at once, or, when an on-demand service is set, only after that service
 * answers. post builds the body and the request, and the reply's finished signal hands answerOf's
 * verdict to the handler. answerOf sorts a reply into network failure, refusal or faces.
 * parseFaceRecords reads the rectangles, passing every number through lenientInteger so that odd
 * JSON values become 0.
 */
#include "FaceDetectClient.h"

#include "OnDemandService.h"

#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <cmath>

namespace {

// Coordinates are held to this size so that left + width, and QRect's sums on them, always
// fit an int; no picture comes near it.
constexpr double largestCoordinate = 1 << 29;

int boundedCoordinate(double value)
{
    // NaN and infinities give 0, and 1e12 is held at 536870912.
    return std::isfinite(value) ? static_cast<int>(qBound(-largestCoordinate, value, largestCoordinate)) : 0;
}

int lenientInteger(const QJsonValue &value)
{
    if (value.isDouble()) {
        // std::round rounds halves away from zero: 3.5 gives 4 and -2.5 gives -3.
        return boundedCoordinate(std::round(value.toDouble()));
    }
    if (value.isString()) {
        bool ok = false;
        // "-7" gives -7, while "12.5" and "1e3" fail to parse and give 0. A bool, null, array or
        // object also gives 0.
        const qlonglong number = value.toString().toLongLong(&ok, 10);
        return ok ? boundedCoordinate(number) : 0;
    }
    return 0;
}

// What a refusal is told by: the service's own message when it gives one.
QString refusalDetails(const QJsonObject &reply, const QByteArray &content)
{
    const QString message = reply.value(QStringLiteral("msg")).toString();
    if (!message.isEmpty()) {
        return message;
    }
    // Without a message, the body is quoted only up to its first 512 bytes.
    return content.isEmpty() ? QStringLiteral("empty reply") : QString::fromUtf8(content.left(512));
}

} // namespace

OnDemandService *FaceDetectClient::bundledService(const QString &serviceUrl, QObject *parent)
{
    const QUrl url(serviceUrl, QUrl::TolerantMode);
    // A URL without a port uses 80, both for the --port argument and for the address the service
    // is awaited at.
    const auto port = static_cast<quint16>(url.port(80));
    const QStringList arguments{QStringLiteral("--address"), OnDemandService::numericAddress(url.host()),
                                QStringLiteral("--port"), QString::number(port)};
    return OnDemandService::bundled(QStringLiteral("ombrel-facedetect"), arguments, url.host(), port, parent);
}

FaceDetectClient::FaceDetectClient(QNetworkAccessManager *network, const QString &serviceUrl)
    : m_network(network)
    , m_serviceUrl(serviceUrl)
{
}

void FaceDetectClient::detect(QObject *context, const QByteArray &jpeg, Handler handler) const
{
    if (!m_onDemandService) {
        post(context, jpeg, handler);
        return;
    }
    // The first callback posts once the service answers. The second reports Unavailable with the
    // given reason and sends nothing.
    m_onDemandService->whenAnswering(
        context, [=] { post(context, jpeg, handler); },
        [handler](const QString &reason) {
            handler(Answer{Answer::Outcome::Unavailable, {}, {}, reason, 0});
        });
}

void FaceDetectClient::post(QObject *context, const QByteArray &jpeg, const Handler &handler) const
{
    auto *body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"faceFile\"; filename=\"image.jpg\""));
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
    part.setBody(jpeg);
    body->append(part);

    QNetworkRequest request(QUrl(m_serviceUrl, QUrl::TolerantMode));
    request.setTransferTimeout(m_replyTimeoutMilliseconds);
    QNetworkReply *reply = m_network->post(request, body);
    // Parented to the reply, the body lives as long as the upload needs it and is freed with the
    // reply.
    body->setParent(reply);
    // With context as the receiver, the handler is not called once context has been destroyed.
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, handler] {
        // deleteLater only schedules the deletion, so the reply is still readable while answerOf
        // runs.
        reply->deleteLater();
        handler(answerOf(reply));
    });
}

FaceDetectClient::Answer FaceDetectClient::answerOf(QNetworkReply *reply)
{
    Answer answer;
    // The body is read before the error check, so even a failed reply carries it in the Answer.
    answer.content = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        answer.outcome = Answer::Outcome::NetworkFailure;
        answer.networkError = static_cast<int>(reply->error());
        answer.details = reply->errorString();
        return answer;
    }
    // A reply that cannot be read says nothing about the faces, so it is no licence to
    // show the picture unmasked.
    const QJsonDocument document = QJsonDocument::fromJson(answer.content);
    // "ret" may come as a number or as a numeric string, so "0" passes just as 0 does.
    if (!document.isObject() || lenientInteger(document.object().value(QStringLiteral("ret"))) != 0) {
        answer.outcome = Answer::Outcome::Refused;
        answer.details = refusalDetails(document.object(), answer.content);
        return answer;
    }
    answer.outcome = Answer::Outcome::Faces;
    answer.faces = parseFaceRecords(document.object());
    return answer;
}

QList<QRect> FaceDetectClient::parseFaceRecords(const QJsonObject &reply)
{
    QList<QRect> rects;
    const QJsonArray records = reply.value(QStringLiteral("face_records")).toArray();
    for (const QJsonValue &record : records) {
        // A record that is not an object reads as empty and becomes QRect(0, 0, 0, 0). A missing
        // "face_records" gives no rectangles at all.
        const QJsonObject face = record.toObject();
        // A negative extent covers nothing; keeping it at 0 also keeps left + width - 1 in range.
        rects.append(QRect(lenientInteger(face.value(QStringLiteral("location_left"))),
                           lenientInteger(face.value(QStringLiteral("location_top"))),
                           qMax(0, lenientInteger(face.value(QStringLiteral("location_width")))),
                           qMax(0, lenientInteger(face.value(QStringLiteral("location_height"))))));
    }
    return rects;
}
