/*
 * Turns face rectangles into the boxes a masking review shows: within clips each rectangle to the
 * picture and drops the ones left empty, toJson writes each box as an object under the four names
 * keys() gives, in that order, and json renders that array as compact UTF-8 text.
 */
#include "MaskBoxes.h"

#include <QJsonDocument>
#include <QJsonObject>

const std::array<QString, 4> &MaskBoxes::keys()
{
    static const std::array<QString, 4> names = {QStringLiteral("left"), QStringLiteral("top"), QStringLiteral("width"),
                                                 QStringLiteral("height")};
    return names;
}

QList<QRect> MaskBoxes::within(const QList<QRect> &faceRects, const QSize &pictureSize)
{
    const QRect picture(QPoint(0, 0), pictureSize);
    QList<QRect> boxes;
    for (const QRect &rect : faceRects) {
        // Normalized first, so a rectangle given with negative width or height still clips to the
        // area it spans rather than counting as empty.
        const QRect box = rect.normalized() & picture;
        if (!box.isEmpty()) {
            boxes.append(box);
        }
    }
    return boxes;
}

QJsonArray MaskBoxes::toJson(const QList<QRect> &boxes)
{
    QJsonArray array;
    for (const QRect &box : boxes) {
        array.append(QJsonObject{
            {keys()[0], box.left()}, {keys()[1], box.top()}, {keys()[2], box.width()}, {keys()[3], box.height()}});
    }
    return array;
}

QString MaskBoxes::json(const QList<QRect> &boxes)
{
    return QString::fromUtf8(QJsonDocument(toJson(boxes)).toJson(QJsonDocument::Compact));
}
