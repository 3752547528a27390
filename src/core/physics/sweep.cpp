#include "physics/sweep.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "physics/bandmodel.h"

namespace veltrane {

namespace {

constexpr std::size_t kBlockSize = 2048;

bool Cancelled(const std::atomic<bool> *cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// Computes blocks of temperatures on worker threads while the calling thread publishes the
// finished blocks in sweep order. Workers stay at most `Window` blocks ahead of publication,
// which bounds the memory whatever the sweep length.
class ParallelSweep {
  public:
    ParallelSweep(std::span<const double> temperatures, const TemperatureKernel &kernel,
                  const std::atomic<bool> *cancel, unsigned threads)
        : Temperatures(temperatures), Kernel(kernel), Cancel(cancel),
          BlockCount((temperatures.size() + kBlockSize - 1) / kBlockSize),
          Window(4 * static_cast<std::size_t>(threads)), Slots(Window) {
        for (Slot &slot : Slots) {
            slot.Records.resize(kBlockSize);
        }
        try {
            for (unsigned i = 0; i < threads; ++i) {
                Workers.emplace_back([this] { WorkerLoop(); });
            }
        } catch (const std::system_error &) {
            if (Workers.empty()) {
                throw; // nobody to compute: the caller sweeps on its own thread
            }
        }
    }

    ~ParallelSweep() {
        {
            std::lock_guard lock(Mutex);
            Stopping = true;
        }
        WorkerWake.notify_all();
        for (std::thread &worker : Workers) {
            worker.join();
        }
    }

    ParallelSweep(const ParallelSweep &) = delete;
    ParallelSweep &operator=(const ParallelSweep &) = delete;

    bool Publish(double start, double end, SweepPublisher &publisher) {
        for (std::size_t block = 0; block < BlockCount; ++block) {
            Slot &slot = Slots[block % Window];
            {
                std::unique_lock lock(Mutex);
                PublisherWake.wait(lock, [&] { return slot.Done == block + 1; });
            }
            const std::size_t first = block * kBlockSize;
            const std::size_t count = std::min(kBlockSize, Temperatures.size() - first);
            for (std::size_t i = 0; i < count; ++i) {
                // Checked before the slot is read: a worker that saw the request left the
                // rest of its block uncomputed.
                if (Cancelled(Cancel)) {
                    return false;
                }
                publisher.Progress(Temperatures[first + i], start, end);
                if (i == slot.Computed) {
                    std::rethrow_exception(slot.Error);
                }
                publisher.Row(slot.Records[i]);
            }
            {
                std::lock_guard lock(Mutex);
                Published = block + 1;
            }
            WorkerWake.notify_all();
        }
        return true;
    }

  private:
    struct Slot {
        std::vector<ResultRecord> Records;
        std::size_t Computed = 0; // records before the kernel threw, if it did
        std::exception_ptr Error;
        std::size_t Done = 0; // 1 + index of the block whose records the slot holds
    };

    void WorkerLoop() {
        for (;;) {
            std::size_t block = 0;
            {
                std::unique_lock lock(Mutex);
                WorkerWake.wait(lock, [&] {
                    return Stopping || NextBlock >= BlockCount || NextBlock < Published + Window;
                });
                if (Stopping || NextBlock >= BlockCount) {
                    return;
                }
                block = NextBlock++;
            }
            Slot &slot = Slots[block % Window];
            const std::size_t first = block * kBlockSize;
            const std::size_t count = std::min(kBlockSize, Temperatures.size() - first);
            slot.Computed = 0;
            try {
                for (; slot.Computed < count && !Cancelled(Cancel); ++slot.Computed) {
                    slot.Records[slot.Computed] =
                        detail::Published(Kernel(Temperatures[first + slot.Computed]));
                }
            } catch (...) {
                slot.Error = std::current_exception();
            }
            {
                std::lock_guard lock(Mutex);
                slot.Done = block + 1;
            }
            PublisherWake.notify_one();
        }
    }

    const std::span<const double> Temperatures;
    const TemperatureKernel &Kernel;
    const std::atomic<bool> *const Cancel;
    const std::size_t BlockCount;
    const std::size_t Window;
    std::vector<Slot> Slots;
    std::mutex Mutex;
    std::condition_variable WorkerWake;
    std::condition_variable PublisherWake;
    std::size_t NextBlock = 0;
    std::size_t Published = 0;
    bool Stopping = false;
    std::vector<std::thread> Workers;
};

} // namespace

bool PublishSweep(std::span<const double> temperatures, double start, double end,
                  const TemperatureKernel &kernel, SweepPublisher &publisher,
                  const std::atomic<bool> *cancel) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::optional<ParallelSweep> sweep;
    // Short sweeps are over before threads would pay for themselves.
    if (threads > 1 && temperatures.size() > kBlockSize) {
        try {
            sweep.emplace(temperatures, kernel, cancel, threads);
        } catch (const std::system_error &) {
            // no thread to be had: sweep on this one
        }
    }
    if (sweep) {
        return sweep->Publish(start, end, publisher);
    }
    for (const double temperature : temperatures) {
        if (Cancelled(cancel)) {
            return false;
        }
        publisher.Progress(temperature, start, end);
        publisher.Row(detail::Published(kernel(temperature)));
    }
    return true;
}

} // namespace veltrane
