/*
 * Answers CBOR requests that arrive on accepted WebSocket connections. Each new connection's
 * binary messages go to answer, which counts the request and builds a reply through response and
 * one of three per-function builders. The reply is then sent, or queued with a guarded pointer to
 * its connection while answers are held. Each builder reads a page and call tag from its request,
 * records it, and puts the tag into fields of the reply; eventTag reads the same tag back from the
 * event a page receives.
 */
#include "AnsweringAssessStockServer.h"

#include <QCborArray>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

namespace {

// Names of the events whose arguments eventTag can read; any other event gives an empty tag.
const QString sellOutEvent = QStringLiteral("calculateSellOutPriceResponseEvent");
const QString fixEffectEvent = QStringLiteral("calculateFixEffectResponseEvent");
const QString assessEvent = QStringLiteral("assessOneStockResponseEvent");

// Formats the record form; for example kind "sell", page 3 and call 7 give "sell 3 7".
QString tagText(const char *kind, int page, int call)
{
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(kind)).arg(page).arg(call);
}

// Reads the tag from the first fixEffectList entry in the event's JSON text, with fixPrice as page
// and sellPrice as call, rounded to whole numbers to match the entry that fixEffectResponse sends.
QString fixEffectTag(const QString &json)
{
    const QJsonArray list =
        QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("fixEffectList")).toArray();
    const QJsonObject entry = list.first().toObject();
    return tagText("fix", qRound(entry.value(QStringLiteral("fixPrice")).toDouble()),
                   qRound(entry.value(QStringLiteral("sellPrice")).toDouble()));
}

} // namespace

AnsweringAssessStockServer::AnsweringAssessStockServer(QObject *parent)
    : QObject(parent)
{
    // Wires every accepted connection to answer; without this connection no request would be read.
    connect(&m_server, &LoopbackWebSocketServer::connectionAccepted, this, &AnsweringAssessStockServer::answerRequests);
}

bool AnsweringAssessStockServer::listen()
{
    return m_server.listen();
}

// Stops accepting new connections, then drops those already open.
void AnsweringAssessStockServer::close()
{
    m_server.close();
    closeConnections();
}

void AnsweringAssessStockServer::closeConnections()
{
    m_server.abortConnections();
}

void AnsweringAssessStockServer::holdAnswers()
{
    m_holding = true;
}

// Held answers go out in the order they were queued; a connection deleted in the meantime is
// skipped, because its QPointer then reads null.
void AnsweringAssessStockServer::releaseAnswers()
{
    m_holding = false;
    for (const auto &held : qAsConst(m_held)) {
        if (held.first) {
            held.first->sendBinaryMessage(held.second);
        }
    }
    m_held.clear();
}

QString AnsweringAssessStockServer::eventTag(const QString &event, const QVariantList &arguments)
{
    if (event == sellOutEvent) {
        // Sell-out events carry page and call as their first two arguments, as doubles that are
        // rounded; assess events carry page at argument 0 and call at argument 4.
        return tagText("sell", qRound(arguments.value(0).toDouble()), qRound(arguments.value(1).toDouble()));
    }
    if (event == fixEffectEvent) {
        return fixEffectTag(arguments.value(0).toString());
    }
    if (event == assessEvent) {
        return tagText("assess", arguments.value(0).toInt(), arguments.value(4).toInt());
    }
    return {};
}

void AnsweringAssessStockServer::answerRequests(QWebSocket *connection)
{
    connect(connection, &QWebSocket::binaryMessageReceived, this,
            [this, connection](const QByteArray &request) { answer(connection, request); });
}

void AnsweringAssessStockServer::answer(QWebSocket *connection, const QByteArray &request)
{
    // Every message counts as a request, even one that is not valid CBOR or names no known
    // function; such a message gets an empty reply and is counted only as unanswered, with nothing
    // sent back.
    ++m_requestCount;
    const QCborMap reply = response(QCborValue::fromCbor(request).toMap());
    if (reply.isEmpty()) {
        ++m_unansweredCount;
        return;
    }
    const QByteArray bytes = reply.toCborValue().toCbor();
    if (m_holding) {
        // Queued together with its connection, so releaseAnswers sends each answer on the
        // connection it belongs to, or drops it if that connection is gone.
        m_held.append({connection, bytes});
    } else {
        connection->sendBinaryMessage(bytes);
    }
}

