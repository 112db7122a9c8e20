#include "ServiceProcess.h"

#include <csignal>
#include <sys/prctl.h>

void ServiceProcess::setupChildProcess()
{
    // Runs in the child between fork and exec: only async-signal-safe calls belong here.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}
