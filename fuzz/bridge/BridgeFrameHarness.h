#pragma once

#include "ProgramProfile.h"
#include "WebChannelEntryPoint.h"

#include <QByteArray>
#include <QString>

// Plays one page connection of the bridge: every line of the input reaches a
// WebSocketTransport as one text frame, exactly as its socket would hand it over, on a web
// channel that publishes Brantle's core. Afterwards that page disconnects and a second page
// asks the channel for its objects, which must still include core.
class BridgeFrameHarness {
public:
    // Empty when all went well, otherwise what did not.
    QString run(const QByteArray &input);

private:
    // Built once: reading the settings for every input would only slow the search.
    WebChannelEntryPoint m_core{ProgramProfile::brantle().features};
};
