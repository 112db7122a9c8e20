/*
 * Builds the program's settings objects and fills them from YAML files while the holder is being
 * constructed. Each settings object is created as a Qt child. Then one loader per file asks the
 * shared SettingsFileContentLoader for the parsed document and passes every present key to the
 * matching setter through a callback. A conversion error stops reading that file but keeps what
 * was already stored. The camera settings and their file exist only when the FaceMasking flag is
 * passed; the log holder reads its own file, and the microphone settings have none.
 */
#include "ConfigurationHolder.h"

#include "CameraSubSystemConfiguration.h"
#include "LogSubSystemConfigurationHolder.h"
#include "LogicControlConfiguration.h"
#include "MicrophoneSubSystemConfiguration.h"
#include "RpcSubSystemConfiguration.h"
#include "SettingsFileContentLoader.h"

#include <yaml-cpp/yaml.h>

using com::calderix::tarnclient::CameraSubSystemConfiguration;
using Loader = SettingsFileContentLoader;

namespace com::orvanta::vantix {

namespace {

QString describe(const YAML::Exception &failure)
{
    return QString::fromStdString(failure.what());
}

} // namespace

ConfigurationHolder::ConfigurationHolder(ProgramFeatures features, QObject *parent)
    : QObject(parent)
    , m_loader(new SettingsFileContentLoader(this))
{
    // Every settings object is a Qt child of the holder, so Qt deletes them with it. All are
    // created before any loader runs because the loaders dereference them.
    m_logicControl = new LogicControlConfiguration(this);
    m_log = new LogSubSystemConfigurationHolder(this);
    if (features.testFlag(ProgramFeature::FaceMasking)) {
        m_camera = new CameraSubSystemConfiguration(this);
    }
    m_microphone = new MicrophoneSubSystemConfiguration(this);
    m_rpc = new RpcSubSystemConfiguration(this);

    loadSettingYamlLogicControl();
    loadSettingYamlRpc();
    // Without FaceMasking m_camera stays null, so camerasubsystem.yml is never opened and
    // faceDetectFrequency keeps its default of 24.
    if (m_camera) {
        loadSettingYamlCamera();
    }
}

QString ConfigurationHolder::assessStockServerIp() const
{
    return m_rpc->assessStockServerIp();
}

QString ConfigurationHolder::protocol() const
{
    return m_rpc->protocol();
}

bool ConfigurationHolder::webSocketDebug() const
{
    return m_logicControl->webSocketDebug();
}

QString ConfigurationHolder::serverFaceDetectUrl() const
{
    // Returns an empty string instead of dereferencing the null camera settings when face masking
    // is off.
    return m_camera ? m_camera->serverFaceDetectUrl() : QString();
}

void ConfigurationHolder::loadSettingYamlLogicControl()
{
    LogicControlConfiguration &config = *m_logicControl;
    try {
        const YAML::Node root = m_loader->loadDocument("logiccontrolsubsystem.yml");
        Loader::readTextKey(root, "aiEngineUrlWithMacro", [&](const QString &v) { config.setAiEngineUrlWithMacro(v); });
        // Required: an absent key fails like a value that does not convert.
        config.setWebSocketDebug(root["webSocketDebug"].as<bool>());
        // Reached only when webSocketDebug converted; otherwise controllerIp and every key after
        // it keep their defaults.
        Loader::readTextKey(root, "controllerIp", [&](const QString &v) { config.setControllerIp(v); });
        // If subSystemProcessLocation exists without a scalar camera entry, readStdText throws, so
        // statisticsLogUrl and translateUrl are not read.
        if (root["subSystemProcessLocation"].IsDefined()) {
            config.setCameraProcessLocation(Loader::readStdText(root["subSystemProcessLocation"]["camera"]));
        }
        Loader::readTextKey(root, "statisticsLogUrl", [&](const QString &v) { config.setStatisticsLogUrl(v); });
        Loader::readTextKey(root, "translateUrl", [&](const QString &v) { config.setTranslateUrl(v); });
    } catch (const YAML::Exception &) {
        // A broken file keeps what was read so far; the rest stays at its defaults.
    }
}

void ConfigurationHolder::loadSettingYamlRpc()
{
    RpcSubSystemConfiguration &config = *m_rpc;
    try {
        const YAML::Node root = m_loader->loadDocument("rpcsubsystem.yml");
        // Checked for its type only: no connection uses a RabbitMQ server.
        Loader::readTextKey(root, "rabbitmqServerIp", [](const QString &) {});
        Loader::readTextKey(root, "assessStockServerIp", [&](const QString &v) { config.setAssessStockServerIp(v); });
        Loader::readTextKey(root, "rabbitmqPassWord", [&](const QString &v) { config.setRabbitmqPassWord(v); });
        Loader::readTextKey(root, "rabbitmqUserName", [&](const QString &v) { config.setRabbitmqUserName(v); });
        Loader::readIntKey(root, "rabbitmqServerPort", [&](int v) { config.setRabbitmqServerPort(v); });
        // When both port keys are present, amqpPort is read later and wins; for example, 5672 then
        // 5673 leaves 5673.
        Loader::readIntKey(root, "amqpPort", [&](int v) { config.setRabbitmqServerPort(v); });
        Loader::readTextKey(root, "rabbitmqVirtualHost", [&](const QString &v) { config.setRabbitmqVirtualHost(v); });
        // Same precedence as the ports: amqpVirtualHost overrides rabbitmqVirtualHost when both
        // are given.
        Loader::readTextKey(root, "amqpVirtualHost", [&](const QString &v) { config.setRabbitmqVirtualHost(v); });
        Loader::readTextKey(root, "protocol", [&](const QString &v) { config.setProtocol(v); });
    } catch (const YAML::Exception &) {
        // As above: the file's remaining keys keep their defaults.
    }
}

void ConfigurationHolder::loadSettingYamlCamera()
{
    CameraSubSystemConfiguration &config = *m_camera;
    try {
        const YAML::Node root = m_loader->loadDocument("camerasubsystem.yml");
        Loader::readTextKey(root, "logicControlIp", [&](const QString &v) { config.setLogicControlIp(v); });
        // Inner handler: a cameraId that does not convert is logged as an error and reading goes
        // on with the following keys.
        try {
            Loader::readIntKey(root, "cameraId", [&](int v) { config.setCameraId(v); });
        } catch (const YAML::Exception &failure) {
            m_logger.error(OMBREL_SITE, QStringLiteral(", the value of cameraId is not right. ") + describe(failure));
        }
        if (root["faceDetectFrequency"].IsDefined()) {
            // Overrides the holder's own default. A value that is not a float throws to the outer
            // handler, which skips every later key.
            m_faceDetectFrequency = root["faceDetectFrequency"].as<float>();
        }
        QString detectorName;
        Loader::readTextKey(root, "faceDetectMode", [&](const QString &v) { detectorName = v; });
        // faceDetector is read after faceDetectMode, so it wins when both exist. With neither key,
        // the name stays empty.
        Loader::readTextKey(root, "faceDetector", [&](const QString &v) { detectorName = v; });
        // Only the exact text openCv turns OpenCV on; openCV or an empty name leave it off.
        config.setUseOpenCv(detectorName == QLatin1String("openCv"));
        config.setFaceDetector(detectorName);
        // These two are always set: an absent key leaves the URL empty.
        config.setServerFaceDetectUrl(QString());
        Loader::readTextKey(root, "serverFaceDetectUrl", [&](const QString &v) { config.setServerFaceDetectUrl(v); });
        config.setTarnsFaceRecognizeUrl(QString());
        Loader::readTextKey(root, "tarnsFaceRecognizeUrl",
                            [&](const QString &v) { config.setTarnsFaceRecognizeUrl(v); });
        Loader::readBoolKey(root, "autoStartFaceDetect", [&](bool v) { config.setAutoStartFaceDetect(v); });
    } catch (const YAML::Exception &failure) {
        // Any other parse or conversion failure is logged once with its message, and the settings
        // read before it stay.
        m_logger.warn(OMBREL_SITE, QStringLiteral(", configuration file problem: ") + describe(failure));
    }
}

} // namespace com::orvanta::vantix
