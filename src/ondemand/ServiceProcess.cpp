#include "ServiceProcess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

void ServiceProcess::setupChildProcess()
{
    // Runs in the child between fork and exec: only async-signal-safe calls belong here.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A process group of its own: Ctrl-C on the terminal is for the program, which stops
    // cleanly and then stops the service, rather than for a service still answering it.
    setpgid(0, 0);
}
