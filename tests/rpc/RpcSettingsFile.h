#pragma once

#include <QByteArray>
#include <QString>

// Writes rpcsubsystem.yml into the settings folder next to the running test program for as
// long as the object lives, so that every client built meanwhile reads it.
class RpcSettingsFile {
public:
    explicit RpcSettingsFile(const QByteArray &content);
    ~RpcSettingsFile();

    RpcSettingsFile(const RpcSettingsFile &) = delete;
    RpcSettingsFile &operator=(const RpcSettingsFile &) = delete;

private:
    static QString folder();
    static QString path();
};
