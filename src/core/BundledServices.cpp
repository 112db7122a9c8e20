#include "BundledServices.h"

#include "OnDemandService.h"

#include <QUrl>

namespace {

const quint16 assessStockWebSocketPort = 11244;

OnDemandService *bundled(const QString &name, const QStringList &arguments, const QString &host, quint16 port,
                         QObject *parent)
{
    const QString executable = OnDemandService::bundledExecutable(name);
    if (executable.isEmpty()) {
        return nullptr;
    }
    return new OnDemandService(executable, arguments, host, port, parent);
}

} // namespace

OnDemandService *BundledServices::faceDetection(const QString &serviceUrl, QObject *parent)
{
    const QUrl url(serviceUrl, QUrl::TolerantMode);
    const auto port = static_cast<quint16>(url.port(80));
    const QStringList arguments{QStringLiteral("--address"), OnDemandService::numericAddress(url.host()),
                                QStringLiteral("--port"), QString::number(port)};
    return bundled(QStringLiteral("ombrel-facedetect"), arguments, url.host(), port, parent);
}

OnDemandService *BundledServices::assessStock(const QString &serverIp, QObject *parent)
{
    const QStringList arguments{QStringLiteral("--address"), OnDemandService::numericAddress(serverIp)};
    return bundled(QStringLiteral("ombrel-assessd"), arguments, serverIp, assessStockWebSocketPort, parent);
}
