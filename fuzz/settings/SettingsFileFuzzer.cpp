// Arbitrary bytes as the settings files: a broken file keeps its defaults, it never stops a
// program from starting.
#include "FuzzEnvironment.h"
#include "SettingsFileHarness.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzEnvironment::feed<SettingsFileHarness>(data, size);
}
