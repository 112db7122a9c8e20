// Arbitrary text frames from a page on the bridge: whatever a page sends must be dropped or
// answered, never crash the program or take core away from the next page.
#include "BridgeFrameHarness.h"
#include "FuzzTarget.h"

OMBREL_FUZZ_TARGET_WITHOUT_LEAK_CHECKS(BridgeFrameHarness)
