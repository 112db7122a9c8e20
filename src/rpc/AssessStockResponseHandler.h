#pragma once

#include "ClassLogger.h"
#include "ErrorCodeTranslator.h"
#include "MessageFactory.h"

#include <QByteArray>
#include <QCborMap>
#include <QObject>
#include <QString>

// Turns one received assess-stock message into the report it stands for. Both transports
// hand every message they receive to their own instance, so responses are decoded the same
// way whichever transport carried them.
class AssessStockResponseHandler : public QObject {
    Q_OBJECT
public:
    explicit AssessStockResponseHandler(ProgramFeatures features, QObject *parent = nullptr);

    // Never fails: bytes that are not one CBOR map, or a map naming no known response, are
    // logged and dropped.
    void processMessage(const QByteArray &message);
    // Reports a code with its translated text; the text is looked up by the code's low
    // 32 bits.
    void reportErrorCode(qint64 errorCode);

signals:
    void shouldReportStockAssessResponse(int averageHoldDateAmount, float averageHoldProfit, float averageBuyInPrice,
                                         float averageSellPrice, int averageBuyAmount);
    void shouldReportCalculateSellOutPriceResponse(float quitFixPrice, float quitSellPrice, float fixPrice,
                                                   float sellPrice);
    void shouldReportCalculateFixEffectResponse(const QString &fixEffectResponseJson);
    void shouldReportRandomStockCodeResponse(const QString &stockCode);
    void shouldReportErrorCode(qint64 errorCode, const QString &errorMessage);

private:
    QCborMap decode(const QByteArray &message) const;
    void dispatch(const QString &function, const QCborMap &response);
    void reportStockAssessResponse(const QCborMap &response);
    void reportCalculateSellOutPriceResponse(const QCborMap &response);
    void reportCalculateFixEffectResponse(const QCborMap &response);
    void reportRandomStockCodeResponse(const QCborMap &response);

    ClassLogger m_logger{"AssessStockResponseHandler"};
    MessageFactory m_messageFactory;
    ErrorCodeTranslator m_errorCodeTranslator;
};
