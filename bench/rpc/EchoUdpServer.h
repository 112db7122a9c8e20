#pragma once

#include <QByteArray>
#include <QObject>
#include <QUdpSocket>

// A UDP socket on 127.0.0.1:12091 that answers every datagram at once: with a fixed answer
// when one is given, otherwise with the datagram itself.
class EchoUdpServer : public QObject {
    Q_OBJECT
public:
    explicit EchoUdpServer(const QByteArray &answer = QByteArray(), QObject *parent = nullptr);

    bool bind();

private:
    void answer();

    QUdpSocket m_socket;
    QByteArray m_answer;
};
