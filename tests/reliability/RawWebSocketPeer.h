#pragma once

#include <QByteArray>
#include <QTcpSocket>

// A WebSocket client written by hand on a bare TCP socket, for sending what no well-behaved
// client would: broken frames, invalid text, a handshake or frame cut off halfway.
class RawWebSocketPeer {
public:
    enum Opcode : quint8 { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9 };

    // The request for target, the path and query of the bridge's URL.
    static QByteArray handshakeRequest(const QByteArray &target = "/");
    // One client frame: masked with a zero key, so the payload goes out as it is.
    static QByteArray frame(Opcode opcode, const QByteArray &payload, bool final = true, quint8 reservedBits = 0);

    // Connects and completes the opening handshake, bringing the bridge's secret.
    bool open(quint16 port);
    bool send(const QByteArray &bytes);
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void abort() { m_socket.abort(); }

private:
    QTcpSocket m_socket;
};
