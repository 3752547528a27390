#include "interrupt.h"

#include <csignal>

namespace cli {

std::atomic<bool> Interrupted = false;
static_assert(std::atomic<bool>::is_always_lock_free);

namespace {

// The first signal that stopped the command; later ones do not change the exit status.
std::atomic<int> ReceivedSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnInterrupt(int signal) {
    int none = 0;
    ReceivedSignal.compare_exchange_strong(none, signal);
    Interrupted.store(true);
}

} // namespace

void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    // While one of them is handled the others wait, so the first one names the status.
    sigemptyset(&action.sa_mask);
    for (const int signal : kCaughtSignals)
        sigaddset(&action.sa_mask, signal);
    // No SA_RESTART: a write blocked on a FIFO whose reader stalls returns EINTR, so that the
    // writer sees the flag (output.cpp).
    for (const int signal : kCaughtSignals) {
        // A signal ignored when the program started stays ignored: under nohup a hang-up must
        // not stop the run, nor Ctrl+C a job the shell started in the background.
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

int InterruptedStatus() {
    const int signal = ReceivedSignal.load();
    return 128 + (signal != 0 ? signal : SIGINT);
}

} // namespace cli
