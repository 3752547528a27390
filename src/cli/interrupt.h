// Ctrl+C as a cancellation: the sweeps read the flag at every temperature, so a long run ends
// promptly and, until its output is complete, writes nothing.
#pragma once

#include <atomic>
#include <exception>

namespace cli {

// Set by the signal handler; a lock-free atomic is one of the few things it may touch.
extern std::atomic<bool> Interrupted;

// Installs the handler.
void CatchInterrupt();

// The exit status of an interrupted command.
int InterruptedStatus();

// Thrown by a command that the flag stopped before its output was complete.
class InterruptedRun : public std::exception {};

} // namespace cli
