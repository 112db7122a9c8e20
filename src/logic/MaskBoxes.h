#pragma once

#include <QJsonArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

// Boxes as the review of a masking carries them: a JSON array of {"left", "top", "width",
// "height"} in whole pixels of the picture standing upright, the pixels a masking paints in.
class MaskBoxes {
public:
    MaskBoxes() = delete;

    // The boxes a masking painted, as they lie on the picture: clipped to it, none empty.
    static QList<QRect> within(const QList<QRect> &faceRects, const QSize &pictureSize);
    // "left", "top", "width", "height".
    static const std::array<QString, 4> &keys();
    static QJsonArray toJson(const QList<QRect> &boxes);
    // The compact JSON text of toJson.
    static QString json(const QList<QRect> &boxes);
};
