#pragma once

// The change monitor: one background thread that watches the folder of every registered file
// list view and has the UI thread list a view again when its folder changes.

#include <QObject>
#include <QPointer>

#include <vector>

class TFileListViewRuviz;

/// The views whose folders are watched, in the order of their last registration, and the one
/// thread that watches them. Lives on the UI thread; every member is called there.
class TMonitorList {
public:
    TMonitorList() = default;
    /// Stops the thread, if one runs. The views are not touched.
    ~TMonitorList();
    TMonitorList(const TMonitorList&) = delete;
    TMonitorList& operator=(const TMonitorList&) = delete;

    /// Registers a file list view: takes it out of the list if it is there, appends it and
    /// restarts the watching. Returns the view's new position, or -1 (nothing changes) when
    /// the object is not a file list view.
    int AddView(QObject* view);
    /// Stops the running thread and starts a new one that watches the list as it now stands;
    /// no thread is left when the list is empty.
    void Restart();
    /// Lists the view at the given position again (`ListDirectory`); a position outside the
    /// list does nothing.
    void RefreshView(int position);

    /// Number of views in the list.
    int Count() const { return static_cast<int>(m_views.size()); }
    /// The view at a position, or null outside the list.
    QObject* View(int position) const;

private:
    // A destroyed view leaves the list at once, so no position ever refers to a dead view.
    std::vector<QPointer<QObject>> m_views;
};

/// The unit's one monitor list: a global object, constructed before main() runs (so before any
/// view exists) and destroyed after main() returns.
extern TMonitorList MonitorList;
