#include "FaceDetectHarness.h"

#include "CentredFaceFinder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <memory>
#include <set>

namespace {

// What the service answers an upload with: faces, or a refusal it documents. 500 would be a
// failure of the pipeline, and the stand-in detector never fails.
const std::set<int> uploadStatuses{200, 400, 413, 415, 422};

bool wholeNumberFrom(const QJsonValue &value, qint64 least, qint64 &number)
{
    const double real = value.toDouble(-1.0);
    if (!value.isDouble() || real < static_cast<double>(least) ||
        real > static_cast<double>(FaceDetectService::kMaxPixels) || std::floor(real) != real) {
        return false;
    }
    number = static_cast<qint64>(real);
    return true;
}

// Whole pixels, corners at 0 or beyond, a side of a pixel at least: no side of a picture the
// service accepts is longer than its largest pixel count.
QString checkFace(const QJsonValue &record)
{
    const QJsonObject face = record.toObject();
    qint64 left = 0, top = 0, width = 0, height = 0;
    if (!wholeNumberFrom(face.value(QStringLiteral("location_left")), 0, left) ||
        !wholeNumberFrom(face.value(QStringLiteral("location_top")), 0, top) ||
        !wholeNumberFrom(face.value(QStringLiteral("location_width")), 1, width) ||
        !wholeNumberFrom(face.value(QStringLiteral("location_height")), 1, height) ||
        left + width > FaceDetectService::kMaxPixels || top + height > FaceDetectService::kMaxPixels) {
        return QStringLiteral("a face out of bounds: ") + QString::fromUtf8(QJsonDocument(face).toJson());
    }
    return {};
}

QString checkReply(const InProcessHttpServer::Reply &reply)
{
    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
    const int ret = reply.status == 200 ? 0 : reply.status;
    if (uploadStatuses.count(reply.status) == 0 || json.value(QStringLiteral("ret")).toInt(-1) != ret) {
        return QStringLiteral("status %1 with %2")
            .arg(reply.status)
            .arg(QString::fromStdString(reply.body.substr(0, 400)));
    }
    for (const QJsonValue &record : json.value(QStringLiteral("face_records")).toArray()) {
        const QString failure = checkFace(record);
        if (!failure.isEmpty()) {
            return failure;
        }
    }
    return {};
}

} // namespace

FaceDetectHarness::FaceDetectHarness()
    : m_pipeline(std::make_unique<CentredFaceFinder>())
    , m_service(m_pipeline)
{
}

QString FaceDetectHarness::run(const QByteArray &input)
{
    const int lineEnd = input.indexOf('\n');
    QByteArray contentType = input.left(lineEnd);
    // A header value ends at its line; a carriage return would start another header.
    contentType.replace('\r', QByteArray());
    const QByteArray body = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);
    return checkReply(m_service.answer(contentType.toStdString(), body.toStdString()));
}
