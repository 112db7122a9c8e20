#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A face-detection service on 127.0.0.1 that answers every upload at once with a fixed
// reply, without looking at the picture, so that a benchmark measures the client alone.
class InstantFaceService : public QObject {
    Q_OBJECT
public:
    explicit InstantFaceService(const QByteArray &reply, QObject *parent = nullptr);

    bool listen();
    QString url() const;

private:
    void accept();
    void read(QTcpSocket *socket);

    QTcpServer m_server;
    QByteArray m_response;
    QHash<QTcpSocket *, QByteArray> m_received;
};
