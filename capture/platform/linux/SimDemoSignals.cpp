// SIGUSR1 and SIGUSR2 for the simulated dongle of the demo. The handlers only flip lock-free
// flags (the dongle's own and one each here) and write one line with write(2).
#include "capture/sim/SimulatedDongle.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace {

std::atomic<bool> s_pictureStalled{false};
std::atomic<bool> s_unplugged{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free flags");

template <size_t N> void say(const char (&text)[N])
{
    (void)!::write(STDERR_FILENO, text, N - 1);
}

void onSignal(int number)
{
    const int savedErrno = errno;
    if (number == SIGUSR1) {
        const bool stalled = !s_pictureStalled.load();
        s_pictureStalled.store(stalled);
        sim::setPictureStalled(stalled);
        if (stalled)
            say("zevrin-demo: SIGUSR1: the simulated dongle stops sending pictures (its sound goes on)\n");
        else
            say("zevrin-demo: SIGUSR1: the simulated dongle sends pictures again\n");
    } else if (number == SIGUSR2) {
        const bool unplugged = !s_unplugged.load();
        s_unplugged.store(unplugged);
        sim::setPlugged(!unplugged);
        if (unplugged)
            say("zevrin-demo: SIGUSR2: the simulated dongle is pulled out\n");
        else
            say("zevrin-demo: SIGUSR2: the simulated dongle is plugged back in\n");
    }
    errno = savedErrno;
}

} // namespace

void sim::installDemoSignals()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the main thread's own waits carry on
    for (int number : {SIGUSR1, SIGUSR2})
        (void)::sigaction(number, &action, nullptr);
}
