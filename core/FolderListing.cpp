#include "core/FolderListing.h"

#include "core/FileSearch.h"
#include "core/VolumeRules.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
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

std::vector<NamedEntry> ReadEntries(
    const std::string& folderPath, const std::vector<std::string>& names)
{
    std::vector<NamedEntry> entries;
    entries.reserve(names.size());
    platform::TSearchRec found;
    for (const std::string& name : names) {
        EntryKind kind = EntryKind::Gone;
        if (!folderPath.empty()
            && platform::FindOne(folderPath, name, platform::faAnyFile, found,
                   platform::SearchDetail::NameAndKind)
                == 0)
            kind = (found.Attr & platform::faDirectory) ? EntryKind::Subfolder : EntryKind::File;
        entries.push_back({ name, kind });
    }
    return entries;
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

namespace {

// Past this many new names one sort of the whole list costs less than finding each its place.
constexpr std::size_t kMostPlacedNames = 2048;

// Where each of the names arrived (in the order) goes among those kept (in the list's order):
// after every kept name that does not go after it; the places are counts of kept names.
std::vector<std::size_t> placesAmong(const std::vector<const std::string*>& kept,
    const std::vector<std::string>& arrived, const ListOrder& order)
{
    const auto goesBefore = [&order](const std::string& first, const std::string* second) {
        return sorting::CompareCaptions(first, *second, *order.key, order.descending) < 0;
    };
    std::vector<std::size_t> places;
    places.reserve(arrived.size());
    auto next = kept.begin();
    for (const std::string& name : arrived) {
        next = std::upper_bound(next, kept.end(), name, goesBefore);
        places.push_back(static_cast<std::size_t>(next - kept.begin()));
    }
    return places;
}

std::vector<std::string> sortedBy(std::vector<std::string>&& names, const ListOrder& order)
{
    if (!order.key || names.size() < 2)
        return std::move(names);
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const int from : sorting::SortOrder(names, *order.key, order.descending))
        sorted.push_back(std::move(names[static_cast<std::size_t>(from)]));
    return sorted;
}

} // namespace

FollowedList FollowList(
    const std::vector<std::string>& before, std::vector<std::string>&& read, const ListOrder& order)
{
    FollowedList followed;
    if (!order.key) {
        followed.names = std::move(read);
        followed.change = CompareLists(before, followed.names);
        return followed;
    }
    // Which names stay (true) and which came.
    std::unordered_map<std::string_view, bool> stays;
    stays.reserve(before.size());
    for (const std::string& name : before)
        stays.emplace(name, false);
    std::vector<std::size_t> arrivedRows;
    for (std::size_t row = 0; row < read.size(); ++row) {
        if (const auto found = stays.find(read[row]); found != stays.end())
            found->second = true;
        else
            arrivedRows.push_back(row);
    }
    if (arrivedRows.size() > kMostPlacedNames) {
        followed.names = sortedBy(std::move(read), order);
        followed.change = CompareLists(before, followed.names);
        return followed;
    }
    std::vector<std::string> arrived;
    arrived.reserve(arrivedRows.size());
    for (const std::size_t row : arrivedRows)
        arrived.push_back(std::move(read[row]));
    std::vector<const std::string*> kept;
    kept.reserve(before.size());
    followed.change.inOrder = true;
    for (std::size_t row = 0; row < before.size(); ++row) {
        if (stays.find(before[row])->second)
            kept.push_back(&before[row]);
        else
            addToRuns(followed.change.removed, static_cast<int>(row));
    }
    arrived = sortedBy(std::move(arrived), order);
    const std::vector<std::size_t> places = placesAmong(kept, arrived, order);
    followed.names.reserve(kept.size() + arrived.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < arrived.size(); ++i) {
        for (; next != places[i]; ++next)
            followed.names.push_back(*kept[next]);
        addToRuns(followed.change.inserted, static_cast<int>(followed.names.size()));
        followed.names.push_back(std::move(arrived[i]));
    }
    for (; next != kept.size(); ++next)
        followed.names.push_back(*kept[next]);
    return followed;
}

std::optional<std::vector<int>> OrderOf(const std::string& folder,
    const std::vector<std::string>& captions, sorting::Key key, bool descending,
    capture::Cache& cache, const std::function<bool(int done, int total)>& progress,
    int progressIntervalMs)
{
    if (!sorting::IsTimeKey(key))
        return sorting::SortOrder(captions, key, descending);
    std::vector<std::int64_t> times;
    times.reserve(captions.size());
    if (key == sorting::Key::Captured) {
        const std::vector<capture::CaptureTime> read
            = capture::ReadCaptureTimes(folder, captions, cache, progress, progressIntervalMs);
        if (read.size() != captions.size())
            return std::nullopt;
        for (const capture::CaptureTime& time : read)
            times.push_back(time.nanoseconds);
    } else {
        for (const std::string& caption : captions)
            times.push_back(platform::IdentityOf(folder + caption)
                                .value_or(platform::FileIdentity {})
                                .modified);
    }
    return sorting::TimeOrder(captions, times, descending);
}

PlacedNames PlaceNames(const std::vector<std::string>& before,
    const std::vector<std::string>& changed, std::vector<std::string>&& listed,
    const ListOrder& order)
{
    PlacedNames placed;
    placed.change.inOrder = true;
    // Which changed names the list is to show (true), and which of those it already has.
    std::unordered_map<std::string_view, bool> shown;
    for (const std::string& name : changed)
        shown.emplace(name, false);
    for (const std::string& name : listed)
        shown[name] = true;
    std::unordered_set<std::string_view> present;
    std::vector<const std::string*> kept;
    kept.reserve(before.size());
    for (std::size_t row = 0; row < before.size(); ++row) {
        const auto found = shown.find(before[row]);
        if (found != shown.end() && !found->second) {
            addToRuns(placed.change.removed, static_cast<int>(row));
            continue;
        }
        if (found != shown.end())
            present.insert(before[row]);
        kept.push_back(&before[row]);
    }
    std::vector<std::string> arrived;
    for (std::string& name : listed)
        if (!present.count(name))
            arrived.push_back(std::move(name));
    arrived = sortedBy(std::move(arrived), order);
    // Without a key the folder's own place of a name is not known without reading it whole:
    // new names go at the end.
    const std::vector<std::size_t> places = order.key
        ? placesAmong(kept, arrived, order)
        : std::vector<std::size_t>(arrived.size(), kept.size());
    for (std::size_t i = 0; i < arrived.size(); ++i)
        addToRuns(placed.change.inserted, static_cast<int>(places[i] + i));
    placed.inserted = std::move(arrived);
    return placed;
}

} // namespace listing
