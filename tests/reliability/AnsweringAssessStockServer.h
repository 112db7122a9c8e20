#pragma once

#include "LoopbackWebSocketServer.h"

#include <QByteArray>
#include <QCborMap>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QWebSocket;

// An assess-stock server on ws://127.0.0.1:11244 that answers every request at once, so a
// program can be kept busy for as long as a test likes. Each answer echoes a tag of its
// request, so that whoever receives it can tell which call it belongs to:
//
//   calculateSellOutPrice("<page>:<call>")  -> prices <page>, <call>, 1, 2
//   calculateFixEffect(<page>, ..., <call> as holdAmount, ...) -> one entry <page>/<call>
//   assessOneStock("<page>:<call>", ...)    -> hold days <page>, buy amount <call>
//
// A request whose tag cannot be read is answered with page -1 and the running count of
// answers. Every answer is also recorded as "<kind> <page> <call>", in sending order.
class AnsweringAssessStockServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 port = 11244;

    explicit AnsweringAssessStockServer(QObject *parent = nullptr);

    bool listen();
    void close();
    // Drops every open connection from this side, as a server that goes down does.
    void closeConnections();
    // While holding, answers are kept back; releasing sends them in order.
    void holdAnswers();
    void releaseAnswers();

    int connectionCount() const { return m_server.connectionCount(); }
    int requestCount() const { return m_requestCount; }
    // Requests that were not one CBOR map naming a known function.
    int unansweredCount() const { return m_unansweredCount; }
    QStringList answers() const { return m_answers; }

    // The tag an answer carries, as a page sees it in the event of that answer; empty for
    // events that answer nothing.
    static QString eventTag(const QString &event, const QVariantList &arguments);

private:
    void answerRequests(QWebSocket *connection);
    void answer(QWebSocket *connection, const QByteArray &request);
    QCborMap response(const QCborMap &request);
    QCborMap sellOutPriceResponse(const QCborMap &request);
    QCborMap fixEffectResponse(const QCborMap &request);
    QCborMap stockAssessResponse(const QCborMap &request);
    // Page and call of a "<page>:<call>" text; page -1 for any other text.
    QPair<int, int> textTag(const QString &text) const;
    void record(const char *kind, QPair<int, int> tag);

    LoopbackWebSocketServer m_server{QStringLiteral("answering assess-stock server"), port};
    bool m_holding = false;
    QList<QPair<QPointer<QWebSocket>, QByteArray>> m_held;
    int m_requestCount = 0;
    int m_unansweredCount = 0;
    QStringList m_answers;
};
