// Arbitrary bytes as a request to ombrel-assessd, from any local process on its WebSocket or
// UDP port: each is answered or logged and dropped, never crashes the server. Messages up to
// the 64 KiB that both transports let through; none needs a single allocation of 64 MB.
#include "AssessRequestHarness.h"
#include "FuzzTarget.h"

OMBREL_FUZZ_TARGET_WITH_FLAGS(AssessRequestHarness, "-max_len=65536", "-malloc_limit_mb=64")
