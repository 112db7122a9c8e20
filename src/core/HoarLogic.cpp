/*
 * Central controller of the running program. It reads the settings and builds the face-masking
 * objects when the feature flag is set. On the first pass of the event loop it starts a local
 * service manager and the WebSocket server that carries the page's QWebChannel. Once the server
 * listens, it publishes the entry points, connects page requests to handlers here or in the
 * Communicator, and routes results back to page events. Quillet builds route stock assessment to
 * masking and add a review channel.
 */
#include "HoarLogic.h"

#include "BuiltinPhotoSaver.h"
#include "BundledServices.h"
#include "FaceMasker.h"
#include "MaskReview.h"
#include "ReviewEntryPoint.h"
#include "WebChannelEntryPoint.h"
#include "WebSocketClientWrapper.h"
#include "WebSocketServiceManager.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QWebChannel>
#include <QWebSocketServer>

namespace {
// Ports handed, in this order, to the service manager's listen call.
const quint16 servicePorts[] = {15454, 11375};
}

HoarLogic::HoarLogic(const ProgramProfile &profile, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_bridgeSecret(profile.applicationName)
    , m_configuration(profile.features)
    , m_errorCodeTranslator(profile.features)
    , m_network(new QNetworkAccessManager(this))
    , m_photoSaver(new BuiltinPhotoSaver(this))
    , m_startTimeStamp(QDateTime::currentMSecsSinceEpoch())
    , m_communicator(profile.features)
{
    // None of the timers repeats. The quit timer leaves 500 ms between closing the server and
    // quitting the application.
    m_quitTimer.setSingleShot(true);
    m_serverStartTimer.setSingleShot(true);
    m_serviceStartTimer.setSingleShot(true);
    m_quitTimer.setInterval(500);
    connect(&m_quitTimer, &QTimer::timeout, QCoreApplication::instance(), &QCoreApplication::quit);
    // The start timers keep the default zero interval, so both servers start on the first
    // event-loop pass after construction. This gives the caller a chance to connect to
    // webSocketServerReady first.
    connect(&m_serviceStartTimer, &QTimer::timeout, this, &HoarLogic::startServiceManager);
    connect(&m_serverStartTimer, &QTimer::timeout, this, &HoarLogic::startWebSocketServer);

    // Read once: it switches debug output in the face masker and also widens the server's bind
    // address.
    m_webSocketDebug = m_configuration.webSocketDebug();
    // Without the flag the masker and review objects are not created, and calculateMd5 and
    // saveMaskedImage check m_faceMasker before use.
    if (profile.features.testFlag(ProgramFeature::FaceMasking)) {
        m_faceMasker = new FaceMasker(m_network, m_configuration.serverFaceDetectUrl(), this);
        m_faceMasker->setWebSocketDebug(m_webSocketDebug);
        // The bundled service is null outside the installed layout, and requests then go straight
        // to the configured URL.
        m_faceMasker->setOnDemandService(BundledServices::faceDetection(m_configuration.serverFaceDetectUrl(), this));
        m_maskReview = new MaskReview(m_faceMasker, this);
    }
    m_communicator.setOnDemandService(BundledServices::assessStock(m_configuration.assessStockServerIp(), this));

    m_serviceStartTimer.start();
    m_serverStartTimer.start();
}

HoarLogic::~HoarLogic() = default;

void HoarLogic::setLogFileManager(LogFileManager *manager)
{
    m_logFileManager = manager;
}

// Before the server has started there is no entry point, and the state change is dropped.
void HoarLogic::reportApplicationState(Qt::ApplicationState state)
{
    if (m_entryPoint) {
        Q_EMIT m_entryPoint->applicationStateChangedEvent(state);
    }
}

void HoarLogic::setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

// A heard voice clears the pending flag that notifyListeningFinished sets.
void HoarLogic::notifyHeardHumanVoice()
{
    m_voicePending = false;
}

void HoarLogic::notifyListeningFinished()
{
    m_voicePending = true;
}

// Example: a controller built at 1,000 ms since the epoch ignores a request stamped 900 or 1,000.
// It acts on one stamped 1,500, closing the server and quitting 500 ms later.
void HoarLogic::quit(qint64 timeStamp)
{
    // A request stamped at or before this controller was built comes from an earlier run.
    if (m_startTimeStamp < timeStamp) {
        // m_server exists here because the quit route is connected only after the server is
        // created.
        m_server->close();
        m_quitTimer.start();
    }
}

void HoarLogic::calculateMd5(const QString &fileName)
{
    if (m_faceMasker) {
        m_faceMasker->calculateMd5(fileName);
    }
}

void HoarLogic::saveMaskedImage(const QString &fileUrl)
{
    if (m_faceMasker) {
        m_faceMasker->saveMaskedImage(fileUrl);
    }
}

void HoarLogic::savePhotoQrc()
{
    // Saves the profile's own bundled photo resource, so each program saves its own picture.
    m_photoSaver->savePhoto(m_profile.photoResourceUrl);
}

void HoarLogic::startServiceManager()
{
    // Forwards the manager's heard-voice signal so the pending-voice flag is cleared.
    m_serviceManager = new WebSocketServiceManager(this);
    connect(m_serviceManager, &WebSocketServiceManager::heardHumanVoice, this, &HoarLogic::notifyHeardHumanVoice);
    m_serviceManager->listen(QList<quint16>(std::begin(servicePorts), std::end(servicePorts)));
}

void HoarLogic::startWebSocketServer()
{
    m_server = new QWebSocketServer(QStringLiteral("Ombrel WebSocket Server"), QWebSocketServer::NonSecureMode, this);
    // Debug mode accepts connections on every IPv4 interface; otherwise only the local host can
    // reach the bridge.
    const QHostAddress address =
        m_webSocketDebug ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost);
    if (!m_server->listen(address, m_profile.bridgePort)) {
        // qFatal ends the process, so a bridge port that cannot be bound stops the program instead
        // of leaving the page without a server.
        qFatal("Failed to open web socket server.");
    }
    // Failing to write the secret is only logged, and the server keeps running.
    if (!m_bridgeSecret.publish()) {
        m_logger.warn(OMBREL_SITE,
                      QStringLiteral(", cannot write the bridge's secret to ") + m_bridgeSecret.filePath());
    }
    Q_EMIT m_signalProxy.webSocketServerReady();
    // Loads the page synchronously; its socket is accepted on a later pass of the event
    // loop, when the channel below is in place.
    Q_EMIT webSocketServerReady();
    publishEntryPoint();
    connectRequestRoutes();
    connectResultRoutes();
    m_entryPoint->setHoarLogic(this);
}

