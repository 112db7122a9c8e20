// Arbitrary replies of the face-detection service: a reply may list anything, the masker must
// paint what it can and never crash.
#include "FaceReplyHarness.h"
#include "FuzzEnvironment.h"

// Replies go through Qt 5.15's JSON parser, which leaks the earlier value of a duplicated key
// (see fuzz/bridge/reported); leak checking would stop every run at the first such reply.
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
    return FuzzEnvironment::feed<FaceReplyHarness>(data, size);
}
