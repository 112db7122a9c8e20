// Starts logging like a program does, then fails through qFatal, so that a test can see
// what a fatal message leaves behind.
#include "LogFileManager.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("FatalProbe"));
    LogFileManager logFileManager;
    logFileManager.startLogging();
    qFatal("probe fatal %d", 7);
    return 0;
}
