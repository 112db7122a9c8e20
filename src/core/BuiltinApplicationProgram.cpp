/*
 * Builds the settings holder and the QML engine, then loads the chat page on demand with the
 * bridge token.
 */
#include "BuiltinApplicationProgram.h"

#include <QQmlApplicationEngine>
#include <QUrl>

BuiltinApplicationProgram::BuiltinApplicationProgram(ProgramFeatures features, const QString &bridgeToken,
                                                     QObject *parent)
    : QObject(parent)
    , m_configuration(features)
    , m_engine(new QQmlApplicationEngine(this))
    , m_bridgeToken(bridgeToken)
{
}

void BuiltinApplicationProgram::loadMainPage()
{
    // Set before load so the page's root object receives bridgeToken when it is created.
    m_engine->setInitialProperties({{QStringLiteral("bridgeToken"), m_bridgeToken}});
    m_engine->load(QUrl(QStringLiteral("qrc:/qmlchatclient.qml")));
}
