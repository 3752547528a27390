#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "physics/sweep.h"

namespace veltrane {
namespace {

// Keeps the order of Progress and Row calls as "P<T>" and "R<T>".
class OrderPublisher : public SweepPublisher {
  public:
    std::vector<std::string> Calls;
    std::vector<ResultRecord> Rows;

    void Classification(SampleType) override { Calls.push_back("C"); }
    void Progress(double temperature, double start, double end) override {
        EXPECT_EQ(start, -1);
        EXPECT_EQ(end, -2);
        Calls.push_back("P" + std::to_string(temperature));
    }
    void Row(const ResultRecord &record) override {
        Rows.push_back(record);
        Calls.push_back("R" + std::to_string(record.Temperature));
    }
    void Completion() override { Calls.push_back("E"); }
};

std::vector<double> Temperatures(std::size_t count) {
    std::vector<double> temperatures(count);
    for (std::size_t i = 0; i < count; ++i) {
        temperatures[i] = static_cast<double>(i) * 0.5 + 1;
    }
    return temperatures;
}

std::vector<std::string> PlainLoopCalls(const std::vector<double> &temperatures,
                                        std::size_t failAt) {
    std::vector<std::string> calls;
    for (std::size_t i = 0; i < temperatures.size(); ++i) {
        calls.push_back("P" + std::to_string(temperatures[i]));
        if (i == failAt) {
            break;
        }
        calls.push_back("R" + std::to_string(temperatures[i]));
    }
    return calls;
}

// Counts from short sweeps on the calling thread to long ones spread over blocks and threads.
class PublishSweepTest : public testing::TestWithParam<std::size_t> {};

TEST_P(PublishSweepTest, PublishesEveryKernelResultInSweepOrder) {
    const std::vector<double> temperatures = Temperatures(GetParam());
    OrderPublisher publisher;
    PublishSweep(
        temperatures, -1, -2,
        [](double t) {
            return ResultRecord{t, t * 3, -t, t / 7, 1 / t};
        },
        publisher);
    EXPECT_EQ(publisher.Calls, PlainLoopCalls(temperatures, temperatures.size()));
    ASSERT_EQ(publisher.Rows.size(), temperatures.size());
    for (std::size_t i = 0; i < temperatures.size(); ++i) {
        const ResultRecord &row = publisher.Rows[i];
        const double t = temperatures[i];
        ASSERT_TRUE(row.ElectronDensity == t * 3 && row.HoleDensity == -t &&
                    row.FermiLevel == t / 7 && row.BandGap == 1 / t)
            << i;
    }
}

TEST_P(PublishSweepTest, KernelExceptionEndsTheSweepWhereAPlainLoopWould) {
    const std::vector<double> temperatures = Temperatures(GetParam());
    for (const std::size_t failAt :
         {std::size_t{0}, temperatures.size() / 2, temperatures.size() - 1}) {
        SCOPED_TRACE("fails at " + std::to_string(failAt));
        OrderPublisher publisher;
        const double failing = temperatures[failAt];
        EXPECT_THROW(PublishSweep(
                         temperatures, -1, -2,
                         [failing](double t) {
                             if (t == failing) {
                                 throw std::domain_error("no result");
                             }
                             return ResultRecord{t, 0, 0, 0, 0};
                         },
                         publisher),
                     std::domain_error);
        EXPECT_EQ(publisher.Calls, PlainLoopCalls(temperatures, failAt));
    }
}

// A request made while row `cancelAt` is published (from the publishing thread, as a window's
// queue would see it) ends the sweep right there: nothing more is published, and the workers
// start at most one more temperature each once they see it.
TEST_P(PublishSweepTest, CancelStopsPublishingAndComputing) {
    const std::vector<double> temperatures = Temperatures(GetParam());
    for (const std::size_t cancelAt : {std::size_t{0}, temperatures.size() / 2}) {
        SCOPED_TRACE("cancelled at " + std::to_string(cancelAt));
        std::atomic<bool> cancel = false;
        std::atomic<std::size_t> afterCancel = 0;
        class Cancelling : public OrderPublisher {
          public:
            Cancelling(std::atomic<bool> &cancel, std::size_t at) : Cancel(cancel), At(at) {}
            void Row(const ResultRecord &record) override {
                OrderPublisher::Row(record);
                if (Rows.size() == At + 1) {
                    Cancel = true;
                }
            }
            std::atomic<bool> &Cancel;
            std::size_t At;
        } publisher(cancel, cancelAt);
        const bool completed = PublishSweep(
            temperatures, -1, -2,
            [&](double t) {
                if (cancel) {
                    ++afterCancel;
                }
                return ResultRecord{t, 0, 0, 0, 0};
            },
            publisher, &cancel);
        // A request after the last row is too late to stop anything.
        EXPECT_EQ(completed, cancelAt + 1 == temperatures.size());
        std::vector<std::string> expected = PlainLoopCalls(temperatures, temperatures.size());
        expected.resize(2 * (cancelAt + 1));
        EXPECT_EQ(publisher.Calls, expected);
        EXPECT_LE(afterCancel.load(), std::max(1u, std::thread::hardware_concurrency()));
    }
}

TEST_P(PublishSweepTest, UncancelledSweepReportsCompletion) {
    const std::vector<double> temperatures = Temperatures(GetParam());
    const std::atomic<bool> cancel = false;
    OrderPublisher publisher;
    EXPECT_TRUE(PublishSweep(
        temperatures, -1, -2,
        [](double t) {
            return ResultRecord{t, 0, 0, 0, 0};
        },
        publisher, &cancel));
    EXPECT_EQ(publisher.Rows.size(), temperatures.size());
}

INSTANTIATE_TEST_SUITE_P(Counts, PublishSweepTest,
                         testing::Values(std::size_t{1}, std::size_t{2048}, std::size_t{2049},
                                         std::size_t{100000}));

TEST(PublishSweepTest, EmptySweepPublishesNothing) {
    OrderPublisher publisher;
    PublishSweep(
        {}, -1, -2, [](double) -> ResultRecord { throw std::logic_error("called"); }, publisher);
    EXPECT_TRUE(publisher.Calls.empty());
}

} // namespace
} // namespace veltrane
