// Arbitrary replies of the face-detection service: a reply may list anything, the masker must
// paint what it can and never crash.
#include "FaceReplyHarness.h"
#include "FuzzTarget.h"

OMBREL_FUZZ_TARGET_WITHOUT_LEAK_CHECKS(FaceReplyHarness)
