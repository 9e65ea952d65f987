// The check list's listing: the folder the tree reports, its files in the list, the count and
// the folder in the status bar, and the list following its folder while it is shown.

#include "app/renfile.h"

#include "app/CheckList.h"
#include "app/PreviewWindow.h"
#include "core/FolderListing.h"
#include "core/Memory.h"
#include "core/NameFilter.h"
#include "core/SortKeys.h"
#include "core/Text.h"
#include "platform/WaitCursor.h"
#include "shell/ChangeMonitor.h"
#include "shell/FolderTreeView.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <optional>
#include <string_view>
#include <unordered_set>

// What a re-listing is made against: the list's folder, its order and filter, and how far the
// list had come, when the listing was made.
struct ShownList {
    std::string folder;
    std::uint64_t generation = 0; // the window's listings anew
    std::uint64_t version = 0; // the list's changes of names or order
    listing::ListOrder order;
    std::string filterText;
    filtering::NameFilter filter;
};

// The change monitor's client for the list's folder: it makes the re-listing that the
// monitor's thread reads, filters, orders and compares with the list, and shows it on the UI
// thread.
class TCheckListFollower : public TFollowedFolder {
public:
    explicit TCheckListFollower(TSekvaname& window)
        : m_window(window)
    {
    }

    std::string FollowedFolder() const override { return CurPath; }
    std::unique_ptr<Listing> MakeListing(const platform::FolderChanges* changes) override;
    void Take(
        const ShownList& shown, listing::FolderContents&& contents, listing::ListChange&& change);
    void TakeEntries(const ShownList& shown, std::vector<listing::NamedEntry>&& entries);

private:
    ShownList shownList() const;

    TSekvaname& m_window;
};

namespace {

// Everything the monitor's thread needs is copied when the listing is made.
class CheckListListing : public TFollowedFolder::Listing {
public:
    CheckListListing(TCheckListFollower* follower, ShownList shown, std::vector<std::string> before)
        : m_follower(follower)
        , m_shown(std::move(shown))
        , m_before(std::move(before))
    {
    }

    void Build(const std::function<bool()>& cancelled) override
    {
        m_contents = listing::ReadFolder(m_shown.folder, m_before.size(), cancelled);
        if (cancelled && cancelled())
            return;
        m_contents.hiddenFiles = filtering::SplitOffHidden(m_contents.files, m_shown.filter);
        listing::FollowedList followed
            = listing::FollowList(m_before, std::move(m_contents.files), m_shown.order);
        m_contents.files = std::move(followed.names);
        m_change = std::move(followed.change);
        m_before = {};
        m_built = true;
    }

    void Take() override
    {
        if (m_follower && m_built)
            m_follower->Take(m_shown, std::move(m_contents), std::move(m_change));
    }

private:
    QPointer<TCheckListFollower> m_follower;
    ShownList m_shown;
    std::vector<std::string> m_before;
    listing::FolderContents m_contents;
    listing::ListChange m_change;
    bool m_built = false;
};

// A few entries named by their changes, looked at again on the monitor's thread and placed
// into the list as it is when taken.
class CheckListEntries : public TFollowedFolder::Listing {
public:
    CheckListEntries(TCheckListFollower* follower, ShownList shown, std::vector<std::string> names)
        : m_follower(follower)
        , m_shown(std::move(shown))
        , m_names(std::move(names))
    {
    }

    void Build(const std::function<bool()>& cancelled) override
    {
        m_entries = listing::ReadEntries(m_shown.folder, m_names);
        m_built = !(cancelled && cancelled());
    }

    void Take() override
    {
        if (m_follower && m_built)
            m_follower->TakeEntries(m_shown, std::move(m_entries));
    }

private:
    QPointer<TCheckListFollower> m_follower;
    ShownList m_shown;
    std::vector<std::string> m_names;
    std::vector<listing::NamedEntry> m_entries;
    bool m_built = false;
};

} // namespace

ShownList TCheckListFollower::shownList() const
{
    return { CurPath, m_window.m_listingGeneration, m_window.listview->Items()->Version(),
        { m_window.ShownSortKey(), m_window.spbtn3->isChecked() }, m_window.m_filterText,
        m_window.m_filter };
}

std::unique_ptr<TFollowedFolder::Listing> TCheckListFollower::MakeListing(
    const platform::FolderChanges* changes)
{
    if (m_window.m_followingPauses > 0 || CurPath.empty())
        return nullptr;
    if (changes && !changes->whole)
        return std::make_unique<CheckListEntries>(this, shownList(), changes->names);
    return std::make_unique<CheckListListing>(
        this, shownList(), m_window.listview->Items()->Captions());
}

