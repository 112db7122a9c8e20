/*
 * Builds handshake and frame bytes by hand and writes them over a plain QTcpSocket, so a test can
 * send the bridge any bytes it likes.
 */
#include "RawWebSocketPeer.h"

#include "BridgeAccess.h"
#include "Wait.h"

QByteArray RawWebSocketPeer::handshakeRequest(const QByteArray &target)
{
    return "GET " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

QByteArray RawWebSocketPeer::frame(Opcode opcode, const QByteArray &payload, bool final, quint8 reservedBits)
{
    QByteArray bytes;
    // FIN is bit 7, the three reserved bits go into bits 4 to 6, and the opcode fills the low four
    // bits.
    bytes.append(char((final ? 0x80 : 0) | (reservedBits & 0x7) << 4 | opcode));
    const quint64 length = quint64(payload.size());
    // Bit 7 of every length byte is the mask flag that client frames carry. A 300-byte payload
    // takes the 16-bit form: 0xFE, then 0x01 and 0x2C.
    if (length < 126) {
        bytes.append(char(0x80 | length));
    } else if (length < 0x10000) {
        bytes.append(char(0x80 | 126)).append(char(length >> 8)).append(char(length));
    } else {
        bytes.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            bytes.append(char(length >> shift));
        }
    }
    return bytes + QByteArray(4, '\0') + payload;
}

bool RawWebSocketPeer::open(quint16 port)
{
    m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    const QUrl bridge = BridgeAccess::withToken(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    if (!m_socket.waitForConnected(5000) ||
        !send(handshakeRequest(bridge.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)))) {
        return false;
    }
    QByteArray answer;
    const bool answered = waitUntil(
        [&] {
            answer += m_socket.readAll();
            // Reads until the blank line that ends the response headers; only a 101 status counts
            // as open.
            return answer.contains("\r\n\r\n");
        },
        5000);
    return answered && answer.startsWith("HTTP/1.1 101");
}

bool RawWebSocketPeer::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    // waitForBytesWritten can report false when everything has already gone out, so an empty write
    // buffer also counts as sent.
    return m_socket.waitForBytesWritten(5000) || m_socket.bytesToWrite() == 0;
}
