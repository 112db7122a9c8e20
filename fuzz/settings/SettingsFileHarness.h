#pragma once

#include <QByteArray>
#include <QString>

// Writes the input as every settings file a program reads, in the settings directory beside
// the running executable, and builds a configuration holder from them as Quillet does (the
// program with the most files). Whatever the files hold, building must end normally.
class SettingsFileHarness {
public:
    SettingsFileHarness();

    // Empty when all went well, otherwise what did not.
    QString run(const QByteArray &input);

private:
    static bool writeEverySettingsFile(const QByteArray &content);
};
