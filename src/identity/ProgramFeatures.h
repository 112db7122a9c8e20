#pragma once

#include <QFlags>

// What a program does beyond what both programs share. The layers below the programs' core
// are told these by whoever builds them, so none of them has to know which program it runs in.
enum class ProgramFeature {
    // Masks faces: reads the camera settings and knows the errors of face masking.
    FaceMasking = 0x1,
    // Also talks UDP to the assess-stock server (assessments, random stock codes).
    UdpTransport = 0x2,
};
Q_DECLARE_FLAGS(ProgramFeatures, ProgramFeature)
Q_DECLARE_OPERATORS_FOR_FLAGS(ProgramFeatures)
