/*
 * Holds the two fixed profiles as function-local statics, plus a file-level pointer to the one in
 * use.
 */
#include "ProgramProfile.h"

namespace {
// Quillet is the selection until select() replaces it. select keeps only the address, so the
// profile passed must outlive every later current() call.
const ProgramProfile *selectedProfile = &ProgramProfile::quillet();
}

const ProgramProfile &ProgramProfile::quillet()
{
    static const ProgramProfile profile{QStringLiteral("Quillet"), 1926, true, false,
                                        QStringLiteral("qrc:/Orrery.20190729.080241.791.1080.1.jpg")};
    return profile;
}

const ProgramProfile &ProgramProfile::brantle()
{
    static const ProgramProfile profile{QStringLiteral("Brantle"), 9502, false, true,
                                        QStringLiteral("qrc:/Orrery.20190706.175325.111.1080.1.webp")};
    return profile;
}

const ProgramProfile &ProgramProfile::current()
{
    return *selectedProfile;
}

void ProgramProfile::select(const ProgramProfile &profile)
{
    selectedProfile = &profile;
}
