/*
 * Runs file list views against real folders to check that a change on disk re-lists the right
 * view, and no other. Setting a view's directory registers it in the global MonitorList, whose
 * thread waits for changes; the result reaches the view on the UI thread, so a test has to serve
 * events in waitFor before it can see it. An expected re-listing may take up to ten seconds, while
 * an unwanted one is ruled out by a short quiet wait. The list is shared by the tests, so they
 * count on a view leaving it when destroyed. The last test registers a followed folder that is no
 * view.
 */
#include "shell/ChangeMonitor.h"
#include "shell/FileListViewRuviz.h"

#include "TempFolder.h"
#include "TestShellNamespace.h"
#include "platform/Shell.h"
#include "shell/ItemIDList.h"

#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace platform;

namespace {

// A re-listing that does not come within this fails the test instead of hanging it.
constexpr int kSignalTimeoutMs = 10000;
// How long nothing may happen to show that something was not re-listed.
constexpr int kQuietMs = 400;

// Serves the event loop while it waits and returns whether the condition came true in time. Given
// a condition that is never true, it serves as a pause during which re-listings still arrive.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = kSignalTimeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

/// A file list view that counts its listings: every folder of the tests holds a file "marker",
/// which each listing offers to OnAddItem once.
struct CountedView {
    CountedView()
        : view(std::make_unique<TFileListViewRuviz>())
    {
        // The callback captures this, so a CountedView must stay at its address. The tests keep it
        // on the stack or, where there are many, behind a unique_ptr in the vector.
        view->OnAddItem = [this](QObject*, const std::string& name, std::int32_t, bool&) {
            if (name == "marker")
                ++listings;
        };
    }
    std::vector<std::string> captions() const
    {
        std::vector<std::string> result;
        for (int i = 0; i < view->ItemCount(); ++i)
            result.emplace_back(view->Item(i)->Caption());
        // Sorted, so that a comparison of captions does not depend on the order in which the view
        // holds its rows.
        std::sort(result.begin(), result.end());
        return result;
    }
    bool shows(const std::string& name) const
    {
        const auto all = captions();
        return std::find(all.begin(), all.end(), name) != all.end();
    }

    std::unique_ptr<TFileListViewRuviz> view;
    int listings = 0;
};

class ChangeMonitorTest : public testing::Test {
protected:
    /// A folder of the temporary folder, holding the marker.
    std::string folder(const std::string& name)
    {
        temp.makeFolder(name);
        temp.makeFile(name + "/marker");
        return temp / name;
    }
    /// Makes a file with one change of its folder (a rename into it), so one re-listing.
    void moveIn(const std::string& relative)
    {
        // The file is made in the root of the temporary folder, which no view here follows, so
        // creating and writing it goes unnoticed. Made in place, it could cause several changes
        // and upset the tests that compare counts.
        temp.makeFile("staged");
        ::rename((temp / "staged").c_str(), (temp / relative).c_str());
    }

    // The locals of a test body are destroyed before the fixture's members, so the views are gone
    // before this folder object is.
    TempFolder temp;
};

} // namespace

TEST_F(ChangeMonitorTest, OnlyFileListViewsAreRegisteredAndARegisteredViewMovesToTheEnd)
{
    QObject notAView;
    EXPECT_EQ(MonitorList.AddView(&notAView), -1);
    EXPECT_EQ(MonitorList.AddView(nullptr), -1);
    EXPECT_EQ(MonitorList.Count(), 0);
    // Refused registrations must not start the thread. It is expected further down, once two views
    // have been accepted.
    EXPECT_EQ(MonitorList.Thread(), nullptr);

    CountedView first;
    CountedView second;
    first.view->setDirectory(folder("one"));
    second.view->setDirectory(folder("two"));
    ASSERT_EQ(MonitorList.Count(), 2);
    EXPECT_EQ(MonitorList.View(1), second.view.get());
    // Registering again moves an entry and does not double it: the list goes from first, second to
    // second, first, the returned position is 1 and position 2 stays empty.
    EXPECT_EQ(MonitorList.AddView(first.view.get()), 1);
    EXPECT_EQ(MonitorList.View(0), second.view.get());
    EXPECT_EQ(MonitorList.View(1), first.view.get());
    EXPECT_EQ(MonitorList.View(2), nullptr);
    EXPECT_NE(MonitorList.Thread(), nullptr);
    // With two views the valid positions are 0 and 1, so 2 and -1 lie just outside on either side
    // and have to be ignored. The sum of 0 below also shows that setting a directory lists nothing
    // by itself.
    MonitorList.RefreshView(2);
    MonitorList.RefreshView(-1);
    EXPECT_EQ(first.listings + second.listings, 0);
}

