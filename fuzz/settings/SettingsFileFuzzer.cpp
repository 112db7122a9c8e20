// Arbitrary bytes as the settings files: a broken file keeps its defaults, it never stops a
// program from starting.
#include "FuzzTarget.h"
#include "SettingsFileHarness.h"

OMBREL_FUZZ_TARGET(SettingsFileHarness)
