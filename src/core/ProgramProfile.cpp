/*
 * Builds each program's fixed profile: application name, bridge port, photo resource and the one
 * feature it adds. Only the accessor of the program being compiled exists.
 */
#include "ProgramProfile.h"

#ifdef OMBREL_QUILLET
const ProgramProfile &ProgramProfile::quillet()
{
    // This is a function-local static, built on the first call, so every caller shares one
    // profile.
    static const ProgramProfile profile{QStringLiteral("Quillet"), 1926,
                                        QStringLiteral("qrc:/Orrery.20190729.080241.791.1080.1.jpg"),
                                        ProgramFeature::FaceMasking};
    return profile;
}
#endif

#ifdef OMBREL_BRANTLE
const ProgramProfile &ProgramProfile::brantle()
{
    static const ProgramProfile profile{QStringLiteral("Brantle"), 9502,
                                        QStringLiteral("qrc:/Orrery.20190706.175325.111.1080.1.webp"),
                                        ProgramFeature::UdpTransport};
    return profile;
}
#endif
