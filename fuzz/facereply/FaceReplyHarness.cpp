#include "FaceReplyHarness.h"

#include "FaceDetectClient.h"
#include "MaskedPicture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Far beyond any picture, and small enough that adding a width or height to a coordinate
// cannot leave the int range.
constexpr int largestCoordinate = 1 << 30;

bool bounded(qint64 value)
{
    return value >= -largestCoordinate && value <= largestCoordinate;
}

// Measured in 64 bits from the corners, so that the check itself cannot overflow.
bool bounded(const QRect &face)
{
    const qint64 width = qint64(face.right()) - face.left() + 1;
    const qint64 height = qint64(face.bottom()) - face.top() + 1;
    return bounded(face.left()) && bounded(face.top()) && bounded(width) && bounded(height);
}

} // namespace

FaceReplyHarness::FaceReplyHarness()
    : m_picture(64, 48, QImage::Format_ARGB32)
{
}

QString FaceReplyHarness::run(const QByteArray &input)
{
    const QJsonObject reply = QJsonDocument::fromJson(input).object();
    const QList<QRect> faces = FaceDetectClient::parseFaceRecords(reply);
    const int records = reply.value(QStringLiteral("face_records")).toArray().size();
    if (faces.size() != records) {
        return QStringLiteral("%1 records gave %2 boxes").arg(records).arg(faces.size());
    }
    for (const QRect &face : faces) {
        if (!bounded(face)) {
            return QStringLiteral("a box out of bounds: %1,%2 to %3,%4")
                .arg(face.left())
                .arg(face.top())
                .arg(face.right())
                .arg(face.bottom());
        }
    }
    MaskedPicture::paint(m_picture, faces);
    return {};
}
