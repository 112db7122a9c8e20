#pragma once

#include "ClassLogger.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>

// The requests that were sent and have had no answer yet, each under the function of the
// answer it waits for. The protocol carries no request identifiers and every answer is the
// latest result of its kind, so an answer ends the oldest request waiting for its kind. A
// request that waits longer than the answer time-out ends unanswered; an answer that comes
// after that finds nothing to end and is reported as usual by whoever received it.
class PendingRequests : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultAnswerTimeout = 5000;

    explicit PendingRequests(int answerTimeout = configuredAnswerTimeout(), QObject *parent = nullptr);

    // OMBREL_ANSWER_TIMEOUT_MS, when it holds a positive number of milliseconds (the tests
    // shorten the wait with it); otherwise 5 seconds.
    static int configuredAnswerTimeout();

    void add(const QString &answerFunction);
    // Ends the oldest request waiting for that answer; false when none waits for it.
    bool answer(const QString &answerFunction);
    // Ends every waiting request unanswered, oldest first: no answer can come any more.
    void abandonAll();
    int count() const;

signals:
    // Once for each request that ends without its answer.
    void unanswered(const QString &answerFunction);

private:
    struct Request {
        // The order of sending; deadlines alone may tie.
        quint64 sequence;
        QDeadlineTimer deadline;
    };
    using Queues = QMap<QString, QQueue<Request>>;

    void expire();
    // The queue whose first request has waited longest, or the end when none waits.
    Queues::iterator oldest();
    QString takeFirst(Queues::iterator queue);
    void scheduleNextExpiry();

    ClassLogger m_logger{"PendingRequests"};
    const int m_answerTimeout;
    // Oldest first in each queue: every request waits equally long.
    Queues m_waiting;
    quint64 m_sent = 0;
    QTimer m_expiryTimer;
};
