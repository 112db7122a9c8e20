/*
 * Value holder for logic-controller settings, filled by ConfigurationHolder through the setters
 * and read through the getters.
 */
#pragma once

#include <QObject>
#include <QString>

#include <string>

namespace com::orvanta::vantix {

// Settings of the logic controller, from logiccontrolsubsystem.yml.
class LogicControlConfiguration : public QObject {
    Q_OBJECT
public:
    explicit LogicControlConfiguration(QObject *parent = nullptr);

    QString statisticsLogUrl() const { return m_statisticsLogUrl; }
    QString translateUrl() const { return m_translateUrl; }
    QString aiEngineUrlWithMacro() const { return m_aiEngineUrlWithMacro; }
    QString controllerIp() const { return m_controllerIp; }
    // Kept as std::string because ConfigurationHolder stores it straight from readStdText without
    // converting it to QString.
    std::string cameraProcessLocation() const { return m_cameraProcessLocation; }
    bool webSocketDebug() const { return m_webSocketDebug; }

    void setStatisticsLogUrl(const QString &value) { m_statisticsLogUrl = value; }
    void setTranslateUrl(const QString &value) { m_translateUrl = value; }
    void setAiEngineUrlWithMacro(const QString &value) { m_aiEngineUrlWithMacro = value; }
    void setControllerIp(const QString &value) { m_controllerIp = value; }
    void setCameraProcessLocation(const std::string &value) { m_cameraProcessLocation = value; }
    void setWebSocketDebug(bool value) { m_webSocketDebug = value; }

private:
    // The three URLs stay empty unless logiccontrolsubsystem.yml supplies them.
    QString m_statisticsLogUrl;
    QString m_translateUrl;
    QString m_aiEngineUrlWithMacro;
    QString m_controllerIp = QStringLiteral("0.0.0.0");
    std::string m_cameraProcessLocation = "local";
    bool m_webSocketDebug = false;
};

} // namespace com::orvanta::vantix
