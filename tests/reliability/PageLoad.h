#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <memory>
#include <utility>
#include <vector>

class PageClient;

// Several pages on one program's bridge, each making rounds of core calls with a bounded
// number of them in flight. The calls cycle through calculateSellOutPrice,
// calculateFixEffect, assessOneStock (Brantle only) and writeClipboard, each tagged with
// its page and call number the way AnsweringAssessStockServer echoes them back. Every page
// records the tag of every answer event it hears, in order.
class PageLoad : public QObject {
    Q_OBJECT
public:
    struct Settings {
        int pages = 8;
        // Calls a page has sent and not yet heard the answer of.
        int window = 16;
        // Quillet's core has no assessOneStock with prices.
        bool assessments = true;
    };

    PageLoad(const QUrl &bridge, const Settings &settings, QObject *parent = nullptr);
    ~PageLoad() override;

    bool connectPages(int timeoutMilliseconds);
    // One round: every page makes calls more calls, and the round ends when each page has
    // heard the answers to every page's calls, since answers reach the pages one connection
    // at a time; false when that took longer than the timeout.
    bool run(int calls, int timeoutMilliseconds);
    // Waits until every page has heard count answers.
    bool waitUntilEveryPageHeard(int count, int timeoutMilliseconds);
    void forgetHeard();

    QStringList tagsHeardBy(int page) const { return m_heard.at(page); }
    // Answers a page expects for calls numbered from first to last, both included.
    int answeredCalls(int first, int last) const;
    // Time from sending each answered call to its page hearing the answer, for the calls
    // answered since the last time they were taken.
    QVector<qint64> takeLatenciesMicroseconds() { return std::exchange(m_latencies, {}); }

private:
    enum CallKind { SellOutPrice, FixEffect, Assessment, Clipboard };
    struct PageState {
        int nextCall = 0;
        int inFlight = 0;
        QHash<QString, qint64> sentAt;
    };

    void sendNext(int page);
    void sendCall(int page, int call);
    void hear(int page, const QString &event, const QVariantList &arguments);
    bool isRoundDone() const;
    CallKind kindOf(int call) const;

    Settings m_settings;
    std::vector<std::unique_ptr<PageClient>> m_pages;
    std::vector<PageState> m_state;
    QVector<QStringList> m_heard;
    // Answers each page has heard since the start, whatever forgetHeard cleared.
    QVector<int> m_heardCount;
    // Answers every page has to hear by the end of the current round.
    int m_roundAnswers = 0;
    QVector<qint64> m_latencies;
    QElapsedTimer m_clock;
    int m_roundEnd = 0;
};
