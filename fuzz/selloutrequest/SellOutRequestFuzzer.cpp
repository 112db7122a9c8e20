// Arbitrary transaction-list text from the page: the request that carries it must stay
// well-formed and carry the text unchanged.
#include "FuzzEnvironment.h"
#include "SellOutRequestHarness.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return FuzzEnvironment::feed<SellOutRequestHarness>(data, size);
}
