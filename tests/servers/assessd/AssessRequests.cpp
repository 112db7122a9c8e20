/*
 * Builds the client's requests as CBOR maps. The "function" key names the server call and the
 * other keys carry its arguments. The sell-out request is the odd one out: its transactions are
 * passed as a compact JSON text inside the map, built by transactionListJson. encode turns a map
 * into the bytes that go on the wire.
 */
#include "AssessRequests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QCborMap AssessRequests::stockAssess(const QString &stockCode, double moneyInput, double expectedProfit)
{
    QCborMap request;
    // The server picks the call by this string, so it must match the server's function names
    // exactly.
    request.insert(QStringLiteral("function"), QStringLiteral("StockAssessRequest"));
    request.insert(QStringLiteral("stockCode"), stockCode);
    request.insert(QStringLiteral("moneyInput"), moneyInput);
    request.insert(QStringLiteral("expectedProfit"), expectedProfit);
    return request;
}

QCborMap AssessRequests::sellOutPrice(const QString &transactionListJson)
{
    QCborMap request;
    request.insert(QStringLiteral("function"), QStringLiteral("CalculateSellOutPrice"));
    // The transaction list is stored as a JSON string value, not as a CBOR array.
    request.insert(QStringLiteral("transactionList"), transactionListJson);
    return request;
}

QCborMap AssessRequests::sellOutPrice(const QVector<Transaction> &transactions, qint64 targetProfit)
{
    // Builds that JSON text from structured transactions and then reuses the string overload.
    return sellOutPrice(transactionListJson(transactions, targetProfit));
}

QCborMap AssessRequests::fixEffect(double holdPrice, qint64 moneyInput, qint64 holdAmount, double fixLowPrice,
                                   double fixHighPrice, qint64 expectedProfit)
{
    QCborMap request;
    request.insert(QStringLiteral("function"), QStringLiteral("CalculateFixEffect"));
    request.insert(QStringLiteral("holdPrice"), holdPrice);
    // qint64 arguments go in as CBOR integers and double arguments as CBOR floats, so the server
    // sees the two kinds as different types.
    request.insert(QStringLiteral("moneyInput"), moneyInput);
    request.insert(QStringLiteral("holdAmount"), holdAmount);
    request.insert(QStringLiteral("fixLowPrice"), fixLowPrice);
    request.insert(QStringLiteral("fixHighPrice"), fixHighPrice);
    request.insert(QStringLiteral("expectedProfit"), expectedProfit);
    return request;
}

QCborMap AssessRequests::randomStockCode()
{
    QCborMap request;
    request.insert(QStringLiteral("function"), QStringLiteral("GenerateRandomStockCode"));
    return request;
}

QString AssessRequests::transactionListJson(const QVector<Transaction> &transactions, qint64 targetProfit)
{
    QJsonArray list;
    for (const Transaction &transaction : transactions) {
        // One JSON object per transaction, in the order of the input vector.
        list.append(QJsonObject{{QStringLiteral("type"), transaction.type},
                                {QStringLiteral("price"), transaction.price},
                                {QStringLiteral("amount"), transaction.amount}});
    }
    // QJsonObject keeps its keys sorted, so targetProfit comes before transactionList in the text,
    // e.g. {"targetProfit":1000,"transactionList":[...]}.
    const QJsonObject root{{QStringLiteral("transactionList"), list}, {QStringLiteral("targetProfit"), targetProfit}};
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

QByteArray AssessRequests::encode(const QCborMap &request)
{
    // The map is wrapped as one CBOR value so that it serializes as a single top-level item.
    return request.toCborValue().toCbor();
}
