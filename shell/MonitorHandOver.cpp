#include "shell/MonitorHandOver.h"

#include <algorithm>
#include <utility>

TMonitorHandOver::TMonitorHandOver(std::function<void()> wake)
    : m_wake(std::move(wake))
{
}

void TMonitorHandOver::Run(std::function<void()> step, bool abandonOnStop)
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t ticket = m_ticket + 1;
    m_step = std::move(step);
    m_ticket = ticket;
    m_taken = false;
    lock.unlock();
    // Wakes a UI thread that waits for this worker, and the event loop.
    m_changed.notify_all();
    if (m_wake)
        m_wake();
    lock.lock();
    m_changed.wait(lock, [&] {
        if (m_served >= ticket)
            return true;
        // The step runs and has asked for this very worker to stop: waiting on would wait for
        // the UI thread that waits for us.
        return abandonOnStop && m_stopRequested.load() && m_ticket == ticket && m_taken;
    });
}

void TMonitorHandOver::End()
{
    std::lock_guard lock(m_mutex);
    m_ended = true;
    m_changed.notify_all();
}

void TMonitorHandOver::RequestStop()
{
    m_stopRequested.store(true);
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

bool TMonitorHandOver::Serve()
{
    std::unique_lock lock(m_mutex);
    if (!m_step || m_taken)
        return false;
    const std::function<void()> step = std::move(m_step);
    const std::uint64_t ticket = m_ticket;
    m_step = nullptr;
    m_taken = true;
    lock.unlock();
    step();
    lock.lock();
    m_served = std::max(m_served, ticket);
    m_changed.notify_all();
    return true;
}

bool TMonitorHandOver::awaitStepOrEnd(std::unique_lock<std::mutex>& lock)
{
    m_changed.wait(lock, [&] { return m_ended || (m_step && !m_taken); });
    return !m_ended;
}

void TMonitorHandOver::ServeFirst()
{
    std::unique_lock lock(m_mutex);
    if (!awaitStepOrEnd(lock))
        return;
    lock.unlock();
    Serve();
}

void TMonitorHandOver::ServeUntilEnded()
{
    std::unique_lock lock(m_mutex);
    while (awaitStepOrEnd(lock)) {
        lock.unlock();
        Serve();
        lock.lock();
    }
}
