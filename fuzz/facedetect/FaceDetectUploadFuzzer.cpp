// Arbitrary uploads to ombrel-facedetect, from any local process on its port: each is answered
// with JSON, faces or a refusal, and never crashes the service. Bodies up to 64 KiB are enough
// for any header the service reads and for pictures up to its 50 megapixels.
#include "FaceDetectHarness.h"
#include "FuzzTarget.h"

OMBREL_FUZZ_TARGET_WITH_FLAGS(FaceDetectHarness, "-max_len=65536")
