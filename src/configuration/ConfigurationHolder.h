#pragma once

#include "ClassLogger.h"
#include "ProgramFeatures.h"

#include <QObject>
#include <QString>

namespace com::calderix::tarnclient {
class CameraSubSystemConfiguration;
}
class LogSubSystemConfigurationHolder;
class SettingsFileContentLoader;

namespace com::orvanta::vantix {

class LogicControlConfiguration;
class MicrophoneSubSystemConfiguration;
class RpcSubSystemConfiguration;

// Reads every settings file of the program when it is built and keeps the values for its
// whole life. There is no global configuration: whoever needs settings owns a holder. Only a
// program that masks faces has the camera settings.
class ConfigurationHolder : public QObject {
    Q_OBJECT
public:
    explicit ConfigurationHolder(ProgramFeatures features, QObject *parent = nullptr);

    QString assessStockServerIp() const;
    QString protocol() const;
    bool webSocketDebug() const;
    // Empty in a program without face masking.
    QString serverFaceDetectUrl() const;
    float faceDetectFrequency() const { return m_faceDetectFrequency; }

    const LogicControlConfiguration &logicControl() const { return *m_logicControl; }
    const LogSubSystemConfigurationHolder &log() const { return *m_log; }
    const RpcSubSystemConfiguration &rpc() const { return *m_rpc; }
    const MicrophoneSubSystemConfiguration &microphone() const { return *m_microphone; }
    // Null in a program without face masking.
    const com::calderix::tarnclient::CameraSubSystemConfiguration *camera() const { return m_camera; }

private:
    void loadSettingYamlLogicControl();
    void loadSettingYamlRpc();
    void loadSettingYamlCamera();

    ClassLogger m_logger{"ConfigurationHolder"};
    com::calderix::tarnclient::CameraSubSystemConfiguration *m_camera = nullptr;
    SettingsFileContentLoader *m_loader;
    LogSubSystemConfigurationHolder *m_log;
    RpcSubSystemConfiguration *m_rpc;
    float m_faceDetectFrequency = 24.0f;
    MicrophoneSubSystemConfiguration *m_microphone;
    LogicControlConfiguration *m_logicControl;
};

} // namespace com::orvanta::vantix
