// Arbitrary CBOR as a fix-effect response: the JSON built for the page must stay well-formed
// and list every element the server sent. No response needs a single allocation of 64 MB.
#include "FixEffectJsonHarness.h"
#include "FuzzTarget.h"

OMBREL_FUZZ_TARGET_WITH_FLAGS(FixEffectJsonHarness, "-malloc_limit_mb=64")
