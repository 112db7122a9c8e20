#pragma once

#include "ClassLogger.h"
#include "PortProbe.h"
#include "WaitingRequests.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

class ServiceProcess;

// A local service that the program starts itself when a request needs it. Before a request
// goes to a service on this machine, whenAnswering() checks that something accepts
// connections on the service's port; when nothing does, it starts the bundled service, waits
// without blocking until the service answers and then lets the request go. A request for
// another machine goes at once, and nothing is started beside something that already answers.
//
// A service that cannot be started (not installed, exits before it answers, does not answer
// in time) fails the waiting requests with the reason. The service this object started is
// stopped when the object goes: SIGTERM, then SIGKILL when it is still there after a while.
class OnDemandService : public QObject {
    Q_OBJECT
public:
    using Proceed = WaitingRequests::Proceed;
    using Fail = WaitingRequests::Fail;

    static constexpr int defaultStartTimeout = 10000;
    static constexpr int defaultStopTimeout = 3000;
    static constexpr int pollInterval = 100;

    // host is the service's address as the settings give it; the port probed is on its
    // numericAddress().
    OnDemandService(const QString &executable, const QStringList &arguments, const QString &host, quint16 port,
                    QObject *parent = nullptr);
    ~OnDemandService() override;

    // 127.0.0.1, ::1 or localhost.
    static bool isThisMachine(const QString &host);
    // The address a service for host listens on: localhost is 127.0.0.1.
    static QString numericAddress(const QString &host);
    // The bundled service called name beside an installed program; empty when the program
    // does not sit in the installed layout (as in the build tree), where nothing is started.
    static QString bundledExecutable(const QString &name);
    // The bundled service called name, started with arguments when nothing answers on host's
    // port; null where bundledExecutable finds none.
    static OnDemandService *bundled(const QString &name, const QStringList &arguments, const QString &host,
                                    quint16 port, QObject *parent);

    void setStartTimeout(int milliseconds) { m_startTimeout = milliseconds; }
    void setStopTimeout(int milliseconds) { m_stopTimeout = milliseconds; }
    // Off: the service's output is dropped instead of going where the program's goes.
    void setOutputForwarded(bool forwarded) { m_outputForwarded = forwarded; }

    // Calls proceed once the service answers, or fail when it cannot be started; neither is
    // called when context is gone by then. Returns at once.
    void whenAnswering(QObject *context, Proceed proceed, Fail fail);

private:
    void handleProbe(bool listening);
    void keepPolling();
    void start();
    void handleExit(int exitCode, QProcess::ExitStatus status);
    void handleStartFailure(QProcess::ProcessError error);
    void giveUp(const QString &reason);
    // Stops a service that did not answer in time, without waiting for it.
    void abandon();
    // Stops the service for good, waiting for it: only when this object goes.
    void stop();

    ClassLogger m_logger{"OnDemandService"};
    QString m_executable;
    QStringList m_arguments;
    QString m_host;
    PortProbe m_probe;
    WaitingRequests m_waiting;
    // The service this object started; null while none of its own runs.
    ServiceProcess *m_process = nullptr;
    QElapsedTimer m_sinceStart;
    QTimer m_pollTimer;
    int m_startTimeout = defaultStartTimeout;
    int m_stopTimeout = defaultStopTimeout;
    bool m_outputForwarded = true;
};
