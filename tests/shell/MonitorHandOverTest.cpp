#include "shell/MonitorHandOver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The UI thread's side: serves until the worker has ended, as a stopping monitor does.
TEST(MonitorHandOverTest, StepsRunOnTheServingThreadInOrderAndEachRunWaitsForItsStep)
{
    std::atomic<int> wakes { 0 };
    auto handOver = std::make_shared<TMonitorHandOver>([&] { ++wakes; });
    const std::thread::id serving = std::this_thread::get_id();
    std::vector<int> ran;
    std::vector<bool> onServingThread;
    std::thread worker([&] {
        for (int step = 0; step < 50; ++step) {
            handOver->Run(
                [&, step] {
                    ran.push_back(step);
                    onServingThread.push_back(std::this_thread::get_id() == serving);
                },
                false);
            // Run returns only once its step has run.
            EXPECT_EQ(static_cast<int>(ran.size()), step + 1);
        }
        handOver->End();
    });
    handOver->ServeUntilEnded();
    worker.join();
    ASSERT_EQ(ran.size(), 50u);
    for (int step = 0; step < 50; ++step) {
        EXPECT_EQ(ran[static_cast<std::size_t>(step)], step);
        EXPECT_TRUE(onServingThread[static_cast<std::size_t>(step)]);
    }
    EXPECT_EQ(wakes.load(), 50);
    EXPECT_FALSE(handOver->Serve()) << "nothing is left on offer";
}

TEST(MonitorHandOverTest, ServeFirstRunsTheFirstStepOrReturnsAtTheEnd)
{
    auto handOver = std::make_shared<TMonitorHandOver>(nullptr);
    bool opened = false;
    std::thread worker([&] {
        handOver->Run([&] { opened = true; }, false);
        handOver->End();
    });
    handOver->ServeFirst();
    worker.join();
    EXPECT_TRUE(opened);
    handOver->ServeFirst(); // the worker has ended: returns at once
}

// A step that asks its own worker to stop, as a re-listing that registers a view does: the
// worker gives up waiting for it, and a stop that waits for the worker's end does not hang.
TEST(MonitorHandOverTest, AStepThatStopsItsWorkerIsAbandoned)
{
    auto handOver = std::make_shared<TMonitorHandOver>(nullptr);
    std::atomic<bool> workerReturned { false };
    std::thread worker([&] {
        handOver->Run(
            [&] {
                handOver->RequestStop();
                // The worker returns from Run while this step still runs.
                while (!workerReturned.load())
                    std::this_thread::yield();
            },
            true);
        workerReturned = true;
        EXPECT_TRUE(handOver->StopRequested());
        handOver->End();
    });
    handOver->ServeUntilEnded();
    worker.join();
    EXPECT_TRUE(workerReturned.load());
}

} // namespace
