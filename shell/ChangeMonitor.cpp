#include "shell/ChangeMonitor.h"

#include "shell/FileListViewRuviz.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>

using namespace platform;

namespace {

constexpr std::uint32_t kChangeFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME
    | FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;

} // namespace

// The monitor thread's wake-up for the UI thread's event loop. The queued connection is made
// once, on the UI thread, so the thread hands nothing but the signal itself through Qt's event
// queue; the step travels in the thread's hand-over, under a standard mutex.
class HandOverWaker : public QObject {
    Q_OBJECT
public:
    explicit HandOverWaker(TMonitorList* list)
    {
        connect(
            this, &HandOverWaker::wake, this, [list] { list->ServeHandOver(); },
            Qt::QueuedConnection);
    }
signals:
    void wake();
};

TMonitorList MonitorList;

TMonitorList::TMonitorList() = default;

TMonitorList::~TMonitorList()
{
    stopThread();
}

int TMonitorList::AddView(QObject* view)
{
    if (!qobject_cast<TFileListViewRuviz*>(view) && !qobject_cast<TFollowedFolder*>(view))
        return -1;
    const auto found = std::find(m_views.begin(), m_views.end(), view);
    if (found != m_views.end()) {
        m_views.erase(found);
    } else {
        const bool waiting = std::find(m_waiting.begin(), m_waiting.end(), view) != m_waiting.end();
        if (!waiting)
            QObject::connect(view, &QObject::destroyed, context(),
                [this](QObject* dead) { viewDestroyed(dead); });
        if (Count() >= kMaxViews) {
            // The view is watched once a slot frees; until then its changes go unseen.
            if (!waiting)
                m_waiting.emplace_back(view);
            if (!m_toldOfWaiting)
                std::fprintf(stderr,
                    "zezizuvoz: more than %d file list views; the folders of the others are "
                    "watched once a view goes\n",
                    kMaxViews);
            m_toldOfWaiting = true;
            return -1;
        }
    }
    m_views.emplace_back(view);
    Restart();
    return Count() - 1;
}

void TMonitorList::viewDestroyed(QObject* view)
{
    // A widget reports its destruction before its guarded pointers are cleared, so the entry
    // is found by address too. Its position goes, and the thread opens its handles afresh, so
    // that no position is served for the wrong view.
    const auto gone
        = [view](const QPointer<QObject>& entry) { return entry.isNull() || entry.data() == view; };
    std::erase_if(m_views, gone);
    std::erase_if(m_waiting, gone);
    while (Count() < kMaxViews && !m_waiting.empty()) {
        m_views.push_back(m_waiting.front());
        m_waiting.erase(m_waiting.begin());
    }
    // The next time views have to wait, standard error says so again.
    if (m_waiting.empty())
        m_toldOfWaiting = false;
    Restart();
}

QObject* TMonitorList::context()
{
    if (!m_context)
        m_context = std::make_unique<HandOverWaker>(this);
    return m_context.get();
}

void TMonitorList::Restart()
{
    stopThread();
    if (m_views.empty() || m_applicationEnded || !QCoreApplication::instance())
        return;
    if (this == &MonitorList && !m_endHookInstalled) {
        qAddPostRoutine(&TMonitorList::endOfApplication);
        m_endHookInstalled = true;
    }
    auto* waker = static_cast<HandOverWaker*>(context());
    m_thread = std::make_unique<TMonitorThread>(*this, [waker] { emit waker->wake(); });
    m_thread->start();
    if (!m_thread->isRunning() && !m_thread->isFinished()) {
        // The system gave no thread; nothing is watched until the next registration.
        m_thread.reset();
        return;
    }
    // The folders are watched from here on: a change right after the registration is not
    // lost to a thread that has not opened its handles yet.
    const std::shared_ptr<TMonitorHandOver> handOver = m_thread->HandOver();
    handOver->ServeFirst();
}

void TMonitorList::stopThread()
{
    // A step served while the old thread stops may register a view and so start another
    // thread; the loop stops that one too.
    while (m_thread) {
        std::unique_ptr<TMonitorThread> old = std::move(m_thread);
        old.reset();
    }
}

void TMonitorList::endOfApplication()
{
    MonitorList.m_applicationEnded = true;
    MonitorList.m_endHookInstalled = false;
    MonitorList.stopThread();
}

void TMonitorList::RefreshView(int position)
{
    // A change served while the application object goes away finds no UI to list into.
    if (m_applicationEnded)
        return;
    // A view that shows a folder without a path no longer shows Directory's entries.
    if (TFileListViewRuviz* view = View(position); view && view->ShowsDirectory())
        view->ListDirectory();
    if (TFollowedFolder* followed = Followed(position)) {
        if (const std::unique_ptr<TFollowedFolder::Listing> listing
            = followed->MakeListing(nullptr)) {
            listing->Build({});
            listing->Take();
        }
    }
}

TFileListViewRuviz* TMonitorList::View(int position) const
{
    if (position < 0 || position >= Count())
        return nullptr;
    return qobject_cast<TFileListViewRuviz*>(m_views[static_cast<size_t>(position)].data());
}

TFollowedFolder* TMonitorList::Followed(int position) const
{
    if (position < 0 || position >= Count())
        return nullptr;
    return qobject_cast<TFollowedFolder*>(m_views[static_cast<size_t>(position)].data());
}

