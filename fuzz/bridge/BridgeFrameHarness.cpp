#include "BridgeFrameHarness.h"

#include "ProbeTransport.h"
#include "WebSocketTransport.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebSocket>

namespace {

// The web-channel message with which a page asks for the published objects.
const QJsonObject initMessage{{QStringLiteral("type"), 3}, {QStringLiteral("id"), QStringLiteral("probe")}};

void deliverFrames(WebSocketTransport *transport, const QByteArray &input)
{
    // Text frames reach the transport through this slot; QWebSocket has already decoded them.
    for (const QByteArray &line : input.split('\n')) {
        QMetaObject::invokeMethod(transport, "textMessageReceived", Qt::DirectConnection,
                                  Q_ARG(QString, QString::fromUtf8(line)));
    }
}

void runDeferredDeletions()
{
    // Twice: the transport's deletion schedules its socket's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool answersWithCore(const ProbeTransport &probe)
{
    for (const QJsonObject &message : probe.sent()) {
        if (message.value(QStringLiteral("id")) == QStringLiteral("probe")) {
            return message.value(QStringLiteral("data")).toObject().contains(QStringLiteral("core"));
        }
    }
    return false;
}

} // namespace

QString BridgeFrameHarness::run(const QByteArray &input)
{
    QWebChannel channel;
    channel.registerObject(QStringLiteral("core"), &m_core);

    auto *socket = new QWebSocket();
    auto *transport = new WebSocketTransport(socket);
    channel.connectTo(transport);
    deliverFrames(transport, input);
    // The page goes away the way a closed socket makes it go.
    Q_EMIT socket->disconnected();
    runDeferredDeletions();

    ProbeTransport probe;
    channel.connectTo(&probe);
    probe.receive(initMessage);
    if (!answersWithCore(probe)) {
        return QStringLiteral("a page that connected afterwards did not find core");
    }
    return {};
}
