#pragma once

#include "ClassLogger.h"

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
#include <QObject>
#include <QString>

// Builds the assess-stock requests and their wire bytes, and turns a fix-effect response
// into the JSON text the page displays. The request builders are shared by both
// transports, so a request looks the same whichever carries it.
class MessageFactory : public QObject {
    Q_OBJECT
public:
    explicit MessageFactory(QObject *parent = nullptr);

    QString constructFixEffectResponseJson(const QCborValue &message) const;

    static QCborMap stockAssessRequest(const QString &stockCode, float initialMoney, float targetProfit);
    static QCborMap calculateSellOutPriceRequest(const QString &priceTransactionListJson);
    static QCborMap calculateFixEffectRequest(int targetProfit, float holdPrice, int holdAmount, float fixLowPrice,
                                              float fixHighPrice, int fixMoney);
    static QCborMap generateRandomStockCodeRequest();
    // The function of the response that answers a request; empty for a request of no known
    // function.
    static QString answerFunction(const QCborMap &request);

    // A definite-length map in insertion order, doubles always in 8 bytes, integers in
    // their shortest form and no tags.
    static QByteArray serializeRequest(const QCborMap &request);

private:
    // A price of a fix-effect element; 0 for a missing, non-numeric or non-finite value.
    double finitePrice(const QCborMap &fixEffect, QLatin1String key) const;

    ClassLogger m_logger{"MessageFactory"};
};
