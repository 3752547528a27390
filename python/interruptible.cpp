#include "interruptible.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include <pybind11/pybind11.h>

namespace py = pybind11;

namespace veltrane::python {

namespace {

// How often a waiting call looks at Python's signals: Ctrl+C is answered within this and
// the time the core takes to notice its flag (one temperature).
constexpr std::chrono::milliseconds kPollInterval{5};

} // namespace

void RunInterruptible(std::size_t steps,
                      const std::function<void(const std::atomic<bool> *)> &work) {
    if (steps <= kInlineSteps) {
        py::gil_scoped_release release;
        work(nullptr);
        return;
    }

    std::atomic<bool> cancel = false;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
    std::optional<py::error_already_set> interrupt;
    {
        py::gil_scoped_release release;
        std::thread worker([&] {
            try {
                work(&cancel);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            done = true;
            finished.notify_one();
        });
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, kPollInterval, [&] { return done; })) {
            lock.unlock();
            {
                py::gil_scoped_acquire gil;
                if (PyErr_CheckSignals() != 0)
                    interrupt.emplace(); // takes the raised exception out of the interpreter
            }
            if (interrupt)
                cancel = true;
            lock.lock();
            if (interrupt)
                finished.wait(lock, [&] { return done; });
        }
        lock.unlock();
        worker.join();
    }
    if (interrupt)
        throw *interrupt;
    if (error)
        std::rethrow_exception(error);
}

} // namespace veltrane::python
