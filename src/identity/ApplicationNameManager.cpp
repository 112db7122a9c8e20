/*
 * Sets Qt's organisation name, organisation domain and application name once, in the constructor.
 * The object keeps no state of its own.
 */
#include "ApplicationNameManager.h"

#include <QCoreApplication>

ApplicationNameManager::ApplicationNameManager(const QString &applicationName, QObject *parent)
    : QObject(parent)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Orvanta"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("ombrel.example"));
    QCoreApplication::setApplicationName(applicationName);
}
