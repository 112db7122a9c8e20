/*
 * Writes each rectangle as a compact JSON object of its left, top, width and height, in list
 * order, and returns the array as UTF-8 text.
 */
#include "ReviewBoxes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString ReviewBoxes::json(const QList<QRect> &boxes)
{
    QJsonArray array;
    for (const QRect &box : boxes) {
        array.append(QJsonObject{{QStringLiteral("left"), box.left()},
                                 {QStringLiteral("top"), box.top()},
                                 {QStringLiteral("width"), box.width()},
                                 {QStringLiteral("height"), box.height()}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
