// Arbitrary network files: the service must refuse what it cannot run and never crash.
#include "FuzzTarget.h"
#include "OnnxModelHarness.h"

OMBREL_FUZZ_TARGET(OnnxModelHarness)
