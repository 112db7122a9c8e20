/*
 * Writes the same input bytes into all four settings files named in settingsFiles, then builds a
 * ConfigurationHolder with face masking and reads each value back through summary. The constructor
 * creates the settings directory once. run reports a write failure or any std::exception the
 * holder throws, and returns empty otherwise.
 */
#include "SettingsFileHarness.h"

#include "CameraSubSystemConfiguration.h"
#include "ConfigurationHolder.h"
#include "LogSubSystemConfigurationHolder.h"
#include "SettingsFileContentLoader.h"

#include <QDir>
#include <QFile>

#include <exception>

namespace {

const char *const settingsFiles[] = {"logiccontrolsubsystem.yml", "logsubsystem.yml", "rpcsubsystem.yml",
                                     "camerasubsystem.yml"};

// Touches every value, so that nothing read from the files goes unused.
QString summary(const com::orvanta::vantix::ConfigurationHolder &holder)
{
    QString text = holder.assessStockServerIp() + holder.protocol() + holder.serverFaceDetectUrl() +
                   holder.log().logLevel() + holder.log().logServerIp();
    text += QString::number(holder.webSocketDebug()) + QString::number(holder.faceDetectFrequency()) +
            QString::number(holder.log().logFileEnabled());
    // camera() may be empty, so it is dereferenced only when set.
    if (holder.camera()) {
        text += QString::number(holder.camera()->cameraId());
    }
    return text;
}

} // namespace

SettingsFileHarness::SettingsFileHarness()
{
    // mkpath also succeeds when the directory exists; its result is not checked, so a missing
    // directory shows up later as a write failure.
    QDir().mkpath(SettingsFileContentLoader::settingsDirectory());
}

QString SettingsFileHarness::run(const QByteArray &input)
{
    if (!writeEverySettingsFile(input)) {
        return QStringLiteral("could not write the settings files in ") +
               SettingsFileContentLoader::settingsDirectory();
    }
    try {
        // With face masking, so that the camera file is read as well.
        const com::orvanta::vantix::ConfigurationHolder holder(ProgramFeature::FaceMasking);
        summary(holder);
    } catch (const std::exception &failure) {
        return QStringLiteral("building the holder threw: ") + QString::fromUtf8(failure.what());
    }
    return {};
}

bool SettingsFileHarness::writeEverySettingsFile(const QByteArray &content)
{
    for (const char *name : settingsFiles) {
        QFile file(SettingsFileContentLoader::settingsDirectory() + QLatin1String(name));
        // Truncate keeps a shorter input from leaving the tail of the previous run's file behind,
        // and a short write counts as a failure.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
            return false;
        }
    }
    return true;
}
