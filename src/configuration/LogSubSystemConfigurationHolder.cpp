/*
 * Reads logsubsystem.yml into a LogSubSystemConfiguration as soon as the holder is constructed and
 * exposes its three values through forwarding getters. Both helper objects are Qt children of the
 * holder.
 */
#include "LogSubSystemConfigurationHolder.h"

#include "LogSubSystemConfiguration.h"
#include "SettingsFileContentLoader.h"

#include <yaml-cpp/yaml.h>

using com::orvanta::vantix::LogSubSystemConfiguration;

LogSubSystemConfigurationHolder::LogSubSystemConfigurationHolder(QObject *parent)
    : QObject(parent)
    , m_configuration(new LogSubSystemConfiguration(this))
    , m_loader(new SettingsFileContentLoader(this))
{
    // Runs after the initializer list, so the settings object and the loader both exist. The
    // values are final once construction returns.
    loadSettingYamlLog();
}

QString LogSubSystemConfigurationHolder::logLevel() const
{
    return m_configuration->logLevel();
}

QString LogSubSystemConfigurationHolder::logServerIp() const
{
    return m_configuration->logServerIp();
}

bool LogSubSystemConfigurationHolder::logFileEnabled() const
{
    return m_configuration->logFileEnabled();
}

void LogSubSystemConfigurationHolder::loadSettingYamlLog()
{
    // Logging is not up yet when this file is read, so a broken file ends silently.
    using Loader = SettingsFileContentLoader;
    auto &config = *m_configuration;
    try {
        const YAML::Node root = m_loader->loadDocument("logsubsystem.yml");
        Loader::readTextKey(root, "logLevel", [&](const QString &v) { config.setLogLevel(v); });
        Loader::readTextKey(root, "logServerIp", [&](const QString &v) { config.setLogServerIp(v); });
        // A logFileEnabled that is not a boolean throws after the level and server address are
        // stored, leaving file logging off.
        Loader::readBoolKey(root, "logFileEnabled", [&](bool v) { config.setLogFileEnabled(v); });
    } catch (const YAML::Exception &) {
    }
}
