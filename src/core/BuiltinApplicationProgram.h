#pragma once

#include "ConfigurationHolder.h"

#include <QObject>

class QQmlApplicationEngine;

// Owns the QML engine and loads the page once the bridge server listens, so the page's
// first connection attempt finds the server ready.
class BuiltinApplicationProgram : public QObject {
    Q_OBJECT
public:
    explicit BuiltinApplicationProgram(ProgramFeatures features, QObject *parent = nullptr);

public Q_SLOTS:
    void loadMainPage();

private:
    com::orvanta::vantix::ConfigurationHolder m_configuration;
    QQmlApplicationEngine *m_engine;
};
