#pragma once

#include <QList>
#include <QRect>
#include <QString>

// Boxes as Quillet's review page sends them back: JSON text, an array of
// {"left", "top", "width", "height"}.
class ReviewBoxes {
public:
    static QString json(const QList<QRect> &boxes);
};
