// Arbitrary CBOR as a fix-effect response: the JSON built for the page must stay well-formed
// and list every element the server sent.
#include "FixEffectJsonHarness.h"
#include "FuzzEnvironment.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzEnvironment::feed<FixEffectJsonHarness>(data, size);
}
