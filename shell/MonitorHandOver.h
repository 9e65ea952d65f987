#pragma once

// How the change monitor's thread has the UI thread run a step and waits for it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

/// One step at a time handed from a worker thread to the UI thread. The worker offers a step
/// and blocks until it has run; the UI thread runs it when woken (the wake function, called
/// by the worker after each offer, typically posts to the event loop) or while it waits for
/// the worker to end, so that the two never wait for each other. Whoever serves first runs
/// the step; a later serve finds nothing. Callers keep the object alive (a shared pointer)
/// while they serve, since a step may end the worker that owns it.
class TMonitorHandOver {
public:
    explicit TMonitorHandOver(std::function<void()> wake);

    // Worker thread.

    /// Offers step and returns once it has run. With abandonOnStop, returns as well once a
    /// stop was requested while the step runs (the step is then waiting for this worker).
    void Run(std::function<void()> step, bool abandonOnStop);
    /// Says that the worker has ended: nothing more will be offered.
    void End();
    bool StopRequested() const { return m_stopRequested.load(); }

    // UI thread.

    /// Asks the worker to stop; a Run that may be abandoned returns.
    void RequestStop();
    /// Runs the step on offer, if one is and nobody has taken it; true when one ran.
    bool Serve();
    /// Waits for the first step or the worker's end, and runs that step.
    void ServeFirst();
    /// Runs every step offered until the worker has ended.
    void ServeUntilEnded();

private:
    // Waits until a step is on offer (true) or the worker has ended (false).
    bool awaitStepOrEnd(std::unique_lock<std::mutex>& lock);

    std::function<void()> m_wake;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_step;
    std::uint64_t m_ticket = 0; // of the step on offer, or of the last one
    std::uint64_t m_served = 0; // the highest ticket that has run
    bool m_taken = false;
    bool m_ended = false;
    std::atomic<bool> m_stopRequested { false };
};
