#pragma once

// What the check list shows of its folder, apart from any widget: one read of the folder, and
// how the list of names shown becomes the list read again, so that a folder that another
// program changes is followed without listing it anew.

#include "core/CaptureTime.h"
#include "core/RenamePlan.h"
#include "core/SortKeys.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace listing {

/// One read of a folder: its files in the folder's own order, its subfolders, and what its
/// volume makes of names.
struct FolderContents {
    std::vector<std::string> files;
    std::vector<std::string> subfolders;
    platform::VolumeRules volume;
    /// The files that the check list's filter leaves out of files (the reader leaves it empty).
    std::vector<std::string> hiddenFiles;
};

/// Reads folderPath (ending in "/"). An empty path or a folder that cannot be read gives
/// nothing. Gives up as soon as cancelled() is true; what it gives then is incomplete.
FolderContents ReadFolder(const std::string& folderPath, std::size_t expectedFiles = 1024,
    const std::function<bool()>& cancelled = {});

/// What a named entry of a folder is when looked at again.
enum class EntryKind { Gone, File, Subfolder };
struct NamedEntry {
    std::string name;
    EntryKind kind = EntryKind::Gone;
};

/// Looks at the named entries of folderPath (ending in "/") alone, as ReadFolder would find
/// them: a subfolder, a file (anything else that is there), or gone.
std::vector<NamedEntry> ReadEntries(
    const std::string& folderPath, const std::vector<std::string>& names);

/// Rows from first to last, both included.
struct RowRange {
    int first;
    int last;
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

/// How one list of distinct names becomes another in place: the runs of old rows that go, in
/// ascending order, then the runs of new rows that come, in ascending order of their rows in
/// the new list. Only when the names that stay keep their order (inOrder); else the ranges are
/// empty and the list must be shown anew.
struct ListChange {
    bool inOrder = false;
    std::vector<RowRange> removed;
    std::vector<RowRange> inserted;
    bool empty() const { return inOrder && removed.empty() && inserted.empty(); }
};
ListChange CompareLists(
    const std::vector<std::string>& before, const std::vector<std::string>& after);

/// The order a list shows: by a sort key in a direction, or the folder's own (no key).
struct ListOrder {
    std::optional<sorting::Key> key;
    bool descending = false;
};

/// A list after a read of its folder, and the change that makes it of the list before.
struct FollowedList {
    std::vector<std::string> names;
    ListChange change;
};

/// The list before (distinct names in order) once its folder read again gives read: the
/// names that went are taken out and those that came go to their places, while the names that
/// stay keep theirs. In the folder's own order a name's place is where read has it; under a
/// key it is found among the names that stay, so only the new names are compared, and a
/// burst of them is sorted with the rest.
FollowedList FollowList(const std::vector<std::string>& before, std::vector<std::string>&& read,
    const ListOrder& order);

/// The order of captions, files of folder (a path ending in "/"), under key in a direction:
/// order[place] is the index of the caption that goes at that place. A time key reads the
/// files' times, capture times through cache with progress as ReadCaptureTimes tells it;
/// nothing when progress stopped the reading.
std::optional<std::vector<int>> OrderOf(const std::string& folder,
    const std::vector<std::string>& captions, sorting::Key key, bool descending,
    capture::Cache& cache, const std::function<bool(int done, int total)>& progress = {},
    int progressIntervalMs = 50);

/// A few changed names placed into a list without the list read again: the change, and the
/// names that come in the order of their rows in the new list.
struct PlacedNames {
    ListChange change;
    std::vector<std::string> inserted;
};

/// The list before (distinct names in order) once the entries of the names changed were
/// looked at again and those of listed (a part of changed) are to be shown: the other changed
/// names go, and those of listed that the list lacks come, each at its place under a key as
/// FollowList finds it, at the end in the folder's own order. Every other name keeps its row.
PlacedNames PlaceNames(const std::vector<std::string>& before,
    const std::vector<std::string>& changed, std::vector<std::string>&& listed,
    const ListOrder& order);

} // namespace listing