TEST_F(ChangeMonitorTest, ANewFileInOneFolderRelistsOnlyItsInactiveView)
{
    CountedView first;
    CountedView second;
    first.view->setDirectory(folder("one"));
    second.view->setDirectory(folder("two"));
    ASSERT_FALSE(first.view->Active());
    temp.makeFile("one/new.txt");
    ASSERT_TRUE(waitFor([&] { return first.shows("new.txt"); }));
    EXPECT_EQ(first.captions(), (std::vector<std::string> { "marker", "new.txt" }));
    // The quiet wait starts after the first view has shown the file, so a wrong re-listing of the
    // second, caused by the same change, has had that time as well to arrive.
    EXPECT_FALSE(waitFor([&] { return second.listings > 0; }, kQuietMs));
}

TEST_F(ChangeMonitorTest, AViewWhoseDirectoryChangesIsFollowedInItsNewFolder)
{
    CountedView first;
    CountedView second;
    first.view->setDirectory(folder("one"));
    second.view->setDirectory(folder("two"));
    first.view->setDirectory(folder("three"));
    // The change of directory registered the view anew, which put it behind second.
    ASSERT_EQ(MonitorList.View(MonitorList.Count() - 1), first.view.get());
    moveIn("three/new");
    ASSERT_TRUE(waitFor([&] { return first.shows("new"); }));
    // Taken after the one re-listing that moveIn into the new folder causes, so a higher count
    // later on can come only from the folder the view has left.
    const int listings = first.listings;
    moveIn("one/ignored");
    EXPECT_FALSE(waitFor([&] { return first.listings > listings; }, kQuietMs));
}

TEST_F(ChangeMonitorTest, ChangesDirectlyInTheFolderRelistAndReadsOrDeeperChangesDoNot)
{
    CountedView counted;
    counted.view->setDirectory(folder("one"));
    temp.makeFolder("one/sub");
    ASSERT_TRUE(waitFor([&] { return counted.shows("sub"); }));
    // The rows depend on their order: the first renames sub to sub2, where the last one makes its
    // file. The delete row also creates the file it removes, so it may re-list more than once,
    // which the check allows by asking only for a higher count.
    const struct {
        const char* name;
        std::function<void(const TempFolder&)> change;
        bool relists;
    } cases[] = {
        { "rename a subfolder",
            [](const TempFolder& t) {
                ::rename((t / "one/sub").c_str(), (t / "one/sub2").c_str());
            },
            true },
        { "write a file", [](const TempFolder& t) { t.makeFile("one/marker", "more"); }, true },
        { "delete a file",
            [](const TempFolder& t) { t.makeFile("one/gone"), ::unlink((t / "one/gone").c_str()); },
            true },
        { "read a file", [](const TempFolder& t) { t.read("one/marker"); }, false },
        { "create a file in the subfolder",
            [](const TempFolder& t) { t.makeFile("one/sub2/deep"); }, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Lets the re-listings of the previous row end first.
        waitFor([] { return false; }, kQuietMs);
        const int listings = counted.listings;
        row.change(temp);
        // For a row that must not re-list, the wait has to run out after kQuietMs and return
        // false, which then equals relists. The long limit is kept for the rows where a re-listing
        // is due, and these end as soon as it comes.
        EXPECT_EQ(waitFor([&] { return counted.listings > listings; },
                      row.relists ? kSignalTimeoutMs : kQuietMs),
            row.relists);
    }
}

TEST_F(ChangeMonitorTest, AViewFilledFromAnItemIDListIsRelistedFromItsDirectory)
{
    temp.makeFolder("home");
    const TestShellNamespace space(
        folder("desk"), temp / "home", { { "ファイルシステム (/)", folder("root"), false } });
    temp.makeFile("desk/a.bmp");
    temp.makeFile("desk/b.txt");

    CountedView counted;
    counted.view->OnAddItem = nullptr;
    counted.view->setMask("*.txt");
    // A null item list shows the desktop, here the folder desk, and this listing passes over the
    // mask, as a.bmp proves. A listing by directory applies the mask. So when c.txt appears and
    // a.bmp and the marker are gone, the view must have been re-listed from its directory.
    counted.view->ListItemIDList(nullptr);
    ASSERT_EQ(counted.view->Directory(), folder("desk"));
    ASSERT_TRUE(counted.shows("a.bmp"));
    ASSERT_EQ(MonitorList.View(MonitorList.Count() - 1), counted.view.get());

    temp.makeFile("desk/c.txt");
    ASSERT_TRUE(waitFor([&] { return counted.shows("c.txt"); }));
    EXPECT_EQ(counted.captions(), (std::vector<std::string> { "b.txt", "c.txt" }));

    // A folder without a path: the desktop folder's entries would pass for the computer's.
    LPITEMIDLIST computer = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(CSIDL_DRIVES, computer), S_OK);
    counted.view->ListItemIDList(computer);
    ShellFree(computer);
    ASSERT_TRUE(counted.shows("ファイルシステム (/)"));
    // A view that still follows the desktop sees the change, at a later place of the
    // monitor's list: once it shows the new file, a re-listing of the first view would have
    // come.
    CountedView follower;
    // Registered after counted, so it stands behind it in the list, which the reasoning above
    // needs. Its own listing has no mask and shows d.txt as soon as the change is handled.
    follower.view->setDirectory(temp / "desk");
    temp.makeFile("desk/d.txt");
    ASSERT_TRUE(waitFor([&] { return follower.shows("d.txt"); }));
    EXPECT_EQ(counted.captions(), (std::vector<std::string> { "ファイルシステム (/)" }));
}

