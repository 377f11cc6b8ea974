// The stop handler: async-signal-safe, through a non-blocking close-on-exec self-pipe.
#include "collector/stop_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Lock-free, so the handler may store it and any thread may read it.
std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
int stopPipe[2] = {-1, -1};

void OnStopSignal(int signal)
{
    const int savedErrno = errno;
    int expected = 0;
    // A second signal means "now": whatever the writer still waits for is given up, as the
    // default action would (the exit status says which signal).
    if (!receivedSignal.compare_exchange_strong(expected, signal)) _exit(128 + signal);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(stopPipe[1], &byte, 1);   // full pipe: already readable
    errno = savedErrno;
}

} // namespace

bool InstallStopSignals(std::string& error)
{
    if (stopPipe[0] >= 0) return true;
    if (pipe2(stopPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = std::string("cannot create the signal pipe: ") + std::strerror(errno);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM}) {
        if (sigaction(signal, &action, nullptr) != 0) {
            error = std::string("cannot handle ") + StopSignalName(signal) + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

int StopSignalDescriptor()
{
    return stopPipe[0];
}

int StopSignalReceived()
{
    return receivedSignal.load();
}

std::string StopSignalName(int signal)
{
    if (signal == SIGINT) return "SIGINT";
    if (signal == SIGTERM) return "SIGTERM";
    return std::to_string(signal);
}
