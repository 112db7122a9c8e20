#pragma once

#include <QString>
#include <QUrl>

// Reaches a program's bridge the way any tool of the same user does: the secret comes from
// <runtime dir>/ombrel/<program>.token, the program being the one that serves the URL's port
// (1926 Quillet, 9502 Brantle).
class BridgeAccess {
public:
    BridgeAccess() = delete;

    static QString tokenFile(const QString &program);
    // The secret of the program that serves bridgeUrl, once its file is there; empty if it
    // does not come within the time.
    static QString token(const QUrl &bridgeUrl, int timeoutMilliseconds = 5000);
    // bridgeUrl with the secret added, unless it carries a token already.
    static QUrl withToken(const QUrl &bridgeUrl);
    // bridgeUrl with the given text as its token, right or wrong.
    static QUrl withToken(const QUrl &bridgeUrl, const QString &token);
};
