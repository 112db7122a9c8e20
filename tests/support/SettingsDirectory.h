#pragma once

#include <QByteArray>
#include <QString>

// Writes settings files into the settings directory of the running test executable
// ("<executable dir>/etc/ombrel/") and removes that directory again when it goes away.
class SettingsDirectory {
public:
    SettingsDirectory();
    ~SettingsDirectory();
    SettingsDirectory(const SettingsDirectory &) = delete;
    SettingsDirectory &operator=(const SettingsDirectory &) = delete;

    void write(const QString &fileName, const QByteArray &content) const;
    void remove(const QString &fileName) const;
    QString path() const;
};
