#include "interrupt.h"

#include <csignal>

namespace cli {

std::atomic<bool> Interrupted = false;
static_assert(std::atomic<bool>::is_always_lock_free);

namespace {

void OnInterrupt(int) {
    Interrupted.store(true);
}

} // namespace

void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

int InterruptedStatus() {
    return 128 + SIGINT;
}

} // namespace cli
