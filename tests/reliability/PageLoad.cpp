/*
 * Drives several PageClient connections on one bridge. Each round raises the shared end call
 * number, and every page sends calls up to it, with at most window answered calls outstanding.
 * Answer events come back through hear, which records every tag, matches the page's own calls by
 * the tag sendCall stored, measures latency and refills the window. run polls isRoundDone, which
 * needs every page drained and each page's running heard count at the round's target.
 */
#include "PageLoad.h"

#include "AnsweringAssessStockServer.h"
#include "PageClient.h"
#include "Wait.h"

#include <algorithm>

namespace {

// Gives "page:call", for example "2:17" for page 2's call 17.
QString textTag(int page, int call)
{
    return QStringLiteral("%1:%2").arg(page).arg(call);
}

} // namespace

PageLoad::PageLoad(const QUrl &bridge, const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_state(static_cast<size_t>(settings.pages))
    , m_heard(settings.pages)
    , m_heardCount(settings.pages, 0)
{
    // Started once, so every sentAt stamp and every latency is in microseconds on the same clock.
    m_clock.start();
    for (int page = 0; page < settings.pages; ++page) {
        m_pages.push_back(std::make_unique<PageClient>(bridge));
        // The page index is captured by value, so each page's events reach hear with its own slot.
        connect(m_pages.back().get(), &PageClient::eventReceived, this,
                [this, page](const QString &event, const QVariantList &arguments) { hear(page, event, arguments); });
    }
}

PageLoad::~PageLoad() = default;

bool PageLoad::connectPages(int timeoutMilliseconds)
{
    return waitUntil(
        [this] {
            // Each check uses a zero timeout; waitUntil keeps polling the whole set until every
            // page is ready or the timeout passes.
            return std::all_of(m_pages.begin(), m_pages.end(),
                               [](const auto &page) { return page->waitUntilReady(0); });
        },
        timeoutMilliseconds);
}

bool PageLoad::run(int calls, int timeoutMilliseconds)
{
    // This must come before m_roundEnd moves, because the new round's calls run from the old end
    // to the old end plus calls minus one. With 8 pages, assessments on and a first round of 8
    // calls, calls 0 to 7 include two writeClipboard calls. That adds 8 × 6 = 48, since each page
    // hears every page's answers.
    m_roundAnswers += m_settings.pages * answeredCalls(m_roundEnd, m_roundEnd + calls - 1);
    m_roundEnd += calls;
    for (int page = 0; page < m_settings.pages; ++page) {
        sendNext(page);
    }
    return waitUntil([this] { return isRoundDone(); }, timeoutMilliseconds);
}

bool PageLoad::waitUntilEveryPageHeard(int count, int timeoutMilliseconds)
{
    return waitUntil(
        [this, count] {
            return std::all_of(m_heard.begin(), m_heard.end(),
                               [count](const QStringList &heard) { return heard.size() >= count; });
        },
        timeoutMilliseconds);
}

void PageLoad::forgetHeard()
{
    for (QStringList &heard : m_heard) {
        // Only the tag lists are emptied; m_heardCount keeps its totals, so isRoundDone still
        // counts earlier rounds.
        heard.clear();
    }
}

int PageLoad::answeredCalls(int first, int last) const
{
    int count = 0;
    for (int call = first; call <= last; ++call) {
        // writeClipboard calls are left out because sendCall records no tag for them and waits for
        // no answer.
        count += kindOf(call) != Clipboard ? 1 : 0;
    }
    return count;
}

void PageLoad::sendNext(int page)
{
    PageState &state = m_state[static_cast<size_t>(page)];
    // Clipboard calls never raise inFlight, so they take no window slot and the loop goes on past
    // them.
    while (state.inFlight < m_settings.window && state.nextCall < m_roundEnd) {
        sendCall(page, state.nextCall++);
    }
}

void PageLoad::sendCall(int page, int call)
{
    PageClient &client = *m_pages[static_cast<size_t>(page)];
    const CallKind kind = kindOf(call);
    switch (kind) {
    case SellOutPrice:
        client.call(QStringLiteral("calculateSellOutPrice"), {textTag(page, call)});
        break;
    case FixEffect:
        client.call(QStringLiteral("calculateFixEffect"), {page, 3.1, call, 2.9, 3.2, 10000});
        break;
    case Assessment:
        client.call(QStringLiteral("assessOneStock"), {textTag(page, call), 100000, 1000});
        break;
    case Clipboard:
        client.call(QStringLiteral("writeClipboard"), {textTag(page, call)});
        return;
    }
    // Indexed by kind, which is 0 to 2 here because Clipboard has already returned. The tag, such
    // as "fix 2 17", must equal what eventTag makes of the answer, or hear never finds it.
    static const char *const answerKinds[] = {"sell", "fix", "assess"};
    const QString tag = QStringLiteral("%1 %2 %3").arg(QLatin1String(answerKinds[kind])).arg(page).arg(call);
    PageState &state = m_state[static_cast<size_t>(page)];
    // Stamped in microseconds; the entry stays until the matching answer erases it.
    state.sentAt.insert(tag, m_clock.nsecsElapsed() / 1000);
    ++state.inFlight;
}

void PageLoad::hear(int page, const QString &event, const QVariantList &arguments)
{
    const QString tag = AnsweringAssessStockServer::eventTag(event, arguments);
    if (tag.isEmpty()) {
        // Events that eventTag gives no tag for are not answers and are not counted.
        return;
    }
    // Answers to every page's calls reach every page, so all of them are recorded here, even those
    // this page did not send.
    m_heard[page].append(tag);
    ++m_heardCount[page];
    PageState &state = m_state[static_cast<size_t>(page)];
    const auto sent = state.sentAt.find(tag);
    // Another page's call, or a tag already answered and erased, frees no slot here.
    if (sent == state.sentAt.end()) {
        return;
    }
    m_latencies.append(m_clock.nsecsElapsed() / 1000 - sent.value());
    state.sentAt.erase(sent);
    --state.inFlight;
    // The freed slot lets this page's next call of the round go out.
    sendNext(page);
}

bool PageLoad::isRoundDone() const
{
    const bool everyCallAnswered = std::all_of(m_state.begin(), m_state.end(), [this](const PageState &state) {
        return state.nextCall == m_roundEnd && state.inFlight == 0;
    });
    // m_roundAnswers and m_heardCount both count from the start, so each page must have heard
    // every answer of this round and all earlier ones.
    return everyCallAnswered &&
           std::all_of(m_heardCount.begin(), m_heardCount.end(), [this](int heard) { return heard >= m_roundAnswers; });
}

PageLoad::CallKind PageLoad::kindOf(int call) const
{
    if (m_settings.assessments) {
        // Call numbers map straight onto the enum order: 0 sell-out price, 1 fix effect, 2
        // assessment, 3 clipboard, then the cycle repeats.
        return static_cast<CallKind>(call % 4);
    }
    static const CallKind withoutAssessments[] = {SellOutPrice, FixEffect, Clipboard};
    // Assessment is skipped here; call 5 gives 5 % 3 = 2, a writeClipboard.
    return withoutAssessments[call % 3];
}
