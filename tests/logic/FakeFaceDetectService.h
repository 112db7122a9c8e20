#pragma once

#include "FaceUpload.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A face-detection HTTP service on 127.0.0.1 for tests: it reads each request, keeps what
// was uploaded and answers with the reply the test chose.
class FakeFaceDetectService : public QObject {
    Q_OBJECT
public:
    enum class Behaviour { Answer, CloseConnection, NeverAnswer };
    struct Reply {
        Behaviour behaviour = Behaviour::Answer;
        int status = 200;
        QByteArray body;
    };

    static Reply answer(const QByteArray &body, int status = 200);
    static Reply closeConnection();
    static Reply neverAnswer();
    static QByteArray facesReply(const QList<QRect> &faces);

    explicit FakeFaceDetectService(QObject *parent = nullptr);

    // Port 0 takes any free port.
    bool listen(quint16 port = 0);
    QString url() const;
    void setReply(const Reply &reply);
    // Each upload gets the reply that chooser picks for it; setReply's reply again after
    // setReply.
    void setReplies(std::function<Reply(const FaceUpload &)> chooser) { m_chooser = std::move(chooser); }
    // Keeps the next count requests unanswered until all have come, then answers them
    // newest first.
    void holdRequests(int count) { m_heldCount = count; }
    QList<FaceUpload> uploads() const { return m_uploads; }

Q_SIGNALS:
    void uploadReceived();

private:
    struct Connection {
        QByteArray received;
        bool answered = false;
    };

    void accept();
    void read(QTcpSocket *socket);
    void handleRequest(QTcpSocket *socket, const QByteArray &head, const QByteArray &body);
    void respond(QTcpSocket *socket, const Reply &reply);
    void releaseHeld();

    QTcpServer m_server;
    Reply m_reply;
    int m_heldCount = 0;
    std::function<Reply(const FaceUpload &)> m_chooser;
    QList<QPair<QPointer<QTcpSocket>, Reply>> m_held;
    QHash<QTcpSocket *, Connection> m_connections;
    QList<FaceUpload> m_uploads;
};
