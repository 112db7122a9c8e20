#pragma once

#include "ConfigurationHolder.h"

#include <QObject>
#include <QString>

class HoarLogic;

// The object published to the page as "core": its slots are what the page calls, its
// signals what the page hears. It holds no logic; the controller wires every should...
// signal to the handler that does the work.
//
// The two programs publish different tables. This header is compiled once per program,
// with OMBREL_QUILLET or OMBREL_BRANTLE defined; the #if blocks below are the whole
// difference, kept in declaration order. The controller's routes follow the same blocks.
class WebChannelEntryPoint : public QObject {
    Q_OBJECT
public:
    explicit WebChannelEntryPoint(ProgramFeatures features, QObject *parent = nullptr);

    void setHoarLogic(HoarLogic *logic);

Q_SIGNALS:
#ifdef OMBREL_QUILLET
    void md5ResultEvent(QString md5result, bool gotResult);
#endif
    void shouldSavePhoto();
    void speechStartedEvent(QString textToDisplayQ, int duration);
    void calculateSellOutPriceResponseEvent(float quitFixPrice, float quitSellPrice, float fixPrice, float sellPrice);
    void calculateFixEffectResponseEvent(QString fixEffectJson);
    void assessOneStockResponseEvent(int holdDateAmount, float holdProfit, float buyInPrice, float sellPrice,
                                     int averageBuyAmount);
    void webSocketDisconnectedEvent();
    void randomStockCodeResponseEvent(QString stockCode);
#ifdef OMBREL_QUILLET
    void shouldAssessOneStock(QString stockCode);
#else
    void shouldAssessOneStock(QString stockCode, float initialMoney, float targetProfit);
#endif
    void shouldWirteClipboard(QString stockCodetextInputtext);
    void shouldCalculateSellOutPrice(QString priceTransactionListJson);
#ifdef OMBREL_QUILLET
    void shouldCalculateMd5(QString fileName);
#endif
    void shouldCalculateFixEffect(int targetProfit, float holdPrice, int holdAmount, float fixLowPrice,
                                  float fixHighPrice, int fixMoney);
#ifdef OMBREL_BRANTLE
    void shouldGenerateRandomStockCode();
#endif
    void shouldQuit(qint64 timeStamp);
    void qrCodeScanResultEvent(QString resultString);
    void errorOccurredEvent(int errorCode, QString errorMessage);
    void macroFinishedEvent(QString macroId, QString macroResult);
    void macroVoiceFinishedEvent(QString macroId, QString macroResult);
    void voiceControlEvent(QString actionName);
    void touchKeepAliveEvent();
    void applicationStateChangedEvent(Qt::ApplicationState state);
    void qrOcrHybridScanResultEvent(QString message);
#ifdef OMBREL_BRANTLE
    void humanBodyDetectStatusEvent(int detectStatus);
#endif
    void translateResponseEvent(QString translateResponse);
    void sendText(QString text);

public Q_SLOTS:
    void writeClipboard(QString stockCodetextInputtext);
    void quit();
#ifdef OMBREL_QUILLET
    void assessOneStock(QString stockCode);
#else
    void assessOneStock(QString stockCode, float initialMoney, float targetProfit);
    void generateRandomStockCode();
#endif
    void savePhoto();
    void calculateSellOutPrice(QString priceTransactionListJson);
#ifdef OMBREL_QUILLET
    void calculateMd5(QString fileName);
#endif
    void calculateFixEffect(int targetProfit, float holdPrice, int holdAmount, float fixLowPrice, float fixHighPrice,
                            int fixMoney);

private:
    com::orvanta::vantix::ConfigurationHolder m_configuration;
};
