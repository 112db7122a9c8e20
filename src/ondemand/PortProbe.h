#pragma once

#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

// Finds out, without blocking, whether something accepts TCP connections on one address
// and port.
class PortProbe : public QObject {
    Q_OBJECT
public:
    static constexpr int timeoutMilliseconds = 1000;

    PortProbe(const QString &address, quint16 port, QObject *parent = nullptr);

    // Ends in exactly one answered(); a probe under way is abandoned for the new one.
    void probe();

signals:
    void answered(bool listening);

private:
    void finish(bool listening);

    QString m_address;
    quint16 m_port;
    QTcpSocket m_socket;
    QTimer m_timeout;
};