void TMonitorList::ServeHandOver()
{
    // A step may restart the monitor and so free the thread, not the hand-over held here.
    if (!m_thread)
        return;
    const std::shared_ptr<TMonitorHandOver> handOver = m_thread->HandOver();
    handOver->Serve();
}

TMonitorThread::TMonitorThread(TMonitorList& list, std::function<void()> wake)
    : m_list(list)
    , m_handOver(std::make_shared<TMonitorHandOver>(std::move(wake)))
    , m_stopEvent(CreateEvent())
{
}

TMonitorThread::~TMonitorThread()
{
    m_handOver->RequestStop();
    SetEvent(m_stopEvent);
    // Serve what the thread hands over until it has ended, so the two never wait for each
    // other.
    if (isRunning() || isFinished()) {
        const std::shared_ptr<TMonitorHandOver> handOver = m_handOver;
        handOver->ServeUntilEnded();
    }
    wait();
    CloseEvent(m_stopEvent);
}

void TMonitorThread::Execute()
{
    Handles = std::make_unique<std::vector<HANDLE>>();
    Synchronize(&TMonitorThread::OpenHandles, false);
    if (!Handles->empty()) {
        // The stop event goes after the views' handles, so positions stay those of the list.
        std::vector<HANDLE> waitSet = *Handles;
        waitSet.push_back(m_stopEvent);
        const auto count = static_cast<std::uint32_t>(waitSet.size());
        while (!stopRequested()) {
            SignalIndex = static_cast<std::int32_t>(
                WaitForMultipleObjects(count, waitSet.data(), false, kWaitTimeoutMs));
            m_waitCount.fetch_add(1, std::memory_order_relaxed);
            if (SignalIndex < 0 || SignalIndex >= static_cast<std::int32_t>(Handles->size()))
                continue;
            settle((*Handles)[static_cast<size_t>(SignalIndex)]);
            TakeFolderChanges((*Handles)[static_cast<size_t>(SignalIndex)], Changes);
            Synchronize(&TMonitorThread::NotifyChange, true);
            // A step given up on a stop may still be running on the UI thread, so the listing
            // it makes is left to the UI thread, which frees it with this thread.
            if (stopRequested() || (!m_listing && !m_followedListing))
                continue;
            // The walk of a big folder runs here, so that the window stays responsive; the
            // changes that come meanwhile fold into the next re-listing.
            const auto cancelled = [this] { return stopRequested(); };
            if (m_listing)
                m_listing->Build(cancelled);
            else
                m_followedListing->Build(cancelled);
            if (stopRequested())
                continue;
            Synchronize(&TMonitorThread::TakeListing, true);
            if (!stopRequested()) {
                m_listing.reset();
                m_followedListing.reset();
            }
        }
    }
    for (HANDLE handle : *Handles)
        if (handle != INVALID_HANDLE_VALUE)
            FindCloseChangeNotification(handle);
    Handles.reset();
    m_handOver->End();
}

void TMonitorThread::OpenHandles()
{
    for (int position = 0; position < m_list.Count(); ++position) {
        std::string folder;
        if (const TFileListViewRuviz* view = m_list.View(position))
            folder = view->Directory();
        else if (const TFollowedFolder* followed = m_list.Followed(position))
            folder = followed->FollowedFolder();
        Handles->push_back(folder.empty()
                ? INVALID_HANDLE_VALUE
                : FindFirstChangeNotification(folder, false, kChangeFilter));
    }
}

// Re-arms the handle once the folder has been quiet for a moment: a file created in place
// brings its creation, its writes and its closing within microseconds, and one re-listing
// shows them all. A steady writer is re-listed after a few rounds all the same.
void TMonitorThread::settle(HANDLE handle)
{
    constexpr int kQuietMs = 2;
    constexpr int kMostRounds = 10;
    const HANDLE handles[] = { handle, m_stopEvent };
    FindNextChangeNotification(handle);
    for (int round = 0; round < kMostRounds && !stopRequested(); ++round) {
        if (WaitForMultipleObjects(2, handles, false, kQuietMs) != WAIT_OBJECT_0)
            return;
        FindNextChangeNotification(handle);
    }
}

void TMonitorThread::NotifyChange()
{
    if (m_list.Ended())
        return;
    if (TFollowedFolder* followed = m_list.Followed(SignalIndex)) {
        m_followedListing = followed->MakeListing(&Changes);
        return;
    }
    TFileListViewRuviz* view = m_list.View(SignalIndex);
    if (!view || !view->ShowsDirectory())
        return;
    m_listing = view->MakeDirectoryListing(&Changes);
    // A view whose handler must see each entry is listed here, on the UI thread. A restart
    // inside that listing may free this thread, so nothing of it is touched afterwards.
    if (!m_listing)
        view->ListDirectory();
}

void TMonitorThread::TakeListing()
{
    // The view's deletion handler, or what a followed folder does with its listing, may
    // restart the monitor and so free this thread: the listing is moved out first.
    if (std::unique_ptr<TFollowedFolder::Listing> followed = std::move(m_followedListing)) {
        followed->Take();
        return;
    }
    TFileListViewRuviz::TakeDirectoryListing(std::move(m_listing));
}

void TMonitorThread::Synchronize(Step step, bool abandonOnStop)
{
    m_handOver->Run([this, step] { (this->*step)(); }, abandonOnStop);
}

#include "ChangeMonitor.moc"