void HoarLogic::publishEntryPoint()
{
    // The wrapper is given the server and the bridge secret. Each client it reports is attached to
    // the channel through connectTo.
    m_clientWrapper = new WebSocketClientWrapper(m_server, m_bridgeSecret, this);
    m_channel = new QWebChannel(this);
    connect(m_clientWrapper, &WebSocketClientWrapper::clientConnected, m_channel, &QWebChannel::connectTo);
    m_entryPoint = new WebChannelEntryPoint(m_profile.features, this);
    // The page finds the entry point under the name core. The review object is registered as
    // review only in Quillet builds.
    m_channel->registerObject(QStringLiteral("core"), m_entryPoint);
#ifdef OMBREL_QUILLET
    m_reviewEntryPoint = new ReviewEntryPoint(this);
    m_channel->registerObject(QStringLiteral("review"), m_reviewEntryPoint);
#endif
}

void HoarLogic::connectRequestRoutes()
{
    WebChannelEntryPoint *entry = m_entryPoint;
    Communicator *communicator = &m_communicator;
#ifdef OMBREL_QUILLET
    // In Quillet builds the assess request saves a masked image rather than going to the
    // Communicator.
    connect(entry, &WebChannelEntryPoint::shouldAssessOneStock, this, &HoarLogic::saveMaskedImage);
    connect(entry, &WebChannelEntryPoint::shouldWirteClipboard, this, &HoarLogic::setClipboardText);
    connect(entry, &WebChannelEntryPoint::shouldCalculateSellOutPrice, communicator,
            &Communicator::calculateSellOutPrice);
    connect(entry, &WebChannelEntryPoint::shouldCalculateMd5, this, &HoarLogic::calculateMd5);
    connect(entry, &WebChannelEntryPoint::shouldCalculateFixEffect, communicator, &Communicator::calculateFixEffect);
    connect(m_reviewEntryPoint, &ReviewEntryPoint::shouldApply, m_maskReview, &MaskReview::apply);
#else
    connect(entry, &WebChannelEntryPoint::shouldAssessOneStock, communicator, &Communicator::assessOneStock);
    connect(entry, &WebChannelEntryPoint::shouldWirteClipboard, this, &HoarLogic::setClipboardText);
    connect(entry, &WebChannelEntryPoint::shouldCalculateSellOutPrice, communicator,
            &Communicator::calculateSellOutPrice);
    connect(entry, &WebChannelEntryPoint::shouldCalculateFixEffect, communicator, &Communicator::calculateFixEffect);
    // Only non-Quillet builds expose random stock codes.
    connect(entry, &WebChannelEntryPoint::shouldGenerateRandomStockCode, communicator,
            &Communicator::generateRandomStockCode);
#endif
    connect(entry, &WebChannelEntryPoint::shouldSavePhoto, this, &HoarLogic::savePhotoQrc);
    connect(entry, &WebChannelEntryPoint::shouldQuit, this, &HoarLogic::quit);
}

