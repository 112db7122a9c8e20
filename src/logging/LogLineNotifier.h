#pragma once

#include <QObject>
#include <QString>

// The Qt face of SignalAppender: log4cxx hands it each formatted line, and it passes the
// line on as a signal. It may be called from any thread that logs, so receivers on other
// threads get the line through a queued connection.
class LogLineNotifier : public QObject {
    Q_OBJECT
public:
    explicit LogLineNotifier(QObject *parent = nullptr);

    void notify(const QString &line);

signals:
    void appended(const QString &line);
};
