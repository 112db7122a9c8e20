#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// Requests held until what they wait for has happened; then each one either goes on or
// fails, once. A request whose context object is gone by then is dropped.
class WaitingRequests {
public:
    using Proceed = std::function<void()>;
    using Fail = std::function<void(const QString &reason)>;

    void add(QObject *context, Proceed proceed, Fail fail);
    bool isEmpty() const { return m_waiting.isEmpty(); }
    void proceedAll();
    void failAll(const QString &reason);

private:
    struct Waiting {
        QPointer<QObject> context;
        Proceed proceed;
        Fail fail;
    };

    // Emptied before any request is called back, as a callback may add a new one.
    QList<Waiting> takeAll();

    QList<Waiting> m_waiting;
};
