#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

// What every libFuzzer target of this tree sets up once, from LLVMFuzzerInitialize: an
// application object (the settings directory and the sockets need one), silence from
// log4cxx and Qt (formatting lines nobody reads only slows the search down), and limits that
// keep one slow input from stalling a bounded run.
class FuzzEnvironment {
public:
    FuzzEnvironment() = delete;

    // Adds "-timeout=10", "-rss_limit_mb=2048" and a target's own flags to the arguments that
    // libFuzzer parses next, unless the command line names them itself.
    static void setUp(int *argc, char ***argv, std::initializer_list<const char *> targetFlags = {});

    // Runs one input through the target's harness, built on first use; a failure the harness
    // reports is printed and ends the run like a crash, so libFuzzer keeps the input.
    template <typename Harness> static int feed(const uint8_t *data, size_t size)
    {
        static Harness harness;
        // Raw data without a copy, so that reading past the input's end is caught.
        const QString failure =
            harness.run(QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(size)));
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "harness failure: %s\n", qPrintable(failure));
            std::abort();
        }
        return 0;
    }

private:
    static void addDefaultFlags(int *argc, char ***argv, std::initializer_list<const char *> targetFlags);
    static void silenceLogging();
};
