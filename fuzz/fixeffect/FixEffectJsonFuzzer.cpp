// Arbitrary CBOR as a fix-effect response: the JSON built for the page must stay well-formed
// and list every element the server sent.
#include "FixEffectJsonHarness.h"
#include "FuzzTarget.h"

OMBREL_FUZZ_TARGET(FixEffectJsonHarness)
