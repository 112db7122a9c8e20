/*
 * Thin factories that build OnDemandService instances from settings values, one for face detection
 * and one for the assess-stock daemon.
 */
#include "BundledServices.h"

#include "FaceDetectClient.h"
#include "OnDemandService.h"

namespace {

const quint16 assessStockWebSocketPort = 11244;

} // namespace

OnDemandService *BundledServices::faceDetection(const QString &serviceUrl, QObject *parent)
{
    return FaceDetectClient::bundledService(serviceUrl, parent);
}

OnDemandService *BundledServices::assessStock(const QString &serverIp, QObject *parent)
{
    // The daemon gets the server address in numeric form on its command line.
    const QStringList arguments{QStringLiteral("--address"), OnDemandService::numericAddress(serverIp)};
    return OnDemandService::bundled(QStringLiteral("ombrel-assessd"), arguments, serverIp, assessStockWebSocketPort,
                                    parent);
}
