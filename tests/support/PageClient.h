#pragma once

#include <QObject>
#include <QPair>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <memory>

class QQmlEngine;

// Drives a program the way its page does: through "core" on a web channel opened with Qt's
// own qwebchannel.js over a WebSocket. Records every signal of core as an event. The bridge's
// secret is read as any tool of the user reads it (BridgeAccess), unless the URL brings one.
class PageClient : public QObject {
    Q_OBJECT
public:
    using Event = QPair<QString, QVariantList>;

    explicit PageClient(const QUrl &url, QObject *parent = nullptr);
    ~PageClient() override;

    bool waitUntilReady(int timeoutMilliseconds = 10000);
    // The names of the objects the program publishes.
    QStringList objectNames() const;
    QStringList methodNames() const;
    QStringList signalNames() const;

    // method is a method of core, or "<object>.<method>" of another published object, whose
    // events are named "<object>.<signal>" in turn.
    void call(const QString &method, const QVariantList &arguments = {});
    QList<Event> events() const { return m_events; }
    QList<Event> events(const QString &name) const;
    // Waits for the count-th event of that name (counting from 1) and returns its arguments.
    bool waitForEvent(const QString &name, int count = 1, int timeoutMilliseconds = 10000);
    void closeSocket();

Q_SIGNALS:
    void eventReceived(const QString &name, const QVariantList &arguments);

private Q_SLOTS:
    void record(const QString &name, const QVariant &arguments);

private:
    std::unique_ptr<QQmlEngine> m_engine;
    QObject *m_client = nullptr;
    QList<Event> m_events;
};
