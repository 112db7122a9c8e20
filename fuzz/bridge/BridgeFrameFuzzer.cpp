// Arbitrary text frames from a page on the bridge: whatever a page sends must be dropped or
// answered, never crash the program or take core away from the next page.
#include "BridgeFrameHarness.h"
#include "FuzzEnvironment.h"

// Qt 5.15's JSON parser leaks the earlier value of a duplicated key when that value is an
// array or object (reported/duplicate-key-leak.json); every frame passes through it, so leak
// checking would stop each run at the first such input. Memory that grows with the inputs
// still ends a run through -rss_limit_mb, and the sanitized test suite replays the seeds with
// leak checking on.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv, {"-detect_leaks=0"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzEnvironment::feed<BridgeFrameHarness>(data, size);
}
