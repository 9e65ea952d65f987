#include "core/ChangeNotify.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kAllFilters = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME
    | FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

// Every watch asks for the same events, so two handles on one folder can share the watch that
// inotify gives them (it returns the same descriptor for the same inode); each handle filters
// by its own filter. Writes to a file that is already unlinked are no change of the folder.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB
    | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

/// The filter bits that an event on an entry of the folder stands for.
std::uint32_t filterOfEntryEvent(std::uint32_t mask)
{
    std::uint32_t filter = 0;
    if (mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
        filter |= (mask & IN_ISDIR) ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME;
    if (mask & IN_ATTRIB)
        filter |= FILE_NOTIFY_CHANGE_ATTRIBUTES;
    if (mask & IN_MODIFY)
        filter |= FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
    if (mask & IN_CLOSE_WRITE)
        filter |= FILE_NOTIFY_CHANGE_LAST_WRITE;
    return filter;
}

struct Object {
    bool isEvent = false;
    int watch = -1; // inotify watch descriptor; -1 for events and for folders that went away
    std::uint32_t filter = 0;
    bool signalled = false;
    FolderChanges changes; // kept until taken
    std::unordered_set<std::string> named; // the names in changes, to keep each once

    void noteName(const char* name)
    {
        if (changes.whole)
            return;
        if (named.size() == kMostFolderChanges && !named.count(name)) {
            noteWhole();
            return;
        }
        if (named.emplace(name).second)
            changes.names.emplace_back(name);
    }
    void noteWhole()
    {
        changes.names.clear();
        named.clear();
        changes.whole = true;
    }
};

/// The state of every handle, the eventfd that wakes a wait and the process's one inotify
/// instance. Made only whole, by instance(); it lives until the process ends, so handles may
/// be closed from static destructors in any order. Events need only the eventfd: where no
/// inotify instance can be had (the user's instances used up by other programs), a stop is
/// still signalled at once, and the instance is tried again by the next watch.
class Hub {
public:
    static Hub* instance(std::error_code* error)
    {
        std::lock_guard lock(s_createMutex);
        if (Hub* made = s_instance.load(std::memory_order_acquire))
            return made;
        const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0)
            return fail(error, errno);
        Hub* made = new Hub(wakeFd);
        s_instance.store(made, std::memory_order_release);
        return made;
    }
    /// The hub if it was made; handles exist only then.
    static Hub* existing() { return s_instance.load(std::memory_order_acquire); }

    HANDLE watch(const std::string& path, std::uint32_t filter, std::error_code* error)
    {
        std::lock_guard lock(m_mutex);
        if (m_inotifyFd < 0) {
            m_inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (m_inotifyFd < 0) {
                fail(error, errno);
                return INVALID_HANDLE_VALUE;
            }
            // A wait that polls already does not know the new descriptor yet.
            wake();
        }
        const int watch = ::inotify_add_watch(m_inotifyFd, path.c_str(), kWatchMask);
        if (watch < 0) {
            fail(error, errno);
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE handle = m_nextHandle++;
        Object& object = m_objects[handle];
        object.watch = watch;
        object.filter = filter;
        m_watchers[watch].push_back(handle);
        return handle;
    }

    HANDLE event()
    {
        std::lock_guard lock(m_mutex);
        const HANDLE handle = m_nextHandle++;
        m_objects[handle].isEvent = true;
        return handle;
    }

    bool rearm(HANDLE handle)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_objects.find(handle);
        if (found == m_objects.end() || found->second.isEvent)
            return false;
        // What is already queued happened before the re-arming and folds into the signal
        // that is being served.
        readEvents();
        found->second.signalled = false;
        return true;
    }

    bool takeChanges(HANDLE handle, FolderChanges& changes)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_objects.find(handle);
        if (found == m_objects.end() || found->second.isEvent)
            return false;
        readEvents();
        Object& object = found->second;
        changes = std::exchange(object.changes, {});
        object.named.clear();
        // A folder that went away stays gone for its watch.
        if (object.watch < 0)
            changes.whole = true;
        return true;
    }

    bool setEvent(HANDLE handle)
    {
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_objects.find(handle);
            if (found == m_objects.end() || !found->second.isEvent)
                return false;
            found->second.signalled = true;
        }
        wake();
        m_changed.notify_all();
        return true;
    }

    bool close(HANDLE handle, bool isEvent)
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_objects.find(handle);
        if (found == m_objects.end() || found->second.isEvent != isEvent)
            return false;
        const int watch = found->second.watch;
        m_objects.erase(found);
        if (watch < 0)
            return true;
        auto& watchers = m_watchers[watch];
        std::erase(watchers, handle);
        if (watchers.empty()) {
            m_watchers.erase(watch);
            ::inotify_rm_watch(m_inotifyFd, watch);
        }
        return true;
    }

    std::uint32_t wait(
        std::uint32_t count, const HANDLE* handles, bool waitAll, std::uint32_t timeoutMs)
    {
        const bool timed = timeoutMs != INFINITE;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timed ? timeoutMs : 0);
        std::unique_lock lock(m_mutex);
        // A change already queued counts as having happened before the wait began.
        readEvents();
        for (;;) {
            int lowest = -1;
            bool allSignalled = true;
            bool anyValid = false;
            for (std::uint32_t i = 0; i < count; ++i) {
                if (handles[i] == INVALID_HANDLE_VALUE)
                    continue;
                const auto found = m_objects.find(handles[i]);
                if (found == m_objects.end())
                    return WAIT_FAILED;
                anyValid = true;
                if (!found->second.signalled)
                    allSignalled = false;
                else if (lowest < 0)
                    lowest = static_cast<int>(i);
            }
            if (!waitAll && lowest >= 0)
                return WAIT_OBJECT_0 + static_cast<std::uint32_t>(lowest);
            if (waitAll && anyValid && allSignalled)
                return WAIT_OBJECT_0;
            const auto now = Clock::now();
            if (timed && now >= deadline)
                return WAIT_TIMEOUT;

            if (m_reading) {
                // Another wait polls the descriptor and tells everyone when it has read.
                if (timed)
                    m_changed.wait_until(lock, deadline);
                else
                    m_changed.wait(lock);
                continue;
            }
            m_reading = true;
            const int inotifyFd = m_inotifyFd;
            lock.unlock();
            int pollMs = -1;
            if (timed) {
                // Rounded up, so the wait never returns just before its deadline and spins.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
                pollMs = static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX));
            }
            // poll skips a negative descriptor: no instance yet, only events can signal.
            pollfd descriptors[2] = { { inotifyFd, POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
            ::poll(descriptors, 2, pollMs);
            lock.lock();
            std::uint64_t wakes = 0;
            [[maybe_unused]] auto drained = ::read(m_wakeFd, &wakes, sizeof wakes);
            readEvents();
            m_reading = false;
            m_changed.notify_all();
        }
    }

