/*
 * Declares static builders for each request the client sends to the assess server, a transaction
 * record for the sell-out request, and the encoder from request map to CBOR bytes.
 */
#pragma once

#include <QCborMap>
#include <QString>
#include <QVector>

// Requests as the Brantle client writes them.
class AssessRequests {
public:
    // One trade of a sell-out request; its fields are copied unchanged into the JSON list.
    struct Transaction {
        QString type;
        double price;
        qint64 amount;
    };

    static QCborMap stockAssess(const QString &stockCode, double moneyInput, double expectedProfit);
    static QCborMap sellOutPrice(const QString &transactionListJson);
    static QCborMap sellOutPrice(const QVector<Transaction> &transactions, qint64 targetProfit);
    static QCborMap fixEffect(double holdPrice, qint64 moneyInput, qint64 holdAmount, double fixLowPrice,
                              double fixHighPrice, qint64 expectedProfit);
    static QCborMap randomStockCode();

    static QString transactionListJson(const QVector<Transaction> &transactions, qint64 targetProfit);
    static QByteArray encode(const QCborMap &request);
};
