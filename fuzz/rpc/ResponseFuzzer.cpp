// Arbitrary bytes as an assess-stock message: whatever the server or anyone else sends must be
// logged and dropped or reported, never crash.
#include "FuzzTarget.h"
#include "ResponseHarness.h"

OMBREL_FUZZ_TARGET(ResponseHarness)
