/*
 * Loads a QML client from the test resources into a private engine and drives it through its
 * properties and invokable methods. The constructor passes the URL with its token, and events from
 * the QML object's event signal go to record, which stores and re-emits them. If the component
 * fails to load, m_client stays null. waitUntilReady then returns false, and the other methods
 * expect the load to have succeeded.
 */
#include "PageClient.h"

#include "BridgeAccess.h"
#include "Wait.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QWebChannel>

PageClient::PageClient(const QUrl &url, QObject *parent)
    : QObject(parent)
    , m_engine(std::make_unique<QQmlEngine>())
{
    // Registers the test_support resource collection so that the qrc: URL below resolves.
    Q_INIT_RESOURCE(test_support);
    // qwebchannel.js is a resource of the Qt WebChannel library: make sure it is loaded.
    Q_UNUSED(QWebChannel::staticMetaObject.className());
    QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/test-support/PageClient.qml")));
    if (!component.isReady()) {
        qWarning().noquote() << component.errorString();
        return;
    }
    m_client = component.createWithInitialProperties({{QStringLiteral("url"), BridgeAccess::withToken(url)}});
    m_client->setParent(this);
    // The string-based SIGNAL/SLOT form is used because the signal belongs to the QML-created
    // object, which has no C++ member function to point at here. record turns the variant into a
    // list.
    connect(m_client, SIGNAL(event(QString, QVariant)), this, SLOT(record(QString, QVariant)));
}

PageClient::~PageClient()
{
    // The client is deleted here, before m_engine is destroyed, so the QML object never outlives
    // its engine.
    delete m_client;
}

bool PageClient::waitUntilReady(int timeoutMilliseconds)
{
    return m_client && waitUntil([this] { return m_client->property("ready").toBool(); }, timeoutMilliseconds);
}

QStringList PageClient::objectNames() const
{
    return m_client->property("objectNames").toStringList();
}

QStringList PageClient::methodNames() const
{
    return m_client->property("methodNames").toStringList();
}

QStringList PageClient::signalNames() const
{
    return m_client->property("signalNames").toStringList();
}

void PageClient::call(const QString &method, const QVariantList &arguments)
{
    QMetaObject::invokeMethod(m_client, "call", Q_ARG(QVariant, method), Q_ARG(QVariant, arguments));
}

QList<PageClient::Event> PageClient::events(const QString &name) const
{
    QList<Event> matching;
    for (const Event &event : m_events) {
        if (event.first == name) {
            matching.append(event);
        }
    }
    return matching;
}

bool PageClient::waitForEvent(const QString &name, int count, int timeoutMilliseconds)
{
    // events(name) is rebuilt on each poll. A count of 2 is met once a second event of that name
    // is recorded, even if the first came before the wait.
    return waitUntil([&] { return events(name).size() >= count; }, timeoutMilliseconds);
}

void PageClient::closeSocket()
{
    QObject *socket = m_client->property("socket").value<QObject *>();
    // Setting active to false on the QML socket closes the WebSocket from the client side.
    socket->setProperty("active", false);
}

void PageClient::record(const QString &name, const QVariant &arguments)
{
    const QVariantList list = arguments.toList();
    m_events.append({name, list});
    Q_EMIT eventReceived(name, list);
}
