// The check list's sort order: the drop-down of orders, the two key buttons and the direction
// button.

#include "app/renfile.h"

#include "app/CheckList.h"
#include "app/RunProgress.h"
#include "core/CaptureTime.h"
#include "core/FolderListing.h"
#include "core/Memory.h"
#include "core/RenameRun.h"
#include "core/RunJournal.h"
#include "core/SortKeys.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace {

// The progress window of a reading of capture times.
const QString kReadingTitle = QStringLiteral("撮影日時");
// Both "件" figures are left as the places %1 and %2, so the caption has to keep the two marks.
const QString kReadingCaption = QStringLiteral("撮影日時を読んでいます（%1 / %2 件）");

// Without a form the answer is ascending, so this can be asked before the form exists.
bool descending()
{
    return Sekvaname && Sekvaname->spbtn3->isChecked();
}

} // namespace

// The place of a key here is its index in the drop-down: ShownSortKey and sortselChange use the
// item index directly, so the items must keep this order.
const std::vector<sorting::Key>& TSekvaname::SortChoices()
{
    static const std::vector<sorting::Key> choices
        = { sorting::Key::Name, sorting::Key::NaturalName, sorting::Key::Extension,
              sorting::Key::Modified, sorting::Key::Captured };
    return choices;
}

// A button that is down wins over the drop-down. With neither down and no usable index, such as
// -1, there is no key.
std::optional<sorting::Key> TSekvaname::ShownSortKey() const
{
    if (spbtn1->isChecked())
        return sorting::Key::Name;
    if (spbtn2->isChecked())
        return sorting::Key::Extension;
    const int index = sortsel->currentIndex();
    if (index < 0 || index >= static_cast<int>(SortChoices().size()))
        return std::nullopt;
    return SortChoices()[static_cast<std::size_t>(index)];
}

// Extension, for example, becomes index 2. No key, or one that is not in the list, becomes -1,
// which leaves the drop-down showing nothing.
void TSekvaname::ShowSortChoice(std::optional<sorting::Key> key)
{
    const auto& choices = SortChoices();
    const auto found = key ? std::find(choices.begin(), choices.end(), *key) : choices.end();
    m_sortChoice = found == choices.end() ? -1 : static_cast<int>(found - choices.begin());
    // Setting the index from code must not send the change signal a user's choice sends.
    const QSignalBlocker quiet(sortsel);
    sortsel->setCurrentIndex(m_sortChoice);
}

capture::CaptureTime TSekvaname::CaptureTimeOf(const std::string& name)
{
    return capture::ReadThroughCache(CurPath, name, m_captureTimes);
}

std::optional<std::vector<capture::CaptureTime>> TSekvaname::ReadCaptureTimes(
    const std::vector<std::string>& names)
{
    // An empty answer is a success and differs from nullopt; no progress window is opened for it.
    if (names.empty())
        return std::vector<capture::CaptureTime>();
    RunProgress progress(this, kReadingTitle, kReadingCaption);
    std::vector<capture::CaptureTime> read = capture::ReadCaptureTimes(
        CurPath, names, m_captureTimes, std::ref(progress), renaming::progressTiming.intervalMs);
    // Fewer times than names means the reading ended early, and a partial result is not handed on.
    if (read.size() != names.size())
        return std::nullopt;
    return read;
}

// Returns false only when no order came back, and the list is then untouched. Fewer than two items
// count as sorted.
bool TSekvaname::SortBy(sorting::Key key)
{
    TCheckListModel* items = listview->Items();
    if (items->Count() < 2)
        return true;
    // Only capture times get a progress window. The call below holds a reference to it, so it must
    // live until OrderOf returns.
    std::optional<RunProgress> progress;
    if (key == sorting::Key::Captured)
        progress.emplace(this, kReadingTitle, kReadingCaption);
    const std::optional<std::vector<int>> order
        = listing::OrderOf(CurPath, items->Captions(), key, descending(), m_captureTimes,
            progress ? std::function<bool(int, int)>(std::ref(*progress)) : nullptr,
            renaming::progressTiming.intervalMs);
    if (!order)
        return false;
    items->Reorder(*order);
    // The sort's keys and the list's old order are freed now.
    platform::ReturnFreedMemory();
    return true;
}

// Having no key to sort by counts as success and leaves the list as it is.
bool TSekvaname::ApplySortKey()
{
    const std::optional<sorting::Key> key = ShownSortKey();
    return !key || SortBy(*key);
}

void TSekvaname::SortByName()
{
    SortBy(sorting::Key::Name);
}

void TSekvaname::SortByExt()
{
    SortBy(sorting::Key::Extension);
}

void TSekvaname::sortselChange(int index)
{
    // Both button states are kept because the buttons change before the sort, which may still be
    // stopped.
    const bool nameWasDown = spbtn1->isChecked();
    const bool extWasDown = spbtn2->isChecked();
    const sorting::Key key = SortChoices()[static_cast<std::size_t>(index)];
    spbtn1->setChecked(key == sorting::Key::Name);
    spbtn2->setChecked(key == sorting::Key::Extension);
    listview->BeginUpdate();
    const bool sorted = SortBy(key);
    listview->EndUpdate();
    // Stopped, the list keeps its order, and the choice the one that made it.
    if (sorted)
        m_sortChoice = index;
    else {
        spbtn1->setChecked(nameWasDown);
        spbtn2->setChecked(extWasDown);
        const QSignalBlocker quiet(sortsel);
        // m_sortChoice still holds the previous index here, since it is updated only after a
        // finished sort.
        sortsel->setCurrentIndex(m_sortChoice);
    }
    listview->setFocus();
}

// Keeps the state from before the press: a checkable Qt button has already toggled when it reports
// its click, so spbtn1Click could not tell.
void TSekvaname::spbtn1MouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        NameSortWasDown = spbtn1->isChecked();
}

void TSekvaname::spbtn2MouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        ExtSortWasDown = spbtn2->isChecked();
}

// A click on a button that was already down releases it, clears the choice and rebuilds the list;
// otherwise the two buttons exclude each other and the list is sorted.
void TSekvaname::spbtn1Click()
{
    listview->setFocus();
    listview->BeginUpdate();
    if (NameSortWasDown) {
        spbtn1->setChecked(false);
        ShowSortChoice(std::nullopt);
        RefreshList();
    } else {
        spbtn1->setChecked(true);
        spbtn2->setChecked(false);
        ShowSortChoice(sorting::Key::Name);
        SortByName();
    }
    listview->EndUpdate();
    listview->setFocus();
}

void TSekvaname::spbtn2Click()
{
    listview->setFocus();
    listview->BeginUpdate();
    if (ExtSortWasDown) {
        spbtn2->setChecked(false);
        ShowSortChoice(std::nullopt);
        RefreshList();
    } else {
        spbtn2->setChecked(true);
        spbtn1->setChecked(false);
        ShowSortChoice(sorting::Key::Extension);
        SortByExt();
    }
    listview->EndUpdate();
    listview->setFocus();
}

// SortBy reads the direction itself, so running the shown key again is enough to turn the order.
void TSekvaname::spbtn3Click()
{
    listview->setFocus();
    listview->BeginUpdate();
    ApplySortKey();
    listview->EndUpdate();
    listview->setFocus();
}