QCborMap AnsweringAssessStockServer::response(const QCborMap &request)
{
    const QString function = request.value(QLatin1String("function")).toString();
    if (function == QLatin1String("CalculateSellOutPrice")) {
        return sellOutPriceResponse(request);
    }
    if (function == QLatin1String("CalculateFixEffect")) {
        return fixEffectResponse(request);
    }
    if (function == QLatin1String("StockAssessRequest")) {
        return stockAssessResponse(request);
    }
    return {};
}

QCborMap AnsweringAssessStockServer::sellOutPriceResponse(const QCborMap &request)
{
    // The transaction list text carries the tag; for example "2:5" comes back as quit prices 2 and
    // 5, while the fixed and sell prices are always 1 and 2.
    const QPair<int, int> tag = textTag(request.value(QLatin1String("transactionList")).toString());
    record("sell", tag);
    return QCborMap{{QStringLiteral("function"), QStringLiteral("CalculateSellOutPriceResponse")},
                    {QStringLiteral("quitFixPrice"), tag.first},
                    {QStringLiteral("quitSellPrice"), tag.second},
                    {QStringLiteral("fixPrice"), 1},
                    {QStringLiteral("sellPrice"), 2},
                    {QStringLiteral("errorCode"), 0}};
}

QCborMap AnsweringAssessStockServer::fixEffectResponse(const QCborMap &request)
{
    // Here the tag is numeric: expectedProfit is the page and holdAmount is the call, both cast to
    // int.
    const QPair<int, int> tag(int(request.value(QLatin1String("expectedProfit")).toInteger()),
                              int(request.value(QLatin1String("holdAmount")).toInteger()));
    record("fix", tag);
    const QCborMap entry{{QStringLiteral("fixPrice"), tag.first}, {QStringLiteral("sellPrice"), tag.second}};
    return QCborMap{{QStringLiteral("function"), QStringLiteral("CalculateFixEffectResponse")},
                    {QStringLiteral("fixEffectList"), QCborArray{entry}},
                    {QStringLiteral("errorCode"), 0}};
}

QCborMap AnsweringAssessStockServer::stockAssessResponse(const QCborMap &request)
{
    // The stock code carries the tag, which comes back as hold days (page) and buy amount (call);
    // the other averages are constants.
    const QPair<int, int> tag = textTag(request.value(QLatin1String("stockCode")).toString());
    record("assess", tag);
    return QCborMap{{QStringLiteral("function"), QStringLiteral("StockAssessResponse")},
                    {QStringLiteral("averageHoldDateAmount"), tag.first},
                    {QStringLiteral("averageHoldProfit"), 1.5},
                    {QStringLiteral("averageBuyInPrice"), 2.5},
                    {QStringLiteral("averageSellPrice"), 3.5},
                    {QStringLiteral("averageBuyAmount"), tag.second},
                    {QStringLiteral("errorCode"), 0}};
}

QPair<int, int> AnsweringAssessStockServer::textTag(const QString &text) const
{
    const QStringList parts = text.split(QLatin1Char(':'));
    bool pageOk = false;
    bool callOk = false;
    const int page = parts.value(0).toInt(&pageOk);
    const int call = parts.value(1).toInt(&callOk);
    // Anything other than exactly two integer parts, such as "3", "a:1", "1:2:3" or empty text,
    // cannot be read; it gets page -1 and, as its call, the number of answers recorded so far, so
    // successive unreadable requests get increasing calls.
    if (parts.size() != 2 || !pageOk || !callOk) {
        return {-1, m_answers.size()};
    }
    return {page, call};
}

void AnsweringAssessStockServer::record(const char *kind, QPair<int, int> tag)
{
    // Recorded when the reply is built, even when it is then held back.
    m_answers.append(tagText(kind, tag.first, tag.second));
}
