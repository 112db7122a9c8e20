/*
 * Keeps one first-in-first-out queue of sent requests per expected answer function, each entry
 * stamped with a running send number and a deadline. A single-shot timer is aimed at the deadline
 * of the head that was sent first, and oldest finds that queue by the lowest send number. answer,
 * expire and abandonAll each end by rearming or stopping the timer. add arms it only when it is
 * idle.
 */
#include "PendingRequests.h"

#include <algorithm>
#include <limits>

PendingRequests::PendingRequests(int answerTimeout, QObject *parent)
    : QObject(parent)
    , m_answerTimeout(answerTimeout)
{
    m_expiryTimer.setSingleShot(true);
    connect(&m_expiryTimer, &QTimer::timeout, this, &PendingRequests::expire);
}

int PendingRequests::configuredAnswerTimeout()
{
    bool valid = false;
    // A missing, non-numeric, zero or negative value, such as "abc" or "-5", falls back to 5000
    // ms.
    const int milliseconds = qgetenv("OMBREL_ANSWER_TIMEOUT_MS").toInt(&valid);
    return valid && milliseconds > 0 ? milliseconds : defaultAnswerTimeout;
}

void PendingRequests::add(const QString &answerFunction)
{
    m_waiting[answerFunction].enqueue({m_sent++, QDeadlineTimer(m_answerTimeout)});
    // A running timer already points at an earlier deadline, because every request gets the same
    // time-out, so only an idle timer needs arming.
    if (!m_expiryTimer.isActive()) {
        scheduleNextExpiry();
    }
}

bool PendingRequests::answer(const QString &answerFunction)
{
    const auto queue = m_waiting.find(answerFunction);
    if (queue == m_waiting.end()) {
        return false;
    }
    takeFirst(queue);
    // The queue's head may have changed or the queue may be gone, so the earliest deadline is
    // looked up again.
    scheduleNextExpiry();
    return true;
}

void PendingRequests::abandonAll()
{
    if (!m_waiting.isEmpty()) {
        m_logger.warn(OMBREL_SITE, QStringLiteral(", %1 requests can no longer be answered").arg(count()));
    }
    m_expiryTimer.stop();
    // The queue is taken through oldest each time, so the signals come out in send order across
    // kinds.
    while (!m_waiting.isEmpty()) {
        emit unanswered(takeFirst(oldest()));
    }
}

int PendingRequests::count() const
{
    int requests = 0;
    for (const QQueue<Request> &queue : m_waiting) {
        requests += queue.size();
    }
    return requests;
}

void PendingRequests::expire()
{
    // Oldest first across the kinds, so the reports come in the order the requests went.
    for (auto queue = oldest(); queue != m_waiting.end() && queue->head().deadline.hasExpired(); queue = oldest()) {
        const QString answerFunction = takeFirst(queue);
        m_logger.warn(OMBREL_SITE, QStringLiteral(", no %1 within %2 ms").arg(answerFunction).arg(m_answerTimeout));
        emit unanswered(answerFunction);
    }
    scheduleNextExpiry();
}

PendingRequests::Queues::iterator PendingRequests::oldest()
{
    // takeFirst erases queues that become empty, so every queue seen here has a head.
    return std::min_element(m_waiting.begin(), m_waiting.end(), [](const auto &left, const auto &right) {
        return left.head().sequence < right.head().sequence;
    });
}

QString PendingRequests::takeFirst(Queues::iterator queue)
{
    const QString answerFunction = queue.key();
    queue->dequeue();
    if (queue->isEmpty()) {
        m_waiting.erase(queue);
    }
    return answerFunction;
}

void PendingRequests::scheduleNextExpiry()
{
    const auto queue = oldest();
    if (queue == m_waiting.end()) {
        m_expiryTimer.stop();
        return;
    }
    const qint64 remaining = queue->head().deadline.remainingTime();
    // An overdue deadline gives a negative remaining time, which is clamped to 0 so the timer
    // fires at once; the upper clamp keeps the value within int.
    m_expiryTimer.start(static_cast<int>(std::clamp<qint64>(remaining, 0, std::numeric_limits<int>::max())));
}
