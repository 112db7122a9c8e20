#pragma once

#include <QString>

class OnDemandService;
class QObject;

// The local services that an installed program starts when a request needs them, set up from
// the program's settings. Each is null when the program does not sit in the installed layout
// (as in the build tree): requests then go out as they are.
class BundledServices {
public:
    BundledServices() = delete;

    // serviceUrl is where Quillet uploads pictures.
    static OnDemandService *faceDetection(const QString &serviceUrl, QObject *parent);
    // serverIp is the assess-stock server's address; the service answers on its WebSocket port.
    static OnDemandService *assessStock(const QString &serverIp, QObject *parent);
};
