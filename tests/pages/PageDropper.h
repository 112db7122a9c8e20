#pragma once

#include <QObject>
#include <QVariantMap>

class QQuickItem;

// Drops data onto a page the way a file manager does: drag enter, move and drop events
// delivered to the item's window at the item's centre, so the page's own drop areas decide.
class PageDropper : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // formats maps MIME types to their text, such as "text/uri-list" to one URL per line.
    // True when the page accepted the drop.
    Q_INVOKABLE bool drop(QQuickItem *target, const QVariantMap &formats);
};
