#include "BuiltinApplicationProgram.h"

#include <QQmlApplicationEngine>
#include <QUrl>

BuiltinApplicationProgram::BuiltinApplicationProgram(ProgramFeatures features, QObject *parent)
    : QObject(parent)
    , m_configuration(features)
    , m_engine(new QQmlApplicationEngine(this))
{
}

void BuiltinApplicationProgram::loadMainPage()
{
    m_engine->load(QUrl(QStringLiteral("qrc:/qmlchatclient.qml")));
}
