#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class PageClient;
class ProgramRunner;

// What the reliability tests do to every program they start.
class ProgramSetup {
public:
    ProgramSetup() = delete;

    static QString quillet();
    static QString brantle();
    static quint16 bridgePort(const QString &executable);
    // With the secret, read from the program's token file as any tool of the user reads it.
    static QUrl bridgeUrl(const QString &executable);

    // Writes the RPC settings for the assess-stock server on 127.0.0.1 over the given
    // protocol, and keeps AddressSanitizer's quarantine of freed memory small so that the
    // resident size of a sanitized program still tells whether it holds on to memory.
    static void prepare(ProgramRunner &program, const QByteArray &protocol);
    // Starts the program and waits for its bridge.
    static bool start(ProgramRunner &program, const QString &executable);

    // The program's assess-stock WebSocket sends no request until its handshake is complete
    // (each ends in an error instead); a sell-out-price call that comes back answered proves
    // the link is up.
    static bool waitForAssessStockLink(PageClient &page, int timeoutMilliseconds = 10000);
};
