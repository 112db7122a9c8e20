/*
 * Settles each probe by whichever comes first of a connection, a socket error or the one-second
 * timer; finish stops the timer and drops the socket.
 */
#include "PortProbe.h"

PortProbe::PortProbe(const QString &address, quint16 port, QObject *parent)
    : QObject(parent)
    , m_address(address)
    , m_port(port)
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMilliseconds);
    connect(&m_timeout, &QTimer::timeout, this, [this] { finish(false); });
    connect(&m_socket, &QTcpSocket::connected, this, [this] { finish(true); });
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { finish(false); });
}

void PortProbe::probe()
{
    m_socket.abort();
    m_timeout.start();
    m_socket.connectToHost(m_address, m_port);
}

void PortProbe::finish(bool listening)
{
    m_timeout.stop();
    // A probe that connected leaves no connection open to the service.
    m_socket.abort();
    emit answered(listening);
}
