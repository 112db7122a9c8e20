#pragma once

#include <QString>

// What tells the two programs apart. Everything that differs between Quillet and Brantle
// at run time is read from here; main() selects the profile before anything else is built.
struct ProgramProfile {
    QString applicationName;
    quint16 bridgePort = 0;
    // Quillet masks faces: it reads the camera settings, reports network errors of the
    // face-detection service and wires the masking routes.
    bool hasFaceMasking = false;
    // Brantle also talks UDP to the assess-stock server.
    bool hasUdpTransport = false;
    QString photoResourceUrl;

    static const ProgramProfile &quillet();
    static const ProgramProfile &brantle();

    static const ProgramProfile &current();
    static void select(const ProgramProfile &profile);
};