private:
    explicit Hub(int wakeFd)
        : m_wakeFd(wakeFd)
    {
    }

    void wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
    }

    static Hub* fail(std::error_code* error, int reason)
    {
        if (error)
            *error = std::error_code(reason, std::generic_category());
        return nullptr;
    }

    // Signals the watchers whose filter takes the event, and notes the entry's name, or that
    // the folder must be read whole (no name).
    void signalWatchers(int watch, std::uint32_t filter, const char* name)
    {
        const auto found = m_watchers.find(watch);
        if (found == m_watchers.end())
            return;
        for (HANDLE handle : found->second) {
            const auto object = m_objects.find(handle);
            if (object == m_objects.end() || !(object->second.filter & filter))
                continue;
            object->second.signalled = true;
            if (name)
                object->second.noteName(name);
            else
                object->second.noteWhole();
        }
    }

    // Called with the mutex held; reads what the descriptor holds without blocking.
    void readEvents()
    {
        if (m_inotifyFd < 0)
            return;
        alignas(inotify_event) char buffer[16 * 1024];
        for (;;) {
            const ssize_t length = ::read(m_inotifyFd, buffer, sizeof buffer);
            if (length <= 0)
                return;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                handleEvent(*event);
            }
        }
    }

    void handleEvent(const inotify_event& event)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            // Changes were lost: every folder may have changed.
            for (auto& [handle, object] : m_objects) {
                if (!object.isEvent) {
                    object.signalled = true;
                    object.noteWhole();
                }
            }
            return;
        }
        if (event.len > 0) {
            // The name is padded with NUL bytes to the event's length.
            signalWatchers(event.wd, filterOfEntryEvent(event.mask), event.name);
            return;
        }
        // An event of the folder itself. Its own attributes are not its contents; its going
        // away is, and ends the watch.
        if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))
            signalWatchers(event.wd, kAllFilters, nullptr);
        if (event.mask & IN_IGNORED) {
            const auto found = m_watchers.find(event.wd);
            if (found == m_watchers.end())
                return;
            for (HANDLE handle : found->second)
                if (const auto object = m_objects.find(handle); object != m_objects.end())
                    object->second.watch = -1;
            m_watchers.erase(found);
        }
    }

    static inline std::mutex s_createMutex;
    static inline std::atomic<Hub*> s_instance { nullptr };

    int m_inotifyFd = -1; // made by the first watch; guarded by m_mutex
    const int m_wakeFd;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_reading = false;
    HANDLE m_nextHandle = 1;
    std::unordered_map<HANDLE, Object> m_objects;
    std::unordered_map<int, std::vector<HANDLE>> m_watchers;
};

