/*
 * Records each message the channel sends and replays one as received.
 */
#include "ProbeTransport.h"

void ProbeTransport::sendMessage(const QJsonObject &message)
{
    m_sent.append(message);
}

void ProbeTransport::receive(const QJsonObject &message)
{
    Q_EMIT messageReceived(message, this);
}
