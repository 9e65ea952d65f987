#pragma once

// The change monitor: one background thread that watches the folder of every registered file
// list view (and of every other folder that something shows and follows) and has the UI thread
// list a view again when its folder changes.

#include "core/ChangeNotify.h"
#include "shell/MonitorHandOver.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDirectoryListing;
class TFileListViewRuviz;
class TMonitorThread;

/// A folder shown by something other than a file list view (the main window's check list),
/// which the monitor keeps up to date as it does a view: registered with AddView, watched at
/// its place in the list, its re-listing built on the monitor thread.
class TFollowedFolder : public QObject {
    Q_OBJECT

public:
    /// One re-listing: made on the UI thread, built on the monitor thread, taken on the UI
    /// thread. It copies what it needs when made; Build touches nothing else.
    class Listing {
    public:
        virtual ~Listing() = default;
        /// Reads the folder; gives up as soon as cancelled() is true (it is then not taken).
        virtual void Build(const std::function<bool()>& cancelled) = 0;
        /// Shows what Build read, unless the follower went or was listed anew since.
        virtual void Take() = 0;
    };

    using QObject::QObject;

    /// The folder to watch; empty for none.
    virtual std::string FollowedFolder() const = 0;
    /// A re-listing after the changes named (of the whole folder when changes is null or
    /// whole), or null when none is wanted now.
    virtual std::unique_ptr<Listing> MakeListing(const platform::FolderChanges* changes) = 0;
};

/// The views whose folders are watched, in the order of their last registration, and the one
/// thread that watches them. A change that names a few entries updates those rows only; a
/// burst past platform::kMostFolderChanges lists the folder anew. Lives on the UI thread; every
/// member is called there.
class TMonitorList {
public:
    /// One wait serves every view and a stop event; the wait's results cannot tell a
    /// position from its time-out past this many handles.
    static constexpr int kMaxViews = platform::MAXIMUM_WAIT_OBJECTS - 1;

    TMonitorList();
    /// Stops the thread, if one runs. The views are not touched.
    ~TMonitorList();
    TMonitorList(const TMonitorList&) = delete;
    TMonitorList& operator=(const TMonitorList&) = delete;

    /// Registers a file list view or a followed folder: takes it out of the list if it is
    /// there, appends it and restarts the watching (so a new folder of it is watched from
    /// here on). Returns the view's new position, or -1 when the object is neither (nothing
    /// changes), or when it is new and kMaxViews views are watched:
    /// it then waits for the first slot that frees (standard error says so once, until no view
    /// waits any more).
    int AddView(QObject* view);
    /// Stops the running thread (waking its wait, so this takes no longer than a re-listing
    /// in progress) and starts a new one that watches the list as it now stands; returns once
    /// the new thread's handles are open, so no change after it is missed. No thread is left
    /// when the list is empty.
    void Restart();
    /// Lists the view at the given position again (`ListDirectory`; a followed folder builds
    /// and takes a listing at once); a position outside the list does nothing.
    void RefreshView(int position);

    /// Number of views in the list.
    int Count() const { return static_cast<int>(m_views.size()); }
    /// The file list view at a position, or null outside the list or for a followed folder.
    TFileListViewRuviz* View(int position) const;
    /// The followed folder at a position, or null outside the list or for a file list view.
    TFollowedFolder* Followed(int position) const;
    /// The running monitor thread, or null.
    TMonitorThread* Thread() const { return m_thread.get(); }
    /// Whether the application object has gone: nothing is listed any more.
    bool Ended() const { return m_applicationEnded; }
    /// Runs the step that the running thread waits for, if one is waiting and not yet taken.
    void ServeHandOver();

private:
    void viewDestroyed(QObject* view);
    // The UI thread's object for the connections to the views and the thread's wake-ups.
    QObject* context();
    void stopThread();
    static void endOfApplication();

    // A destroyed view leaves the list at once, so no position ever refers to a dead view.
    std::vector<QPointer<QObject>> m_views;
    std::vector<QPointer<QObject>> m_waiting; // views past kMaxViews, first come first served
    bool m_toldOfWaiting = false;
    std::unique_ptr<TMonitorThread> m_thread;
    // Lives on the UI thread: the target of the monitor thread's wake-ups and the context of
    // the connections to the views.
    std::unique_ptr<QObject> m_context;
    bool m_applicationEnded = false;
    bool m_endHookInstalled = false;
};

/// The unit's one monitor list: a global object, constructed before main() runs (so before any
/// view exists) and destroyed after main() returns. Its thread is stopped for good when the
/// application object is destroyed, since re-listing needs the UI.
extern TMonitorList MonitorList;

/// The thread that waits for changes in the folders of every view of the monitor list. Its
/// steps that touch the list or a view run on the UI thread while it waits for them.
class TMonitorThread : public QThread {
public:
    static constexpr std::uint32_t kWaitTimeoutMs = 1000;

    /// wake: called on this thread after it offers a step, to wake the UI thread's event loop.
    TMonitorThread(TMonitorList& list, std::function<void()> wake);
    /// Tells the thread to stop, wakes its wait, and waits for its end while running the
    /// steps it hands over meanwhile.
    ~TMonitorThread() override;

    /// UI thread: one change notification per view of the list, in the list's order; a view
    /// whose folder cannot be watched gets an invalid handle, which the wait skips.
    void OpenHandles();
    /// UI thread: re-lists the view at the signalled position, or makes the re-listing that
    /// this thread then builds (a view's or a followed folder's).
    void NotifyChange();
    /// UI thread: shows the re-listing that this thread built.
    void TakeListing();

    /// The hand-over of this thread's steps to the UI thread.
    const std::shared_ptr<TMonitorHandOver>& HandOver() const { return m_handOver; }

    /// How many waits have returned so far, to see what the thread costs when idle.
    std::uint64_t WaitCount() const { return m_waitCount.load(std::memory_order_relaxed); }

    /// The last wait's result; read by NotifyChange while this thread waits for it.
    std::int32_t SignalIndex = -1;
    /// The entries that changed in the signalled folder; read by NotifyChange likewise.
    platform::FolderChanges Changes;
    /// One handle per view at the view's position; exists only while Execute runs.
    std::unique_ptr<std::vector<platform::HANDLE>> Handles;

protected:
    void run() override { Execute(); }
    void Execute();

private:
    using Step = void (TMonitorThread::*)();
    // Hands a step to the UI thread and blocks until it has run. A step that may start a
    // restart of its own (a re-listing) is given up once a stop is requested while it runs.
    void Synchronize(Step step, bool abandonOnStop);
    void settle(platform::HANDLE handle);
    bool stopRequested() const { return m_handOver->StopRequested(); }

    TMonitorList& m_list;
    std::shared_ptr<TMonitorHandOver> m_handOver;
    platform::HANDLE m_stopEvent = platform::INVALID_HANDLE_VALUE;
    std::atomic<std::uint64_t> m_waitCount { 0 };
    // Made and taken on the UI thread; at most one of the two at a time.
    std::unique_ptr<TDirectoryListing> m_listing;
    std::unique_ptr<TFollowedFolder::Listing> m_followedListing;
};
