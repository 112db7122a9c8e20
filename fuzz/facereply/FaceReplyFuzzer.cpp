// Arbitrary replies of the face-detection service: a reply may list anything, the masker must
// paint what it can and never crash.
#include "FaceReplyHarness.h"
#include "FuzzEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzEnvironment::feed<FaceReplyHarness>(data, size);
}
