#pragma once

#include "ClassLogger.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QWebSocket;
class QWebSocketServer;

// Opens WebSocket service ports for outside service clients and announces every connection.
// Each port holds a bounded number of connections, and a connection is released when its
// peer closes it, so unserved peers cannot exhaust the process's file descriptors.
class WebSocketServiceManager : public QObject {
    Q_OBJECT
public:
    static constexpr int maximumConnectionsPerPort = 64;

    explicit WebSocketServiceManager(QObject *parent = nullptr);

    void listen(const QList<quint16> &ports);
    // False when the port could not be opened; the caller may go on without it.
    bool listen(quint16 port);

Q_SIGNALS:
    void newConnection(QWebSocket *webSocket);
    void shouldExecuteAvatarMacro(QString macroContent);
    void shouldExecutePhenemSequence(QByteArray phenes, qlonglong playingPosition, QString bodyAction);
    void shouldStartVoiceRecognize();
    void shouldStopVoiceRecognize();
    void shouldQuit(qlonglong timeStamp);
    void shouldSetLanguage(QString languageId);
    void accurateVoiceCommandRecognized(QString textToDisplayQ, int is_over);
    void heardHumanVoice();

private:
    void acceptPendingConnections(QWebSocketServer *server);
    void release(QWebSocketServer *server, QWebSocket *socket);

    ClassLogger m_logger{"WebSocketServiceManager"};
    QHash<QWebSocketServer *, int> m_openConnections;
};
