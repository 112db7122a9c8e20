#pragma once

#include <QHostAddress>
#include <QObject>

class QUdpSocket;
class RequestHandler;

// Carries requests over UDP: each datagram is one request, answered to its sender's address
// and port.
class AssessUdpServer : public QObject {
    Q_OBJECT
public:
    AssessUdpServer(RequestHandler &handler, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const;

private slots:
    void answerPendingDatagrams();

private:
    RequestHandler &m_handler;
    QUdpSocket *m_socket;
};
