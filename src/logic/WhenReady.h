#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

// Calls handler(result) on context's thread once the future has its result; not when context
// is gone by then.
template <typename T, typename Handler> void whenReady(QObject *context, const QFuture<T> &future, Handler handler)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, handler] {
        watcher->deleteLater();
        handler(watcher->result());
    });
    watcher->setFuture(future);
}
