// Arbitrary bytes as an assess-stock message: whatever the server or anyone else sends must be
// logged and dropped or reported, never crash. No message needs a single allocation of 64 MB:
// one that makes the parser reserve more is a finding.
#include "FuzzTarget.h"
#include "ResponseHarness.h"

OMBREL_FUZZ_TARGET_WITH_FLAGS(ResponseHarness, "-malloc_limit_mb=64")