void HoarLogic::connectResultRoutes()
{
    WebChannelEntryPoint *entry = m_entryPoint;
    const Communicator *communicator = &m_communicator;
    connect(communicator, &Communicator::shouldReportStockAssessResponse, entry,
            &WebChannelEntryPoint::assessOneStockResponseEvent);
    connect(communicator, &Communicator::webSocketDisconnected, entry,
            &WebChannelEntryPoint::webSocketDisconnectedEvent);
    connect(communicator, &Communicator::shouldReportCalculateSellOutPriceResponse, entry,
            &WebChannelEntryPoint::calculateSellOutPriceResponseEvent);
    connect(communicator, &Communicator::shouldReportCalculateFixEffectResponse, entry,
            &WebChannelEntryPoint::calculateFixEffectResponseEvent);
    connect(communicator, &Communicator::shouldReportRandomStockCodeResponse, entry,
            &WebChannelEntryPoint::randomStockCodeResponseEvent);
    // Example: 4294967301 reaches the page as 5, and 4294967295 as -1.
    connect(communicator, &Communicator::shouldReportErrorCode, entry,
            [entry](qint64 errorCode, const QString &message) {
                // The page receives the code's low 32 bits.
                Q_EMIT entry->errorOccurredEvent(static_cast<int>(static_cast<quint32>(errorCode)), message);
            });
#ifdef OMBREL_QUILLET
    // Masked-picture results go to the page's md5 event, and masker and review errors leave
    // through this controller's own error signal.
    connect(m_faceMasker, &FaceMasker::maskedPictureReady, entry, &WebChannelEntryPoint::md5ResultEvent);
    connect(m_faceMasker, &FaceMasker::shouldReportErrorCode, this, &HoarLogic::shouldReportErrorCode);
    connect(m_maskReview, &MaskReview::maskingReady, m_reviewEntryPoint, &ReviewEntryPoint::maskingEvent);
    connect(m_maskReview, &MaskReview::shouldReportErrorCode, this, &HoarLogic::shouldReportErrorCode);
#endif
}