void TCheckListFollower::TakeEntries(
    const ShownList& shown, std::vector<listing::NamedEntry>&& entries)
{
    // What a listing anew read came after these changes.
    const ShownList now = shownList();
    if (m_window.m_followingPauses > 0 || shown.generation != now.generation
        || shown.folder != now.folder)
        return;
    std::unordered_set<std::string_view> changed;
    std::vector<std::string> names;
    std::vector<std::string> files;
    std::unordered_set<std::string_view> subfolders;
    for (const listing::NamedEntry& entry : entries) {
        changed.insert(entry.name);
        names.push_back(entry.name);
        if (entry.kind == listing::EntryKind::File)
            files.push_back(entry.name);
        else if (entry.kind == listing::EntryKind::Subfolder)
            subfolders.insert(entry.name);
    }
    std::vector<std::string> hidden = filtering::SplitOffHidden(files, now.filter);
    // The subfolders and the hidden files that stay keep their places; new ones go last.
    const auto updated = [&](std::vector<std::string>& kept, const auto& isNow) {
        const std::size_t before = kept.size();
        std::unordered_set<std::string> had;
        std::erase_if(kept, [&](const std::string& name) {
            if (!changed.count(name))
                return false;
            had.insert(name);
            return !isNow(name);
        });
        bool grew = false;
        for (const std::string& name : names) {
            if (isNow(name) && !had.count(name)) {
                kept.push_back(name);
                grew = true;
            }
        }
        return grew || kept.size() != before;
    };
    const std::unordered_set<std::string_view> hiddenNow(hidden.begin(), hidden.end());
    const bool subfoldersChanged = updated(m_window.m_subfolders,
        [&](const std::string& name) { return subfolders.count(name) != 0; });
    const bool hiddenChanged = updated(m_window.m_hiddenFiles,
        [&](const std::string& name) { return hiddenNow.count(name) != 0; });

    TCheckListView* list = m_window.listview;
    list->ShowPlaced(
        listing::PlaceNames(list->Items()->Captions(), names, std::move(files), now.order));
    m_window.ShowFileCount(static_cast<std::size_t>(list->Count()));
    // As after a listing: a new subfolder or hidden file changes what a name meets.
    if ((subfoldersChanged || hiddenChanged) && m_window.m_preview)
        m_window.m_preview->Invalidate();
}

void TCheckListFollower::Take(
    const ShownList& shown, listing::FolderContents&& contents, listing::ListChange&& change)
{
    // A run of ours lists the folder when it ends; a listing anew came after this one's
    // change and holds it.
    const ShownList now = shownList();
    if (m_window.m_followingPauses > 0 || shown.generation != now.generation
        || shown.folder != now.folder)
        return;
    // Another filter came meanwhile: the files read are split again by it.
    if (shown.filterText != now.filterText) {
        contents.files.insert(contents.files.end(),
            std::make_move_iterator(contents.hiddenFiles.begin()),
            std::make_move_iterator(contents.hiddenFiles.end()));
        contents.hiddenFiles = filtering::SplitOffHidden(contents.files, now.filter);
    }
    TCheckListView* list = m_window.listview;
    // The list changed meanwhile: the comparison is made again with the list as it is.
    if (shown.version != now.version || shown.filterText != now.filterText)
        change = listing::CompareLists(list->Items()->Captions(), contents.files);
    const bool sameRules = contents.subfolders == m_window.m_subfolders
        && contents.volume == m_window.m_volume && contents.hiddenFiles == m_window.m_hiddenFiles;
    m_window.m_subfolders = std::move(contents.subfolders);
    m_window.m_hiddenFiles = std::move(contents.hiddenFiles);
    m_window.m_volume = contents.volume;
    const std::size_t count = contents.files.size();
    list->ShowNames(std::move(contents.files), change);
    if (shown.order.key != now.order.key || shown.order.descending != now.order.descending
        || shown.filterText != now.filterText)
        m_window.ApplySortKey();
    m_window.ShowFileCount(count);
    // The list's own changes make the preview stale through its model; a new subfolder or
    // hidden file, or other rules of the volume, change what a name meets without a change of
    // the list.
    if (!sameRules && m_window.m_preview)
        m_window.m_preview->Invalidate();
}

void TSekvaname::SysTreeChange()
{
    SysTree->repaint();
    CurDir = SysTree->Directory();
    CurPath = CurDir;
    if (!CurPath.empty() && CurPath.back() != '/')
        CurPath += '/';
    // What the last run or undo did was said of the folder before.
    ShowOutcome({});
    RefreshList();
    FollowFolder();
}

void TSekvaname::FollowFolder()
{
    if (!m_follower)
        m_follower = new TCheckListFollower(*this);
    MonitorList.AddView(m_follower);
}

void TSekvaname::PauseFollowing()
{
    ++m_followingPauses;
}

void TSekvaname::ResumeFollowing()
{
    if (m_followingPauses > 0)
        --m_followingPauses;
}

void TSekvaname::RefreshList()
{
    if (CurPath.empty()) {
        ++m_listingGeneration;
        listview->Items()->Clear();
        m_subfolders.clear();
        m_hiddenFiles.clear();
        m_volume = {};
        return;
    }
    ListFolderFiles(CurPath);
}

void TSekvaname::ListFolderFiles(const std::string& folderPath)
{
    platform::WaitCursor hourglass;
    ++m_listingGeneration;
    m_statusPanels[1]->setText(platform::DisplayName(folderPath));
    listview->BeginUpdate();
    listview->Items()->Clear();
    // Capture times are kept while their folder is shown.
    if (folderPath != m_captureFolder) {
        m_captureTimes.clear();
        m_captureFolder = folderPath;
    }

    listing::FolderContents contents = listing::ReadFolder(folderPath);
    m_hiddenFiles = filtering::SplitOffHidden(contents.files, m_filter);
    m_volume = contents.volume;
    m_subfolders = std::move(contents.subfolders);
    const std::size_t count = contents.files.size();
    listview->Items()->Append(std::move(contents.files));
    ShowFileCount(count);

    ApplySortKey();
    listview->EndUpdate();
    // The list before this one freed its names; a big folder listed again and again would
    // otherwise keep them all.
    platform::ReturnFreedMemory();
}

void TSekvaname::ShowFileCount(std::size_t count)
{
    // With a filter that hides files, how many the folder holds in all.
    QString text = QStringLiteral("Files: ") + QString::number(count);
    if (!m_hiddenFiles.empty())
        text += QStringLiteral(" / ") + QString::number(count + m_hiddenFiles.size());
    m_statusPanels[0]->setText(text);
}

void TSekvaname::rfbtnClick()
{
    listview->setFocus();
    ListFolderFiles(CurPath);
}
