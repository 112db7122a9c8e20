#pragma once

#include "ConfigurationHolder.h"

#include <QObject>

class QQmlApplicationEngine;

// Owns the QML engine and loads the page once the bridge server listens, so the page's
// first connection attempt finds the server ready.
class BuiltinApplicationProgram : public QObject {
    Q_OBJECT
public:
    // bridgeToken is the bridge's secret, which the page needs to connect.
    BuiltinApplicationProgram(ProgramFeatures features, const QString &bridgeToken, QObject *parent = nullptr);

public Q_SLOTS:
    void loadMainPage();

private:
    com::orvanta::vantix::ConfigurationHolder m_configuration;
    QQmlApplicationEngine *m_engine;
    QString m_bridgeToken;
};
