/*
 * Builds a MIME payload from the given map and sends drag enter, move and drop events for it
 * straight to the item's window, so the result is whatever the window's drop handling accepts.
 */
#include "PageDropper.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>

bool PageDropper::drop(QQuickItem *target, const QVariantMap &formats)
{
    // Without an item or a window there is nowhere to deliver the events, so the drop counts as
    // refused.
    if (!target || !target->window()) {
        return false;
    }
    QMimeData data;
    for (auto format = formats.cbegin(); format != formats.cend(); ++format) {
        data.setData(format.key(), format.value().toString().toUtf8());
    }
    // The item's centre in scene coordinates, which the window's events use.
    const QPoint point = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->window(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->window(), &move);
    QDropEvent dropped(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target->window(), &dropped);
    return dropped.isAccepted();
}
