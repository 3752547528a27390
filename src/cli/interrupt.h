// Ctrl+C, SIGTERM and SIGHUP as a cancellation: the sweeps read the flag at every temperature,
// so a long run ends promptly and, until its output is complete, writes nothing to a file.
#pragma once

#include <atomic>
#include <exception>

namespace cli {

// Set by the signal handler; a lock-free atomic is one of the few things it may touch.
extern std::atomic<bool> Interrupted;

// Installs the handler for SIGINT, SIGTERM and SIGHUP.
void CatchInterrupt();

// The exit status of an interrupted command: 128 + the number of the first of those signals
// that arrived (130 for Ctrl+C, 143 for SIGTERM, 129 for SIGHUP).
int InterruptedStatus();

// Thrown by a command that the flag stopped before its output was complete.
class InterruptedRun : public std::exception {};

} // namespace cli
