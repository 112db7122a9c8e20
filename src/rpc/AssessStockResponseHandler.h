#pragma once

#include "ClassLogger.h"
#include "ErrorCodeTranslator.h"
#include "MessageFactory.h"
#include "PendingRequests.h"

#include <QByteArray>
#include <QCborMap>
#include <QObject>
#include <QString>

// Turns one received assess-stock message into the report it stands for, and a request that
// gets no answer into an error. Both transports hand every request they send and every
// message they receive to their own instance, so responses are decoded and waited for the
// same way whichever transport carried them.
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
    // The request is waited for: its answer ends the wait, and without one in time it is
    // reported as NoAnswer.
    void requestSent(const QCborMap &request);
    // No request sent so far can be answered any more (the connection is gone): each one
    // still waiting is reported as NoAnswer at once.
    void abandonPendingRequests();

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
    PendingRequests m_pendingRequests;
};
