#pragma once

#include "FuzzEnvironment.h"

#include <cstddef>
#include <cstdint>

// Set-up once, with the target's own libFuzzer flags, if any.
#define OMBREL_FUZZ_INITIALIZE(...)                                                                                    \
    extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)                                                       \
    {                                                                                                                  \
        FuzzEnvironment::setUp(argc, argv, {__VA_ARGS__});                                                             \
        return 0;                                                                                                      \
    }

// Every input goes to Harness.
#define OMBREL_FUZZ_FEED(Harness)                                                                                      \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)                                            \
    {                                                                                                                  \
        return FuzzEnvironment::feed<Harness>(data, size);                                                             \
    }

// The entry points of a libFuzzer target: set up once, then every input goes to Harness, a
// class with QString run(const QByteArray &input) that returns what went wrong, if anything.
#define OMBREL_FUZZ_TARGET(Harness)                                                                                    \
    OMBREL_FUZZ_INITIALIZE()                                                                                           \
    OMBREL_FUZZ_FEED(Harness)

// The same with libFuzzer flags of the target's own, such as "-max_len=65536", that the
// command line can still override.
#define OMBREL_FUZZ_TARGET_WITH_FLAGS(Harness, ...)                                                                    \
    OMBREL_FUZZ_INITIALIZE(__VA_ARGS__)                                                                                \
    OMBREL_FUZZ_FEED(Harness)

// For harnesses whose inputs pass through Qt 5.15's JSON parser, which leaks the earlier value
// of a duplicated key when it is an array or object (bridge/reported/duplicate-key-leak.json):
// leak checking would stop every run at the first such input. Memory that grows with the
// inputs still ends a run through -rss_limit_mb, and the sanitized test suite replays the
// stored inputs with leak checking on.
#define OMBREL_FUZZ_TARGET_WITHOUT_LEAK_CHECKS(Harness)                                                                \
    extern "C" const char *__asan_default_options()                                                                    \
    {                                                                                                                  \
        return "detect_leaks=0";                                                                                       \
    }                                                                                                                  \
    OMBREL_FUZZ_INITIALIZE("-detect_leaks=0")                                                                          \
    OMBREL_FUZZ_FEED(Harness)
