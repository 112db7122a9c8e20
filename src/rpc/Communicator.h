#pragma once

#include "ClassLogger.h"
#include "ConfigurationHolder.h"
#include "ErrorCodeTranslator.h"

#include <QObject>
#include <QString>

#include <functional>

class AssessStockServerWorker;
class AssessStockServerWorkerWebSocket;
class OnDemandService;

// The logic controller's single entry into the assess-stock service. It picks the transport
// for each request from the protocol setting and re-emits every report of either transport,
// so the controller wires one object whatever carries the requests.
class Communicator : public QObject {
    Q_OBJECT
public:
    explicit Communicator(ProgramFeatures features, QObject *parent = nullptr);

    // With a service, each request first waits for the assess-stock server to answer (and
    // for the WebSocket to open, when it goes over the WebSocket), and the server is started
    // when it is needed; a server that cannot be had fails the request with 200010. Without
    // one, requests are sent at once.
    void setOnDemandService(OnDemandService *service) { m_onDemandService = service; }

public slots:
    // Over UDP when the protocol is exactly "udp", otherwise over the WebSocket. Without the
    // UDP transport no assessments and no random-stock-code requests are sent.
    void assessOneStock(const QString &stockCode, float initialMoney, float targetProfit);
    void calculateFixEffect(int targetProfit, float holdPrice, int holdAmount, float fixLowPrice, float fixHighPrice,
                            int fixMoney);
    void calculateSellOutPrice(const QString &priceTransactionListJson);
    // Always over UDP, whatever the protocol.
    void generateRandomStockCode();

signals:
    void shouldReportRandomStockCodeResponse(const QString &stockCode);
    void shouldReportCalculateFixEffectResponse(const QString &fixEffectResponseJson);
    void shouldReportCalculateSellOutPriceResponse(float quitFixPrice, float quitSellPrice, float fixPrice,
                                                   float sellPrice);
    void webSocketDisconnected();
    void shouldReportStockAssessResponse(int averageHoldDateAmount, float averageHoldProfit, float averageBuyInPrice,
                                         float averageSellPrice, int averageBuyAmount);
    void shouldReportErrorCode(qint64 errorCode, const QString &errorMessage);

private:
    void setUpWorkers(ProgramFeatures features);
    bool sendsOverUdp() const;
    void whenServerAnswers(bool overUdp, const std::function<void()> &request);
    void reportNotSent(const QString &reason);

    ClassLogger m_logger{"Communicator"};
    com::orvanta::vantix::ConfigurationHolder m_configurationHolder;
    QString m_protocol = QStringLiteral("amqp");
    // Null in a program without the UDP transport.
    AssessStockServerWorker *m_worker = nullptr;
    AssessStockServerWorkerWebSocket *m_workerWebSocket = nullptr;
    OnDemandService *m_onDemandService = nullptr;
    ErrorCodeTranslator m_errorCodeTranslator;
};
