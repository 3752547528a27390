// The scheduling of a temperature sweep, apart from what is computed at each temperature.
#pragma once

#include <atomic>
#include <functional>
#include <span>

#include "physics/calculation.h"

namespace veltrane {

// Computes the record of one temperature. Blocks of temperatures are computed on several
// threads at once, so it must be safe to call concurrently. An exception it throws reaches the
// caller of PublishSweep after everything before that temperature, and its Progress, has been
// published, as a plain loop would leave it.
using TemperatureKernel = std::function<ResultRecord(double temperature)>;

// Computes every temperature with `kernel` (on worker threads, block by block, when the sweep
// is long enough to pay for them) and publishes Progress then Row for each in sweep order on
// the calling thread. Classification and Completion are the caller's. `start` and `end` are the
// run's bounds, handed to Progress for the bar.
// Once `cancel` (if given) reads true, the workers start no further temperature and no further
// Progress or Row is published; the sweep then returns false. It returns true when every
// temperature was published.
bool PublishSweep(std::span<const double> temperatures, double start, double end,
                  const TemperatureKernel &kernel, SweepPublisher &publisher,
                  const std::atomic<bool> *cancel = nullptr);

} // namespace veltrane