std::error_code invalidArgument()
{
    return std::make_error_code(std::errc::invalid_argument);
}

} // namespace

HANDLE FindFirstChangeNotification(
    const std::string& path, bool watchSubtree, std::uint32_t filter, std::error_code* error)
{
    std::error_code reason;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (watchSubtree)
        reason = std::make_error_code(std::errc::operation_not_supported);
    else if (path.empty() || path.find('\0') != std::string::npos || !(filter & kAllFilters))
        reason = invalidArgument();
    else if (Hub* hub = Hub::instance(&reason))
        handle = hub->watch(path, filter, &reason);
    if (error)
        *error = reason;
    return handle;
}

bool FindNextChangeNotification(HANDLE handle)
{
    Hub* hub = Hub::existing();
    return hub && hub->rearm(handle);
}

bool TakeFolderChanges(HANDLE handle, FolderChanges& changes)
{
    Hub* hub = Hub::existing();
    return hub && hub->takeChanges(handle, changes);
}

bool FindCloseChangeNotification(HANDLE handle)
{
    Hub* hub = Hub::existing();
    return hub && hub->close(handle, false);
}

HANDLE CreateEvent(std::error_code* error)
{
    std::error_code reason;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (Hub* hub = Hub::instance(&reason))
        handle = hub->event();
    if (error)
        *error = reason;
    return handle;
}

bool SetEvent(HANDLE event)
{
    Hub* hub = Hub::existing();
    return hub && hub->setEvent(event);
}

bool CloseEvent(HANDLE event)
{
    Hub* hub = Hub::existing();
    return hub && hub->close(event, true);
}

std::uint32_t WaitForMultipleObjects(
    std::uint32_t count, const HANDLE* handles, bool waitAll, std::uint32_t timeoutMs)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles)
        return WAIT_FAILED;
    if (Hub* hub = Hub::existing())
        return hub->wait(count, handles, waitAll, timeoutMs);
    // No handle was ever made, so only invalid ones can be in the set: nothing can signal.
    if (!std::all_of(
            handles, handles + count, [](HANDLE handle) { return handle == INVALID_HANDLE_VALUE; }))
        return WAIT_FAILED;
    if (timeoutMs == INFINITE)
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return WAIT_TIMEOUT;
}

} // namespace platform
