/*
 * Finds the secret token a program writes under the user's runtime folder and attaches it to a
 * bridge URL as a query item. withToken(url) looks for a token only when the URL has none, and
 * token() polls until the file holds non-blank text. The two-argument overload then builds the
 * final URL with whatever text it is given.
 */
#include "BridgeAccess.h"

#include "Wait.h"

#include <QFile>
#include <QStandardPaths>
#include <QUrlQuery>

namespace {

QString programServing(const QUrl &bridgeUrl)
{
    // Any port but 9502 maps to the other program's name. An unexpected port still yields a path,
    // but one whose file may never appear.
    return bridgeUrl.port() == 9502 ? QStringLiteral("brantle") : QStringLiteral("quillet");
}

QString readToken(const QString &path)
{
    QFile file(path);
    // A missing file, an unreadable file and a file holding only whitespace all give an empty
    // string, which token() treats as not there yet.
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
}

} // namespace

QString BridgeAccess::tokenFile(const QString &program)
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/ombrel/") + program +
           QStringLiteral(".token");
}

QString BridgeAccess::token(const QUrl &bridgeUrl, int timeoutMilliseconds)
{
    const QString path = tokenFile(programServing(bridgeUrl));
    // The program writes the file right after its bridge starts listening.
    QString token;
    // On timeout the last read is still empty, so the caller gets an empty string.
    waitUntil([&] { return !(token = readToken(path)).isEmpty(); }, timeoutMilliseconds);
    return token;
}

QUrl BridgeAccess::withToken(const QUrl &bridgeUrl)
{
    if (QUrlQuery(bridgeUrl).hasQueryItem(QStringLiteral("token"))) {
        return bridgeUrl;
    }
    return withToken(bridgeUrl, token(bridgeUrl));
}

QUrl BridgeAccess::withToken(const QUrl &bridgeUrl, const QString &token)
{
    QUrl url = bridgeUrl;
    if (url.path().isEmpty()) {
        url.setPath(QStringLiteral("/"));
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("token"), token);
    // setQuery replaces the whole query, so any other query items in bridgeUrl are dropped.
    url.setQuery(query);
    return url;
}
