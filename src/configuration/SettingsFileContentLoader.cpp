/*
 * Locates a settings file on disk or in the Qt resources and parses it with yaml-cpp. Static
 * helpers convert a key only when it is present and hand the result to a callback.
 */
#include "SettingsFileContentLoader.h"

#include <QCoreApplication>
#include <QFile>

#include <yaml-cpp/yaml.h>

SettingsFileContentLoader::SettingsFileContentLoader(QObject *parent)
    : QObject(parent)
{
}

QString SettingsFileContentLoader::settingsDirectory()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/etc/ombrel/");
}

QByteArray SettingsFileContentLoader::loadFileContent(const QString &fileName) const
{
    QString path = settingsDirectory() + fileName;
    // Existence alone decides: a present but unreadable file is not replaced by the default.
    if (!QFile::exists(path)) {
        // Falls back to the resource copy under :/ with the same file name.
        path = QStringLiteral(":/") + fileName;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // An open failure yields empty bytes, which parse to an empty document in which every key
        // reads as absent.
        return {};
    }
    return file.readAll();
}

std::string SettingsFileContentLoader::readStdText(const YAML::Node &node)
{
    // yaml-cpp turns an empty value into the text "null"; a setting must be a real scalar.
    if (!node.IsScalar()) {
        // The node's mark puts the position in the file into the exception's message.
        throw YAML::TypedBadConversion<std::string>(node.Mark());
    }
    return node.Scalar();
}

QString SettingsFileContentLoader::readText(const YAML::Node &node)
{
    return QString::fromStdString(readStdText(node));
}

YAML::Node SettingsFileContentLoader::loadDocument(const char *fileName) const
{
    return YAML::Load(loadFileContent(QString::fromLatin1(fileName)).toStdString());
}

void SettingsFileContentLoader::readTextKey(const YAML::Node &root, const char *key,
                                            const std::function<void(const QString &)> &store)
{
    if (root[key].IsDefined()) {
        store(readText(root[key]));
    }
}

void SettingsFileContentLoader::readIntKey(const YAML::Node &root, const char *key,
                                           const std::function<void(int)> &store)
{
    if (root[key].IsDefined()) {
        // as<int> throws YAML::Exception for a value that is not an integer, and store is then not
        // called.
        store(root[key].as<int>());
    }
}

void SettingsFileContentLoader::readBoolKey(const YAML::Node &root, const char *key,
                                            const std::function<void(bool)> &store)
{
    if (root[key].IsDefined()) {
        store(root[key].as<bool>());
    }
}