TEST_F(ChangeMonitorTest, ARelistingKeepsTheCurrentAndSelectedRows)
{
    TFileListViewRuviz view;
    view.setViewStyle(vsReport);
    view.setMultiSelect(true);
    view.setSortType(stFileName);
    const std::string one = folder("one");
    for (const char* name : { "a", "c", "e", "g" })
        temp.makeFile("one/" + std::string(name));
    view.setDirectory(one);
    // Setting the directory only registers the view, so the rows have to be listed here before any
    // can be selected.
    view.ListDirectory();
    QItemSelectionModel* selection = view.ReportView()->selectionModel();
    // Finds the row anew by its caption at each call, because a re-listing moves rows and may
    // invalidate an index taken earlier. A caption that is not shown gives an invalid index, which
    // the wait below uses as its sign that b has not arrived.
    const auto rowOf = [&](const std::string& caption) {
        for (int i = 0; i < view.ItemCount(); ++i)
            if (view.Item(i)->Caption() == caption)
                return view.Model()->index(i, 0);
        return QModelIndex();
    };
    selection->select(rowOf("c"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(rowOf("g"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // NoUpdate moves the current row to e without selecting it. Current and selected rows are thus
    // different entries, and losing either one shows up separately.
    selection->setCurrentIndex(rowOf("e"), QItemSelectionModel::NoUpdate);

    // The name b sorts between a and c, so the entries behind it move down: e goes from row 2 to
    // row 3. A choice restored by row number would land on the wrong entries.
    moveIn("one/b");
    ASSERT_TRUE(waitFor([&] { return rowOf("b").isValid(); }));
    EXPECT_EQ(selection->currentIndex(), rowOf("e"));
    std::vector<std::string> selected;
    for (const QModelIndex& index : selection->selectedRows())
        selected.emplace_back(view.Item(index.row())->Caption());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::string> { "c", "g" }));
}

// A view sorted by name whose selected and current rows are watched while another program
// changes its folder, counting how often the view was listed anew.
struct WatchedView {
    explicit WatchedView(const std::string& folder)
    {
        view.setViewStyle(vsReport);
        view.setMultiSelect(true);
        view.setSortType(stFileName);
        view.setDirectory(folder);
        view.ListDirectory();
        // Connected after the first listing, so that only later resets count. The lambda captures
        // this, so the object must stay at its address.
        QObject::connect(view.Model(), &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    QModelIndex rowOf(const std::string& caption) const
    {
        for (int i = 0; i < view.ItemCount(); ++i)
            if (view.Item(i)->Caption() == caption)
                return view.Model()->index(i, 0);
        return {};
    }
    // Keeps the order of the view, unlike CountedView::captions, so that a comparison also catches
    // a row put in the wrong place.
    std::vector<std::string> rows() const
    {
        std::vector<std::string> result;
        for (int i = 0; i < view.ItemCount(); ++i)
            result.emplace_back(view.Item(i)->Caption());
        return result;
    }
    std::vector<std::string> selected() const
    {
        std::vector<std::string> result;
        for (const QModelIndex& index : selection()->selectedRows())
            result.emplace_back(view.Item(index.row())->Caption());
        std::sort(result.begin(), result.end());
        return result;
    }
    // Gives an empty string when there is no current row, so a lost one fails the comparison with
    // a caption instead of asking the view for an invalid row.
    std::string current() const
    {
        const QModelIndex index = selection()->currentIndex();
        return index.isValid() ? std::string(view.Item(index.row())->Caption()) : std::string();
    }
    QItemSelectionModel* selection() const { return view.ReportView()->selectionModel(); }

    TFileListViewRuviz view;
    // Listings that replaced the whole model. A change applied to single rows does not reset the
    // model and leaves this at 0.
    int resets = 0;
};

TEST_F(ChangeMonitorTest, AFewChangedEntriesUpdateTheirRowsAloneAndTheChoiceStays)
{
    const std::string one = folder("one");
    for (const char* name : { "b", "d", "f", "h" })
        temp.makeFile("one/" + std::string(name));
    WatchedView watched(one);
    watched.selection()->select(
        watched.rowOf("d"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    watched.selection()->select(
        watched.rowOf("h"), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    watched.selection()->setCurrentIndex(watched.rowOf("f"), QItemSelectionModel::NoUpdate);
    using Rows = std::vector<std::string>;

    // Each step starts from the rows the previous one left, so the order matters. The rename takes
    // a from the top and puts g between f and h, and the subfolder goes ahead of all files in
    // spite of its name.
    const struct {
        const char* what;
        std::function<void()> change;
        Rows rows;
    } steps[] = {
        { "created", [&] { temp.makeFile("one/a"); }, { "a", "b", "d", "f", "h", "marker" } },
        { "removed", [&] { ::unlink((temp / "one/b").c_str()); },
            { "a", "d", "f", "h", "marker" } },
        { "renamed", [&] { ::rename((temp / "one/a").c_str(), (temp / "one/g").c_str()); },
            { "d", "f", "g", "h", "marker" } },
        { "a subfolder made", [&] { temp.makeFolder("one/sub"); },
            { "sub", "d", "f", "g", "h", "marker" } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Waits for the complete list of rows, order included, so that the next step does not
        // start on a half-applied change.
        ASSERT_TRUE(waitFor([&] { return watched.rows() == step.rows; }));
        EXPECT_EQ(watched.selected(), (Rows { "d", "h" }));
        EXPECT_EQ(watched.current(), "f");
    }
    // A file written grows in place: its row shows the new size.
    temp.makeFile("one/d", std::string(5000, 'x'));
    // The captions stay the same here, so only the size column can tell that the row was updated:
    // 5000 bytes are about 4.9 units of 1024, shown as 5KB.
    ASSERT_TRUE(
        waitFor([&] { return watched.view.Item(watched.rowOf("d").row())->SubItem(0) == "5KB"; }));
    EXPECT_EQ(watched.selected(), (Rows { "d", "h" }));
    // None of the five changes may have fallen back to a full listing. Without this check the test
    // would also pass if the folder were listed anew each time and the choice restored.
    EXPECT_EQ(watched.resets, 0);
}

TEST_F(ChangeMonitorTest, ABurstOfChangesListsTheFolderAnewOnce)
{
    const std::string one = folder("one");
    WatchedView watched(one);
    // Made elsewhere first and renamed in while this thread serves no event: the monitor holds
    // what it took first until the UI thread takes it, and the rest, past the bound, gathers
    // meanwhile.
    temp.makeFolder("staging");
    // However these changes are split in two, one part holds at least kMostFolderChanges + 1 of
    // them and so exceeds the bound. That makes at least one full listing certain, and the two
    // parts allow two at most.
    const std::size_t count = 2 * kMostFolderChanges + 2;
    for (std::size_t i = 0; i < count; ++i)
        temp.makeFile("staging/f" + std::to_string(i));
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i);
        ::rename((temp / ("staging/" + name)).c_str(), (temp / ("one/" + name)).c_str());
    }
    // The marker is the one entry beyond the files renamed in.
    ASSERT_TRUE(waitFor([&] { return watched.view.ItemCount() == static_cast<int>(count) + 1; }));
    EXPECT_GE(watched.resets, 1);
    EXPECT_LE(watched.resets, 2);
}

TEST_F(ChangeMonitorTest, AViewDestroyedWhileItsFolderChangesIsNeverTouched)
{
    CountedView survivor;
    survivor.view->setDirectory(folder("two"));
    // Even rounds destroy the view right after the change, with no event served in between, so
    // work for it may still be under way. Odd rounds serve events for up to 20 ms, so the end may
    // also come during or after a re-listing.
    for (int round = 0; round < 20; ++round) {
        auto doomed = std::make_unique<CountedView>();
        doomed->view->setDirectory(folder("one"));
        temp.makeFile("one/f" + std::to_string(round));
        if (round % 2)
            waitFor([&] { return doomed->listings > 0; }, 20);
        doomed.reset();
        // Destroying a view has to take it out of the list at once, which leaves just the survivor
        // after every round.
        ASSERT_EQ(MonitorList.Count(), 1);
    }
    // Waiting for this file serves events again, so anything left over for the destroyed views
    // would be delivered now, and it also shows that the thread still runs.
    temp.makeFile("two/new");
    EXPECT_TRUE(waitFor([&] { return survivor.shows("new"); }));
}

TEST_F(ChangeMonitorTest, AFolderThatCannotBeWatchedNeitherSpinsNorStopsTheOthers)
{
    temp.makeFile("file");
    CountedView missing;
    CountedView underAFile;
    CountedView emptied;
    CountedView real;
    // Three ways to have nothing to watch: a folder that does not exist, a path below a plain
    // file, and an empty directory set after a valid one. Such views still keep their places,
    // hence the count of 4.
    missing.view->setDirectory(temp / "missing");
    underAFile.view->setDirectory(temp / "file/below");
    emptied.view->setDirectory(folder("gone"));
    emptied.view->setDirectory("");
    real.view->setDirectory(folder("two"));
    ASSERT_EQ(MonitorList.Count(), 4);

    QElapsedTimer clock;
    clock.start();
    const std::uint64_t waitsBefore = MonitorList.Thread()->WaitCount();
    temp.makeFile("two/new");
    ASSERT_TRUE(waitFor([&] { return real.shows("new"); }));
    waitFor([] { return false; }, kQuietMs);
    // A wait that failed at once on the invalid handles would have returned thousands of
    // times by now; a quiet one returns once a second and once per change.
    const std::uint64_t waits = MonitorList.Thread()->WaitCount() - waitsBefore;
    // The limit grows with the time passed, so a slow machine does not fail the test. After 500 ms
    // it is 0 + 5 = 5, which leaves room for the waits that the new file itself ends.
    EXPECT_LE(waits, static_cast<std::uint64_t>(clock.elapsed() / 1000 + 5));
    EXPECT_EQ(missing.listings + underAFile.listings + emptied.listings, 0);
}

TEST_F(ChangeMonitorTest, SeventyViewsAreAllWatched)
{
    std::vector<std::unique_ptr<CountedView>> views;
    for (int i = 0; i < 70; ++i) {
        views.push_back(std::make_unique<CountedView>());
        views.back()->view->setDirectory(folder("f" + std::to_string(i)));
    }
    // Takes both ends of the list and the two positions on either side of 64. A monitor that
    // waited only on its first 64 views would pass for 0 and 63 and fail for 64 and 69.
    for (int i : { 69, 64, 63, 0 }) {
        temp.makeFile("f" + std::to_string(i) + "/new");
        EXPECT_TRUE(waitFor([&] { return views[static_cast<size_t>(i)]->shows("new"); })) << i;
    }
}

TEST_F(ChangeMonitorTest, ViewsPastTheLimitOfOneWaitAreRefused)
{
    std::vector<std::unique_ptr<CountedView>> views;
    const std::string shared = folder("one");
    for (int i = 0; i < TMonitorList::kMaxViews; ++i) {
        views.push_back(std::make_unique<CountedView>());
        views.back()->view->setDirectory(shared);
    }
    ASSERT_EQ(MonitorList.Count(), TMonitorList::kMaxViews);
    CountedView refused;
    // The capture spans two refusals, the registration made by setDirectory and the direct
    // AddView, yet the message may appear only once. The first and the last place where it is
    // found must therefore be the same.
    testing::internal::CaptureStderr();
    refused.view->setDirectory(shared);
    EXPECT_EQ(MonitorList.Count(), TMonitorList::kMaxViews);
    EXPECT_EQ(MonitorList.AddView(refused.view.get()), -1);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("file list views"), std::string::npos) << told;
    EXPECT_EQ(told.find("file list views"), told.rfind("file list views")) << "said once";
    // A view already in the list still moves to the end.
    EXPECT_EQ(MonitorList.AddView(views.front()->view.get()), TMonitorList::kMaxViews - 1);
    temp.makeFile("one/new");
    EXPECT_TRUE(waitFor([&] { return views.back()->shows("new"); }));
    // The refused view has the same directory as the one that just showed the file, so only its
    // missing place in the list keeps it from being re-listed.
    EXPECT_FALSE(refused.shows("new"));

    // A slot that frees goes to the waiting view.
    views.pop_back();
    // Removing one view leaves kMaxViews - 1 entries, so the view that takes the free slot is
    // appended at position kMaxViews - 1. No call from the test is needed for that.
    EXPECT_EQ(MonitorList.View(TMonitorList::kMaxViews - 1), refused.view.get());
    temp.makeFile("one/newer");
    EXPECT_TRUE(waitFor([&] { return refused.shows("newer"); }));
}

TEST_F(ChangeMonitorTest, EndingWhileTheMonitorWaitsTakesAtMostAboutASecond)
{
    CountedView counted;
    counted.view->setDirectory(folder("one"));
    // A list of its own stands for the unit's list at the end of the program.
    auto ending = std::make_unique<TMonitorList>();
    // The view is now in two lists at once, each with its own thread. Position 0 shows that the
    // new list counts its entries apart from the global one.
    ASSERT_EQ(ending->AddView(counted.view.get()), 0);
    moveIn("one/new");
    ASSERT_TRUE(waitFor([&] { return counted.shows("new"); }));
    // The thread is back in its wait.
    const std::uint64_t waits = ending->Thread()->WaitCount();
    // A quiet wait returns about once a second, so three seconds are enough to see the count rise.
    // Just after that the thread begins a new wait, which is the longest case for ending it.
    ASSERT_TRUE(waitFor([&] { return ending->Thread()->WaitCount() > waits; }, 3000));
    QElapsedTimer clock;
    clock.start();
    ending.reset();
    // Ending may have to sit out the wait under way, so the limit is one full timeout plus half a
    // second of slack.
    EXPECT_LT(clock.elapsed(), TMonitorThread::kWaitTimeoutMs + 500);
    // The unit's own list still watches the view.
    EXPECT_EQ(MonitorList.View(0), counted.view.get());
    EXPECT_NE(MonitorList.Thread(), nullptr);
}

TEST_F(ChangeMonitorTest, ManyRegistrationsWhileFilesChangeDoNotDeadlock)
{
    CountedView first;
    CountedView second;
    const std::string one = folder("one");
    const std::string two = folder("two");
    first.view->setDirectory(one);
    second.view->setDirectory(two);
    for (int i = 0; i < 200; ++i) {
        temp.makeFile((i % 2 ? "one/f" : "two/f") + std::to_string(i));
        // The file was made just before in the folder that second now moves to, so the
        // registration meets a thread that may be busy with that very change.
        second.view->setDirectory(i % 2 ? one : two);
        // Events are served only in every tenth pass. In between, the monitor may have a result
        // waiting for the UI thread while that thread registers views, which is where the two
        // could block each other.
        if (i % 10 == 0)
            QCoreApplication::processEvents();
    }
    // The last pass had i = 199, which is odd, so both views follow this folder by now.
    temp.makeFile("one/last");
    EXPECT_TRUE(waitFor([&] { return first.shows("last"); }));
}

TEST_F(ChangeMonitorTest, ARegistrationFromInsideAMonitorRelistingDoesNotHang)
{
    const std::string one = folder("one");
    const std::string two = folder("two");
    const std::string three = folder("three");
    CountedView other;
    other.view->setDirectory(two);
    CountedView counted;
    counted.view->setDirectory(one);
    // Registering from a re-listing would stop the thread that waits for the re-listing.
    counted.view->OnAddItem = [&](QObject*, const std::string& name, std::int32_t, bool&) {
        if (name != "marker")
            return;
        ++counted.listings;
        // The folder differs from the current one each time: other starts in two, the first
        // listing sends it to three, the second back to two. So each listing really changes the
        // directory instead of setting the same one again.
        other.view->setDirectory(counted.listings % 2 ? three : two);
    };
    moveIn("one/new");
    ASSERT_TRUE(waitFor([&] { return counted.listings > 0; }));
    // A second change after the nested registration shows that the monitor's thread still serves
    // its folders.
    moveIn("one/newer");
    EXPECT_TRUE(waitFor([&] { return counted.shows("newer"); }));
}

namespace {

// A followed folder that reads its folder's names on the monitor's thread and keeps the last
// names taken; a listing it holds back while paused is none at all.
class NamesFollowed : public TFollowedFolder {
public:
    // Work is split by thread: Build reads the folder on the monitor's thread and touches only
    // this object's members, and Take hands the names to the owner on the UI thread. The folder
    // name is a copy, so the owner may change its own meanwhile.
    class NamesListing : public Listing {
    public:
        NamesListing(NamesFollowed* owner, std::string folder)
            : m_owner(owner)
            , m_folder(std::move(folder))
        {
        }
        void Build(const std::function<bool()>& cancelled) override
        {
            m_names = EntriesOf(m_folder);
            // The function may be empty, so it is tested before the call. A cancelled listing
            // stays marked as not built, and Take then leaves the owner's names as they were.
            m_built = !(cancelled && cancelled());
        }
        void Take() override
        {
            // The listing can outlive its owner; the QPointer is null by then and the names are
            // dropped.
            if (m_owner && m_built)
                m_owner->names = std::move(m_names);
        }

    private:
        QPointer<NamesFollowed> m_owner;
        std::string m_folder;
        std::set<std::string> m_names;
        bool m_built = false;
    };

    std::string FollowedFolder() const override { return folder; }
    std::unique_ptr<Listing> MakeListing(const FolderChanges*) override
    {
        // Counted before the check for paused, so a test can see that a change arrived even though
        // no listing was made of it. The changes passed in are not used: each listing reads the
        // whole folder.
        ++made;
        if (paused)
            return nullptr;
        return std::make_unique<NamesListing>(this, folder);
    }

    std::string folder;
    std::set<std::string> names;
    bool paused = false;
    int made = 0;
};

} // namespace

TEST_F(ChangeMonitorTest, AFollowedFolderIsReadOnTheMonitorsThreadAndTakenOnTheUIThread)
{
    CountedView view;
    view.view->setDirectory(folder("viewed"));
    NamesFollowed followed;
    followed.folder = folder("followed");
    const int position = MonitorList.AddView(&followed);
    ASSERT_EQ(position, MonitorList.Count() - 1);
    // Both kinds of entry share one row of positions, and each accessor gives null for the other
    // kind: View for this folder, Followed for the view in front of it.
    EXPECT_EQ(MonitorList.Followed(position), &followed);
    EXPECT_EQ(MonitorList.View(position), nullptr);
    EXPECT_EQ(MonitorList.Followed(position - 1), nullptr);

    moveIn("followed/new");
    EXPECT_TRUE(waitFor([&] { return followed.names.count("new") == 1; }));
    // Held back, a change makes no listing; the next one after it does.
    followed.paused = true;
    const int made = followed.made;
    moveIn("followed/held");
    ASSERT_TRUE(waitFor([&] { return followed.made > made; }));
    EXPECT_EQ(followed.names.count("held"), 0u);
    followed.paused = false;
    // No events are served between this call and the check, so the refresh has to build and take
    // the listing before it returns. It also picks up the file whose own change was passed over
    // during the pause.
    MonitorList.RefreshView(position);
    EXPECT_EQ(followed.names.count("held"), 1u) << "a refresh reads at once";

    // Another folder is watched from its registration on; the view's goes on as before.
    followed.folder = folder("moved");
    // Assigning the member tells the monitor nothing; registering again is what makes it follow
    // the new folder.
    MonitorList.AddView(&followed);
    moveIn("moved/there");
    EXPECT_TRUE(waitFor([&] { return followed.names.count("there") == 1; }));
    moveIn("viewed/seen");
    EXPECT_TRUE(waitFor([&] { return view.shows("seen"); }));
}
