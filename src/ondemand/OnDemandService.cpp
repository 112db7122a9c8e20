/*
 * Starts a local service when a request needs it and holds requests until something accepts
 * connections on its port. whenAnswering queues a request and starts one probe for the whole
 * queue. handleProbe then lets the queue go, starts the service, or polls again while the started
 * process stays silent, until the start timeout makes abandon stop it. An exit or failed start
 * before the port answers fails the queue through giveUp, and m_process tells each step whether a
 * process of this object's own runs.
 */
#include "OnDemandService.h"

#include "ServiceProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>

#include <utility>

OnDemandService::OnDemandService(const QString &executable, const QStringList &arguments, const QString &host,
                                 quint16 port, QObject *parent)
    : QObject(parent)
    , m_executable(executable)
    , m_arguments(arguments)
    , m_host(host)
    , m_probe(numericAddress(host), port)
{
    // Single-shot: keepPolling rearms it after each silent probe, so a new probe only follows the
    // answer to the last one.
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, &m_probe, &PortProbe::probe);
    connect(&m_probe, &PortProbe::answered, this, &OnDemandService::handleProbe);
}

OnDemandService::~OnDemandService()
{
    stop();
}

bool OnDemandService::isThisMachine(const QString &host)
{
    // localhost is compared as text, since QHostAddress parses numeric addresses only; a host name
    // counts as another machine.
    return host == QLatin1String("localhost") || QHostAddress(host) == QHostAddress(QHostAddress::LocalHost) ||
           QHostAddress(host) == QHostAddress(QHostAddress::LocalHostIPv6);
}

QString OnDemandService::numericAddress(const QString &host)
{
    return host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host;
}

QString OnDemandService::bundledExecutable(const QString &name)
{
    const QDir services(QCoreApplication::applicationDirPath() + QStringLiteral("/" OMBREL_SERVICES_FROM_PROGRAMS));
    return services.exists() ? services.absoluteFilePath(name) : QString();
}

OnDemandService *OnDemandService::bundled(const QString &name, const QStringList &arguments, const QString &host,
                                          quint16 port, QObject *parent)
{
    const QString executable = bundledExecutable(name);
    if (executable.isEmpty()) {
        return nullptr;
    }
    return new OnDemandService(executable, arguments, host, port, parent);
}

void OnDemandService::whenAnswering(QObject *context, Proceed proceed, Fail fail)
{
    // Another machine is never probed and nothing is started for it: proceed runs before
    // whenAnswering returns.
    if (!isThisMachine(m_host)) {
        proceed();
        return;
    }
    // While others wait, a probe or a start is already under way and answers for this one too.
    const bool underWay = !m_waiting.isEmpty();
    m_waiting.add(context, std::move(proceed), std::move(fail));
    if (!underWay) {
        m_probe.probe();
    }
}

void OnDemandService::handleProbe(bool listening)
{
    // An answer with nobody waiting is ignored, as when giveUp emptied the queue while a probe was
    // under way.
    if (m_waiting.isEmpty()) {
        return;
    }
    if (listening) {
        m_waiting.proceedAll();
        return;
    }
    // Our own process runs but does not listen yet, so a second one is not started.
    if (m_process) {
        keepPolling();
        return;
    }
    start();
}

void OnDemandService::keepPolling()
{
    // Counted from start(): with the defaults, 10000 ms of polls at least 100 ms apart, each
    // waiting for its probe's answer.
    if (m_sinceStart.hasExpired(m_startTimeout)) {
        // Abandoned first: it disconnects the process, so its later exit never reaches handleExit,
        // and clears m_process, so the next request starts a fresh one.
        abandon();
        giveUp(QStringLiteral("%1 did not answer within %2 ms").arg(m_executable).arg(m_startTimeout));
        return;
    }
    m_pollTimer.start(pollInterval);
}

void OnDemandService::start()
{
    if (m_executable.isEmpty() || !QFileInfo(m_executable).isExecutable()) {
        giveUp(QStringLiteral("the service is not installed: ") + m_executable);
        return;
    }
    m_logger.info(OMBREL_SITE,
                  QStringLiteral(", starting ") + m_executable + QLatin1Char(' ') + m_arguments.join(QLatin1Char(' ')));
    m_process = new ServiceProcess(this);
    // The service's own lines go where the program's go, and nothing piles up unread.
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    if (!m_outputForwarded) {
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->setStandardErrorFile(QProcess::nullDevice());
    }
    connect(m_process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &OnDemandService::handleExit);
    connect(m_process, &QProcess::errorOccurred, this, &OnDemandService::handleStartFailure);
    m_process->start(m_executable, m_arguments);
    m_sinceStart.start();
    m_pollTimer.start(pollInterval);
}

void OnDemandService::handleExit(int exitCode, QProcess::ExitStatus status)
{
    m_process->deleteLater();
    m_process = nullptr;
    const QString reason = status == QProcess::CrashExit
                               ? QStringLiteral("%1 crashed").arg(m_executable)
                               : QStringLiteral("%1 exited with code %2").arg(m_executable).arg(exitCode);
    // Nobody waits, so only a warning is logged; with m_process null, the next request that finds
    // the port silent starts the service anew.
    if (m_waiting.isEmpty()) {
        m_logger.warn(OMBREL_SITE, QStringLiteral(", ") + reason);
        return;
    }
    giveUp(reason + QStringLiteral(" before it answered"));
}

void OnDemandService::handleStartFailure(QProcess::ProcessError error)
{
    // Any other error is followed by finished().
    if (error != QProcess::FailedToStart) {
        return;
    }
    const QString reason = m_process->errorString();
    m_process->deleteLater();
    m_process = nullptr;
    giveUp(QStringLiteral("%1 could not be started: %2").arg(m_executable, reason));
}

void OnDemandService::giveUp(const QString &reason)
{
    m_pollTimer.stop();
    m_logger.error(OMBREL_SITE, QStringLiteral(", ") + reason);
    // failAll empties the queue before its callbacks, so a fail handler that asks again through
    // whenAnswering starts a fresh probe.
    m_waiting.failAll(reason);
}

void OnDemandService::abandon()
{
    ServiceProcess *process = std::exchange(m_process, nullptr);
    process->disconnect(this);
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process, &QObject::deleteLater);
    // The process is the timer's context: when it exits and is deleted first, kill never runs;
    // otherwise SIGKILL follows SIGTERM after m_stopTimeout.
    QTimer::singleShot(m_stopTimeout, process, &QProcess::kill);
    process->terminate();
}

void OnDemandService::stop()
{
    if (!m_process) {
        return;
    }
    m_logger.info(OMBREL_SITE, QStringLiteral(", stopping ") + m_executable);
    // Disconnected first: waitForFinished can emit finished, and handleExit would then clear
    // m_process while this method still uses it.
    m_process->disconnect(this);
    m_process->terminate();
    // Blocks for at most twice m_stopTimeout, 6000 ms with the defaults: once after SIGTERM, once
    // more after SIGKILL.
    if (!m_process->waitForFinished(m_stopTimeout)) {
        m_process->kill();
        m_process->waitForFinished(m_stopTimeout);
    }
}
