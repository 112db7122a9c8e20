/*
 * Re-emits each line that log4cxx hands it as appended, adding nothing.
 */
#include "LogLineNotifier.h"

LogLineNotifier::LogLineNotifier(QObject *parent)
    : QObject(parent)
{
}

void LogLineNotifier::notify(const QString &line)
{
    emit appended(line);
}
