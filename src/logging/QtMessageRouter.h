#pragma once

#include <QString>
#include <QtGlobal>

// Sends Qt's own messages (qDebug to qFatal, the QML console included) into log4cxx, on a
// logger named after the message's category ("qt" for the default one). A fatal message is
// logged, the appenders are flushed and closed, and the process ends with a failure status.
class QtMessageRouter {
public:
    QtMessageRouter() = delete;

    static void install();
    // Puts back the handler that was there before install().
    static void uninstall();

    static void route(QtMsgType type, const QMessageLogContext &context, const QString &message);

private:
    static void writeToLog(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static void writeToStandardError(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static void flushAndExit();
};
