#pragma once

#include <QObject>
#include <QString>

namespace com::orvanta::vantix {
class LogSubSystemConfiguration;
}
class SettingsFileContentLoader;

// Reads logsubsystem.yml when it is built; the log set-up and every ConfigurationHolder
// own one.
class LogSubSystemConfigurationHolder : public QObject {
    Q_OBJECT
public:
    explicit LogSubSystemConfigurationHolder(QObject *parent = nullptr);

    QString logLevel() const;
    QString logServerIp() const;
    bool logFileEnabled() const;

private:
    void loadSettingYamlLog();

    com::orvanta::vantix::LogSubSystemConfiguration *m_configuration;
    SettingsFileContentLoader *m_loader;
};
