/*
 * Keeps requests in the order they came; proceedAll and failAll take the whole list first, then
 * call back in that order only those whose context still exists.
 */
#include "WaitingRequests.h"

#include <utility>

void WaitingRequests::add(QObject *context, Proceed proceed, Fail fail)
{
    m_waiting.append({context, std::move(proceed), std::move(fail)});
}

void WaitingRequests::proceedAll()
{
    for (const Waiting &waiting : takeAll()) {
        if (waiting.context) {
            waiting.proceed();
        }
    }
}

void WaitingRequests::failAll(const QString &reason)
{
    for (const Waiting &waiting : takeAll()) {
        if (waiting.context) {
            waiting.fail(reason);
        }
    }
}

QList<WaitingRequests::Waiting> WaitingRequests::takeAll()
{
    return std::exchange(m_waiting, {});
}
