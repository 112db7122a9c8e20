#pragma once

#include "BridgeSecret.h"
#include "ClassLogger.h"
#include "Communicator.h"
#include "ConfigurationHolder.h"
#include "ErrorCodeContainer.h"
#include "ErrorCodeTranslator.h"
#include "LcSignalProxySolid.h"
#include "ProgramProfile.h"

#include <QObject>
#include <QString>
#include <QTimer>

class BuiltinPhotoSaver;
class FaceMasker;
class LogFileManager;
class MaskReview;
class QNetworkAccessManager;
class QWebChannel;
class QWebSocketServer;
class ReviewEntryPoint;
class WebChannelEntryPoint;
class WebSocketClientWrapper;
class WebSocketServiceManager;

// The controller: opens the bridge to the page on the first pass of the event loop,
// routes every request of the page to its handler and every result back to the page, and
// carries out the quit protocol.
class HoarLogic : public QObject {
    Q_OBJECT
public:
    explicit HoarLogic(const ProgramProfile &profile, QObject *parent = nullptr);
    ~HoarLogic() override;

    void setLogFileManager(LogFileManager *manager);
    void reportApplicationState(Qt::ApplicationState state);
    void setClipboardText(const QString &text);
    // What the page must bring to connect to the bridge.
    const BridgeSecret &bridgeSecret() const { return m_bridgeSecret; }
    // Quit requests stamped at or before this moment are ignored.
    qint64 startTimeStamp() const { return m_startTimeStamp; }

Q_SIGNALS:
    void webSocketServerReady();
    void shouldReportErrorCode(ErrorCodeContainer::ErrorCode errorCode, QString errorMessage, QString errorDetails,
                               QString severityLevel);

private Q_SLOTS:
    void notifyHeardHumanVoice();
    void notifyListeningFinished();
    void quit(qint64 timeStamp);

public Q_SLOTS:
    void calculateMd5(const QString &fileName);
    void saveMaskedImage(const QString &fileUrl);
    void savePhotoQrc();

private:
    void startWebSocketServer();
    void startServiceManager();
    void publishEntryPoint();
    void connectRequestRoutes();
    void connectResultRoutes();

    ClassLogger m_logger{"HoarLogic"};
    const ProgramProfile m_profile;
    // Removed from the runtime folder when the controller goes, at the end of the run.
    BridgeSecret m_bridgeSecret;
    LcSignalProxySolid m_signalProxy;
    LogFileManager *m_logFileManager = nullptr;
    com::orvanta::vantix::ConfigurationHolder m_configuration;
    ErrorCodeTranslator m_errorCodeTranslator;
    QNetworkAccessManager *m_network;
    FaceMasker *m_faceMasker = nullptr;
    MaskReview *m_maskReview = nullptr;
    BuiltinPhotoSaver *m_photoSaver;
    qint64 m_startTimeStamp;
    QTimer m_quitTimer;
    WebChannelEntryPoint *m_entryPoint = nullptr;
    ReviewEntryPoint *m_reviewEntryPoint = nullptr;
    QWebChannel *m_channel = nullptr;
    WebSocketClientWrapper *m_clientWrapper = nullptr;
    QWebSocketServer *m_server = nullptr;
    QTimer m_serverStartTimer;
    bool m_webSocketDebug = false;
    bool m_voicePending = true;
    Communicator m_communicator;
    QTimer m_serviceStartTimer;
    WebSocketServiceManager *m_serviceManager = nullptr;
};
