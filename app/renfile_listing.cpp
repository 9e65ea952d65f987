// The check list's listing: the folder the tree reports, its files in the list, the count and
// the folder in the status bar, and the list following its folder while it is shown.

#include "app/renfile.h"

#include "app/CheckList.h"
#include "app/FolderListing.h"
#include "app/NameFilter.h"
#include "app/PreviewWindow.h"
#include "app/SortKeys.h"
#include "platform/Memory.h"
#include "platform/Text.h"
#include "platform/WaitCursor.h"
#include "shell/ChangeMonitor.h"
#include "shell/FolderTreeView.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>

#include <optional>

// The change monitor's client for the list's folder: it makes the re-listing that the
// monitor's thread reads, sorts and compares with the list, and shows it on the UI thread.
class TCheckListFollower : public TFollowedFolder {
public:
    explicit TCheckListFollower(TSekvaname& window)
        : m_window(window)
    {
    }

    std::string FollowedFolder() const override { return CurPath; }
    std::unique_ptr<Listing> MakeListing() override;
    void Take(const std::string& folder, std::uint64_t generation, std::uint64_t version,
        listing::FolderContents&& contents, listing::ListChange&& change,
        std::optional<sorting::Key> key, bool descending);

private:
    TSekvaname& m_window;
};

namespace {

// The sort key that the list shows, if any.
std::optional<sorting::Key> shownSortKey(const TSekvaname& window)
{
    if (window.spbtn1->isChecked())
        return sorting::Key::Name;
    if (window.spbtn2->isChecked())
        return sorting::Key::Extension;
    return std::nullopt;
}

template <typename T> void permute(std::vector<T>& items, const std::vector<int>& order)
{
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const int from : order)
        sorted.push_back(std::move(items[static_cast<std::size_t>(from)]));
    items = std::move(sorted);
}

// Everything the monitor's thread needs is copied when the listing is made: the list's names
// and order as they are then, the folder and the sort.
class CheckListListing : public TFollowedFolder::Listing {
public:
    CheckListListing(TCheckListFollower* follower, const TSekvaname& window)
        : m_follower(follower)
        , m_folder(CurPath)
        , m_before(window.listview->Items()->Captions())
        , m_version(window.listview->Items()->Version())
        , m_key(shownSortKey(window))
        , m_descending(window.spbtn3->isChecked())
        , m_filter(window.Filter())
    {
    }

    void setGeneration(std::uint64_t generation) { m_generation = generation; }

    void Build(const std::function<bool()>& cancelled) override
    {
        m_contents = listing::ReadFolder(m_folder, m_before.size(), cancelled);
        if (cancelled && cancelled())
            return;
        m_contents.hiddenFiles = filtering::SplitOffHidden(m_contents.files, m_filter);
        if (m_key && m_contents.files.size() > 1)
            permute(m_contents.files, sorting::SortOrder(m_contents.files, *m_key, m_descending));
        m_change = listing::CompareLists(m_before, m_contents.files);
        m_before = {};
        m_built = true;
    }

    void Take() override
    {
        if (m_follower && m_built)
            m_follower->Take(m_folder, m_generation, m_version, std::move(m_contents),
                std::move(m_change), m_key, m_descending);
    }

private:
    QPointer<TCheckListFollower> m_follower;
    std::string m_folder;
    std::vector<std::string> m_before;
    std::uint64_t m_version;
    std::uint64_t m_generation = 0;
    std::optional<sorting::Key> m_key;
    bool m_descending;
    filtering::NameFilter m_filter;
    listing::FolderContents m_contents;
    listing::ListChange m_change;
    bool m_built = false;
};

} // namespace

std::unique_ptr<TFollowedFolder::Listing> TCheckListFollower::MakeListing()
{
    if (m_window.m_followingPauses > 0 || CurPath.empty())
        return nullptr;
    auto made = std::make_unique<CheckListListing>(this, m_window);
    made->setGeneration(m_window.m_listingGeneration);
    return made;
}

void TCheckListFollower::Take(const std::string& folder, std::uint64_t generation,
    std::uint64_t version, listing::FolderContents&& contents, listing::ListChange&& change,
    std::optional<sorting::Key> key, bool descending)
{
    // A run of ours lists the folder when it ends; a listing anew came after this one's
    // change and holds it.
    if (m_window.m_followingPauses > 0 || generation != m_window.m_listingGeneration
        || folder != CurPath)
        return;
    TCheckListView* list = m_window.listview;
    // The list was sorted meanwhile: the comparison is made again with the list as it is.
    if (version != list->Items()->Version())
        change = listing::CompareLists(list->Items()->Captions(), contents.files);
    const bool sameRules = contents.subfolders == m_window.m_subfolders
        && contents.volume == m_window.m_volume && contents.hiddenFiles == m_window.m_hiddenFiles;
    m_window.m_subfolders = std::move(contents.subfolders);
    m_window.m_hiddenFiles = std::move(contents.hiddenFiles);
    m_window.m_volume = contents.volume;
    const std::size_t count = contents.files.size();
    list->ShowNames(std::move(contents.files), change);
    if (key != shownSortKey(m_window) || descending != m_window.spbtn3->isChecked())
        m_window.ApplySortKey();
    m_window.ShowFileCount(count);
    // The list's own changes make the preview stale through its model; a new subfolder or
    // another letter case rule changes what a name meets without a change of the list.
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

void TSekvaname::ApplySortKey()
{
    if (spbtn1->isChecked())
        SortByName();
    else if (spbtn2->isChecked())
        SortByExt();
}

void TSekvaname::rfbtnClick()
{
    listview->setFocus();
    ListFolderFiles(CurPath);
}
