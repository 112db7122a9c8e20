/*
 * Static helpers that name the two programs, pick each one's bridge port, write its settings and
 * environment, start it, and wait until its assess-stock link answers.
 */
#include "ProgramSetup.h"

#include "BridgeAccess.h"
#include "PageClient.h"
#include "ProgramRunner.h"
#include "Wait.h"

QString ProgramSetup::quillet()
{
    return QStringLiteral(QUILLET_EXECUTABLE);
}

QString ProgramSetup::brantle()
{
    return QStringLiteral(BRANTLE_EXECUTABLE);
}

quint16 ProgramSetup::bridgePort(const QString &executable)
{
    // Any executable other than Quillet's gets Brantle's port.
    return executable == quillet() ? 1926 : 9502;
}

QUrl ProgramSetup::bridgeUrl(const QString &executable)
{
    return BridgeAccess::withToken(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(bridgePort(executable))));
}

void ProgramSetup::prepare(ProgramRunner &program, const QByteArray &protocol)
{
    program.writeSettings(QStringLiteral("rpcsubsystem.yml"),
                          "protocol: " + protocol + "\nassessStockServerIp: 127.0.0.1\n");
    QByteArray asanOptions = qgetenv("ASAN_OPTIONS");
    // A colon separates the added option from any already set, so existing AddressSanitizer
    // options are kept.
    asanOptions += asanOptions.isEmpty() ? "" : ":";
    program.setEnvironment(QStringLiteral("ASAN_OPTIONS"), QString::fromLatin1(asanOptions + "quarantine_size_mb=16"));
}

bool ProgramSetup::start(ProgramRunner &program, const QString &executable)
{
    return program.start() && program.waitForListening(bridgePort(executable));
}

bool ProgramSetup::waitForAssessStockLink(PageClient &page, int timeoutMilliseconds)
{
    const QString answer = QStringLiteral("calculateSellOutPriceResponseEvent");
    const int before = page.events(answer).size();
    return waitUntil(
        [&] {
            // A new probe is sent on each attempt, because requests sent before the handshake end
            // in errors rather than answers. Each probe gets 200 ms for the answer count to pass
            // the count from before.
            page.call(QStringLiteral("calculateSellOutPrice"), {QStringLiteral("link probe")});
            return waitUntil([&] { return page.events(answer).size() > before; }, 200);
        },
        timeoutMilliseconds);
}
