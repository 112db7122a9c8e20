#pragma once

#include <QObject>
#include <QString>

// Announces the program to Qt: organisation, domain and application name. The settings
// store of the page and the log file names are derived from them, so this runs before
// logging starts.
class ApplicationNameManager : public QObject {
    Q_OBJECT
public:
    explicit ApplicationNameManager(const QString &applicationName, QObject *parent = nullptr);
};
