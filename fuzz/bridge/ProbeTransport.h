#pragma once

#include <QJsonObject>
#include <QList>
#include <QWebChannelAbstractTransport>

// A page that only listens: keeps every message the channel sends it, and can say one thing.
class ProbeTransport : public QWebChannelAbstractTransport {
    Q_OBJECT
public:
    using QWebChannelAbstractTransport::QWebChannelAbstractTransport;

    void sendMessage(const QJsonObject &message) override;
    void receive(const QJsonObject &message);

    QList<QJsonObject> sent() const { return m_sent; }

private:
    QList<QJsonObject> m_sent;
};
