#pragma once

#include "AssessStockResponseHandler.h"
#include "ClassLogger.h"
#include "ConfigurationHolder.h"

#include <QByteArray>
#include <QCborMap>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QObject>
#include <QString>
#include <QUdpSocket>

// Talks to the assess-stock server over UDP: each request is one datagram to the server's
// port 12091, each datagram from there is one response. Nothing is acknowledged or repeated:
// a request that gets no answer in time is reported as NoAnswer.
class AssessStockServerCommander : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 serverPort = 12091;
    // The largest payload of one UDP datagram over IPv4.
    static constexpr int largestDatagram = 65507;

    explicit AssessStockServerCommander(ProgramFeatures features, QObject *parent = nullptr);

    // A request that cannot be sent (too large for a datagram, or refused by the socket) is
    // reported as an error instead of vanishing.
    void requestAssessStockServer(const QCborMap &request);
    // Handles every datagram waiting on the socket, each on its own.
    void processMessage();

signals:
    void shouldReportStockAssessResponse(int averageHoldDateAmount, float averageHoldProfit, float averageBuyInPrice,
                                         float averageSellPrice, int averageBuyAmount);
    void shouldReportCalculateSellOutPriceResponse(float quitFixPrice, float quitSellPrice, float fixPrice,
                                                   float sellPrice);
    void shouldReportCalculateFixEffectResponse(const QString &fixEffectResponseJson);
    void shouldReportRandomStockCodeResponse(const QString &stockCode);
    void shouldReportErrorCode(qint64 errorCode, const QString &errorMessage);

private:
    void bindSocket();
    bool send(const QByteArray &content);
    bool isFromServer(const QNetworkDatagram &datagram) const;

    ClassLogger m_logger{"AssessStockServerCommander"};
    AssessStockResponseHandler m_responseHandler;
    QUdpSocket m_udpSocket;
    com::orvanta::vantix::ConfigurationHolder m_configurationHolder;
    QString m_assessStockServerIp = QStringLiteral("127.0.0.1");
    // Parsed once: the address text is taken as a numeric address, never resolved.
    QHostAddress m_serverAddress;
};
