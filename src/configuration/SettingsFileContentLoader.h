#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace YAML {
class Node;
}

// Finds a settings file (the program's etc/ombrel/ folder first, then the copy compiled
// into the resources) and returns its raw bytes. Never fails: an unreadable file is empty.
class SettingsFileContentLoader : public QObject {
    Q_OBJECT
public:
    explicit SettingsFileContentLoader(QObject *parent = nullptr);

    QByteArray loadFileContent(const QString &fileName) const;
    // The whole file as one YAML document; throws YAML::Exception on a syntax error.
    YAML::Node loadDocument(const char *fileName) const;
    // The settings directory, "<program dir>/etc/ombrel/".
    static QString settingsDirectory();

    // Typed reads shared by every loader. They throw YAML::Exception on a value that does
    // not convert; readText refuses anything but a scalar (an empty value included).
    static QString readText(const YAML::Node &node);
    static std::string readStdText(const YAML::Node &node);

    // A key that is absent keeps the member's current value; a present one is converted and
    // handed to store at once.
    static void readTextKey(const YAML::Node &root, const char *key, const std::function<void(const QString &)> &store);
    static void readIntKey(const YAML::Node &root, const char *key, const std::function<void(int)> &store);
    static void readBoolKey(const YAML::Node &root, const char *key, const std::function<void(bool)> &store);
};
