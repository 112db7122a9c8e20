#pragma once

#include "ProgramFeatures.h"

#include <QString>

// Everything that tells the two programs apart at run time. Each program's entry file names
// its profile and start-up hands the profile down to whatever behaves differently; nothing
// reads it from a global.
//
// The page contract differs too, at compile time (WebChannelEntryPoint.h): this folder is
// built once per program, and each build offers only its own program's profile, so a
// program cannot run one program's page contract with the other's profile.
struct ProgramProfile {
    QString applicationName;
    quint16 bridgePort = 0;
    QString photoResourceUrl;
    ProgramFeatures features;

#ifdef OMBREL_QUILLET
    static const ProgramProfile &quillet();
#endif
#ifdef OMBREL_BRANTLE
    static const ProgramProfile &brantle();
#endif
};
