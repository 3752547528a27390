// Long core calls from Python: the GIL is released while they compute, and Ctrl+C (or any
// signal whose Python handler raises) cancels them through the core's cancellation flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace veltrane::python {

// A call is "long" when it takes more temperature-species steps than this; shorter calls run
// on the calling thread, as a worker thread would cost more than they take (a few ms at most).
inline constexpr std::size_t kInlineSteps = 16384;

// Runs work(cancel) with the GIL released. For `steps` above InlineSteps the work runs on a
// worker thread while this thread, every few milliseconds, takes the GIL and lets Python run
// its signal handlers; a handler that raises (KeyboardInterrupt) sets `cancel`, the work is
// waited for, and the Python exception is thrown. The work's own exception is rethrown as it
// came. Call with the GIL held.
void RunInterruptible(std::size_t steps,
                      const std::function<void(const std::atomic<bool> *)> &work);

} // namespace veltrane::python
