#include "app/FolderListing.h"

#include "platform/FileSearch.h"
#include "platform/VolumeRules.h"

#include <string_view>
#include <unordered_set>

namespace listing {

FolderContents ReadFolder(const std::string& folderPath, std::size_t expectedFiles,
    const std::function<bool()>& cancelled)
{
    FolderContents contents;
    // An empty path would list the process's working folder, which is not the selected one.
    if (folderPath.empty())
        return contents;
    contents.files.reserve(expectedFiles);
    platform::TSearchRec found;
    for (int result = platform::FindFirst(
             folderPath + "*.*", platform::faAnyFile, found, platform::SearchDetail::NameAndKind);
         result == 0; result = platform::FindNext(found)) {
        // The subfolders' names are what the preview's taken test needs beyond the list.
        if ((found.Attr & platform::faDirectory) == 0)
            contents.files.push_back(std::move(found.Name));
        else if (found.Name != "." && found.Name != "..")
            contents.subfolders.push_back(std::move(found.Name));
        if (cancelled && contents.files.size() % 4096 == 0 && cancelled())
            break;
    }
    platform::FindClose(found);
    // One look at the folder's volume decides how the preview judges names, as the run will
    // meet them.
    contents.volume = platform::RulesOfFolder(folderPath, contents.files, contents.subfolders);
    return contents;
}

namespace {

// Adds row to the runs, extending the last run when row follows it.
void addToRuns(std::vector<RowRange>& runs, int row)
{
    if (!runs.empty() && runs.back().last + 1 == row)
        runs.back().last = row;
    else
        runs.push_back({ row, row });
}

} // namespace

ListChange CompareLists(
    const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    ListChange change;
    std::unordered_set<std::string_view> kept;
    kept.reserve(after.size());
    for (const std::string& name : after)
        kept.insert(name);
    std::vector<const std::string*> staying;
    staying.reserve(before.size());
    for (std::size_t row = 0; row < before.size(); ++row) {
        if (kept.count(before[row]) != 0)
            staying.push_back(&before[row]);
        else
            addToRuns(change.removed, static_cast<int>(row));
    }
    // The names are distinct, so each name that stays is met once in the new list: matching
    // them in one walk finds every one of them exactly when they keep their order.
    std::size_t next = 0;
    for (std::size_t row = 0; row < after.size(); ++row) {
        if (next < staying.size() && *staying[next] == after[row])
            ++next;
        else
            addToRuns(change.inserted, static_cast<int>(row));
    }
    change.inOrder = next == staying.size();
    if (!change.inOrder) {
        change.removed.clear();
        change.inserted.clear();
    }
    return change;
}

} // namespace listing
