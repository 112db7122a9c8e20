// Arbitrary transaction-list text from the page: the request that carries it must stay
// well-formed and carry the text unchanged.
#include "FuzzTarget.h"
#include "SellOutRequestHarness.h"

OMBREL_FUZZ_TARGET(SellOutRequestHarness)
