#include "StopSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>

namespace {

constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's write end, where the handler leaves the signal's number for the event loop.
volatile sig_atomic_t pipeWriteEnd = -1;

void onSignal(int signal)
{
    const int savedErrno = errno;
    const char number = static_cast<char>(signal);
    // When the pipe is full it holds signals enough to stop.
    [[maybe_unused]] const ssize_t written = ::write(pipeWriteEnd, &number, 1);
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    pipeWriteEnd = m_pipe[1];
    auto *notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &StopSignals::readPipe);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (size_t i = 0; i < std::size(caught); ++i) {
        sigaction(caught[i], nullptr, &m_former[i]);
        if (m_former[i].sa_handler != SIG_IGN) {
            sigaction(caught[i], &action, nullptr);
        }
    }
}

StopSignals::~StopSignals()
{
    if (m_pipe[0] < 0) {
        return;
    }
    for (size_t i = 0; i < std::size(caught); ++i) {
        sigaction(caught[i], &m_former[i], nullptr);
    }
    pipeWriteEnd = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void StopSignals::endByReceivedSignal() const
{
    std::signal(m_received, SIG_DFL);
    std::raise(m_received);
    // Only reached if the signal could not end the program.
    std::_Exit(128 + m_received);
}

void StopSignals::readPipe()
{
    char number = 0;
    while (::read(m_pipe[0], &number, 1) == 1) {
        if (m_received == 0) {
            m_received = number;
            Q_EMIT stopRequested();
        }
    }
}
