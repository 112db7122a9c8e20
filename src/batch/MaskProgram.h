#pragma once

#include <QStringList>

// ombrel-mask from its command line to its exit status: 0 when every picture was masked, 1
// when some were not, 2 for a wrong command line (nothing is done then). Interrupted (Ctrl-C,
// SIGTERM, SIGHUP), it starts no further picture, finishes the copies being written, prints
// its summary and ends by that signal.
class MaskProgram {
public:
    enum ExitStatus { AllMasked = 0, SomeFailed = 1, WrongCommandLine = 2 };

    MaskProgram() = delete;

    // arguments as the program gets them, its own name first. Runs its own event loop; needs
    // a QCoreApplication.
    static int run(const QStringList &arguments);
};
