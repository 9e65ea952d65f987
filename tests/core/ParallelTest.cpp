#include "core/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// Every index is worked on exactly once, however the items are shared out, and a small count
// stays on the caller's thread.
TEST(ParallelTest, EachIndexOnceAndFewItemsOnTheCallersThread)
{
    for (const std::size_t count : { 0u, 1u, 511u, 513u, 5000u }) {
        std::vector<std::atomic<int>> calls(count);
        std::atomic<int> elsewhere { 0 };
        const std::thread::id caller = std::this_thread::get_id();
        parallel::ForEachIndex(count, 512, [&](std::size_t i) {
            ++calls[i];
            if (std::this_thread::get_id() != caller)
                ++elsewhere;
        });
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(calls[i], 1) << "index " << i << " of " << count;
        if (count < 1024) {
            EXPECT_EQ(elsewhere, 0) << count;
        }
    }
}
