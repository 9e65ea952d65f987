/*
 * Splits the indices among threads by stride, so handing them out needs no lock or shared counter.
 */
#include "core/Parallel.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace parallel {

void ForEachIndex(
    std::size_t count, std::size_t perThread, const std::function<void(std::size_t)>& work)
{
    const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    // With two or more cores, 250 items at 100 per thread give two threads: the caller takes even
    // indices, the helper odd ones.
    const std::size_t threads
        = std::clamp<std::size_t>(count / std::max<std::size_t>(perThread, 1), 1, cores);
    const auto part = [&](std::size_t first) {
        for (std::size_t i = first; i < count; i += threads)
            work(i);
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(part, t);
    part(0);
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace parallel
