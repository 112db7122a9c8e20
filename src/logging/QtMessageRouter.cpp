#include "QtMessageRouter.h"

#include <QByteArray>

#include <log4cxx/level.h>
#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QtMessageHandler previousHandler = nullptr;
bool installed = false;
// Set while a message is being written on this thread, so that a message raised by the
// log machinery itself cannot loop back into it.
thread_local bool routing = false;

log4cxx::LevelPtr levelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return log4cxx::Level::getDebug();
    case QtInfoMsg:
        return log4cxx::Level::getInfo();
    case QtWarningMsg:
        return log4cxx::Level::getWarn();
    case QtCriticalMsg:
        return log4cxx::Level::getError();
    case QtFatalMsg:
        break;
    }
    return log4cxx::Level::getFatal();
}

std::string loggerNameOf(const QMessageLogContext &context)
{
    if (!context.category || std::strcmp(context.category, "default") == 0) {
        return "qt";
    }
    return context.category;
}

} // namespace

void QtMessageRouter::install()
{
    if (installed) {
        return;
    }
    previousHandler = qInstallMessageHandler(&QtMessageRouter::route);
    installed = true;
}

void QtMessageRouter::uninstall()
{
    if (!installed) {
        return;
    }
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    installed = false;
}

void QtMessageRouter::route(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (routing) {
        writeToStandardError(type, context, message);
    } else {
        routing = true;
        writeToLog(type, context, message);
        routing = false;
    }
    if (type == QtFatalMsg) {
        flushAndExit();
    }
}

void QtMessageRouter::writeToLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger(loggerNameOf(context));
    const log4cxx::LevelPtr level = levelOf(type);
    if (logger->isEnabledFor(level)) {
        // LogString is UTF-8: no locale transcoding that could mangle non-ASCII text.
        logger->forcedLogLS(level, message.toStdString(), log4cxx::spi::LocationInfo());
    }
}

void QtMessageRouter::writeToStandardError(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

void QtMessageRouter::flushAndExit()
{
    // Shutting the repository down closes every appender, which writes out what they hold.
    log4cxx::LogManager::shutdown();
    // A plain failure status rather than abort(): the cause is in the log, a core dump adds
    // nothing.
    std::_Exit(EXIT_FAILURE);
}
