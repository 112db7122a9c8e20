/*
 * Passes every input to the UDP-transport handler; only a crash counts as a failure.
 */
#include "ResponseHarness.h"

ResponseHarness::ResponseHarness()
    : m_handler(ProgramFeature::UdpTransport)
{
}

QString ResponseHarness::run(const QByteArray &input)
{
    m_handler.processMessage(input);
    return {};
}
