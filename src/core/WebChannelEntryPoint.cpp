/*
 * Turns each call the page makes on the published object into the matching should... signal,
 * adding only a time stamp to quit. It also relays the controller's error reports to the page. The
 * request slots follow the program the file is compiled for, mirroring the header's blocks.
 */
#include "WebChannelEntryPoint.h"

#include "HoarLogic.h"

#include <QDateTime>

WebChannelEntryPoint::WebChannelEntryPoint(ProgramFeatures features, QObject *parent)
    : QObject(parent)
    , m_configuration(features)
{
    // The channel can only forward signal arguments whose types are registered.
    qRegisterMetaType<Qt::ApplicationState>("Qt::ApplicationState");
}

void WebChannelEntryPoint::setHoarLogic(HoarLogic *logic)
{
    // The lambda takes only the first two of the signal's four arguments. Details and severity are
    // dropped, and the code reaches the page as a plain int.
    connect(logic, &HoarLogic::shouldReportErrorCode, this,
            [this](ErrorCodeContainer::ErrorCode errorCode, const QString &errorMessage) {
                Q_EMIT errorOccurredEvent(errorCode, errorMessage);
            });
}

void WebChannelEntryPoint::writeClipboard(QString stockCodetextInputtext)
{
    Q_EMIT shouldWirteClipboard(stockCodetextInputtext);
}

void WebChannelEntryPoint::quit()
{
    // The time of the call, in milliseconds since the epoch, lets the controller tell this request
    // apart from ones older than its own start.
    Q_EMIT shouldQuit(QDateTime::currentMSecsSinceEpoch());
}

#ifdef OMBREL_QUILLET
void WebChannelEntryPoint::assessOneStock(QString stockCode)
{
    Q_EMIT shouldAssessOneStock(stockCode);
}

void WebChannelEntryPoint::calculateMd5(QString fileName)
{
    Q_EMIT shouldCalculateMd5(fileName);
}
#else
// Brantle's form also carries the starting money and the target profit.
void WebChannelEntryPoint::assessOneStock(QString stockCode, float initialMoney, float targetProfit)
{
    Q_EMIT shouldAssessOneStock(stockCode, initialMoney, targetProfit);
}

void WebChannelEntryPoint::generateRandomStockCode()
{
    Q_EMIT shouldGenerateRandomStockCode();
}
#endif

void WebChannelEntryPoint::savePhoto()
{
    Q_EMIT shouldSavePhoto();
}

void WebChannelEntryPoint::calculateSellOutPrice(QString priceTransactionListJson)
{
    Q_EMIT shouldCalculateSellOutPrice(priceTransactionListJson);
}

void WebChannelEntryPoint::calculateFixEffect(int targetProfit, float holdPrice, int holdAmount, float fixLowPrice,
                                              float fixHighPrice, int fixMoney)
{
    Q_EMIT shouldCalculateFixEffect(targetProfit, holdPrice, holdAmount, fixLowPrice, fixHighPrice, fixMoney);
}
