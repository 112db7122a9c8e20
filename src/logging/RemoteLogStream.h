#pragma once

#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>

class QWebSocket;

// Sends every log line, one WebSocket text message each and in order, to the remote log
// server at ws://<address>:14573. While no server listens the lines wait in a bounded queue
// and the connection is tried again a second after each failure; once it is up, the newest
// lines follow a notice of how many older ones were dropped.
class RemoteLogStream : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultPendingLimit = 10000;
    // The lines kept for an unreachable log server also hold at most this many characters
    // together (16 MiB), since one line can be as long as whatever was logged.
    static constexpr qint64 pendingCharacterLimit = 8 * 1024 * 1024;

    // Starts connecting at once.
    explicit RemoteLogStream(const QString &logServerIp, QObject *parent = nullptr);

    // True while lines wait for a connected log server.
    bool isSending() const;
    // How many lines are kept for an unreachable log server; older ones are dropped.
    void setPendingLimit(int limit);

public Q_SLOTS:
    void connectToLogServer();
    void enqueueLogMessage(const QString &text);
    void sendNextLogMessage();

private:
    bool sendDropNotice();
    void dropOldestBeyondLimits();

    QString m_logServerIp;
    QTimer m_reconnectTimer;
    QTimer *m_sendTimer;
    QQueue<QString> m_pendingLogMessages;
    int m_pendingLimit = defaultPendingLimit;
    qint64 m_pendingCharacters = 0;
    qint64 m_droppedLogMessages = 0;
    QWebSocket *m_logSocket;
};
