/*
 * On construction, sets the organisation name and domain and the program profile's application
 * name, which QSettings and QStandardPaths use for their locations.
 */
#include "ApplicationNameManager.h"

#include "ProgramProfile.h"

#include <QCoreApplication>

ApplicationNameManager::ApplicationNameManager(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("ombrel.example"));
    QCoreApplication::setApplicationName(ProgramProfile::current().applicationName);
}
