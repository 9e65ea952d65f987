#pragma once

// The file search of the program: opendir/readdir behind a find-first/find-next interface
// that returns "." and ".." and an attribute word, as the callers' skip rules expect.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

enum FileAttribute : int {
    faReadOnly = 0x01,
    faHidden = 0x02,
    faSysFile = 0x04,
    faVolumeID = 0x08,
    faDirectory = 0x10,
    faArchive = 0x20,
    faAnyFile = 0x3F,
};

/// What a search must find out about each entry. Names and the directory, hidden, system and
/// archive bits come from readdir alone; size, time and read-only need the entry's inode.
enum class SearchDetail { NameAndKind, Full };

struct TSearchRec {
    std::string Name; ///< bare name, the stored bytes
    int Attr = 0; ///< attribute word (FileAttribute bits)
    std::int32_t Size = 0; ///< low 32 bits of the size (Full only)
    std::int64_t FullSize = 0; ///< the whole size (Full only)
    std::int32_t Time = 0; ///< modification time, local, packed DOS date-time (Full only)

    struct Handle;
    std::shared_ptr<Handle> FindHandle; ///< the open search; released by FindClose
};

/// Starts a search. Pattern is a folder path followed by a name pattern ("*" and "?", ASCII
/// letters without regard to case, "*.*" matching every name); the folder part may be empty
/// for the current folder. Entries with a hidden, system, volume or directory bit that Attr
/// does not hold are skipped. Returns 0 with the first entry in Rec, or an errno value.
int FindFirst(const std::string& pattern, int attr, TSearchRec& rec,
    SearchDetail detail = SearchDetail::Full);
/// The next entry into Rec: 0, or an errno value at the end (ENOENT) or on an error.
int FindNext(TSearchRec& rec);
/// The one entry of folder (a path, with or without a final "/") by the exact name, as a
/// search of the folder would give it: 0, or ENOENT when there is no such entry or attr
/// excludes it, or another errno value. "." and ".." are no entries here.
int FindOne(const std::string& folder, const std::string& name, int attr, TSearchRec& rec,
    SearchDetail detail = SearchDetail::Full);
/// Ends the search; harmless on a search that never started or already ended.
void FindClose(TSearchRec& rec);

/// True when name matches the name pattern as the search matches it: "*" any run and "?" one
/// character, ASCII letters without regard to case, "*.*" every name, and a closing ".*" also
/// a name without a dot.
bool MatchesFilePattern(std::string_view name, std::string_view pattern);

/// The modification time as a packed DOS date-time in local time, clamped to 1980..2107.
std::int32_t PackDosDateTime(std::int64_t unixSeconds);

/// PackDosDateTime for many times in a row, as a search packs the times of a folder's entries:
/// the zone is asked once for each hour of UTC that the times fall in rather than for each
/// time, since a folder's files are mostly written within a few hours and each question to the
/// zone costs a lock and a walk of its rules. Gives what PackDosDateTime gives.
class DosTimePacker {
public:
    std::int32_t operator()(std::int64_t unixSeconds);

private:
    void learnHour(std::int64_t hour);

    std::int64_t m_hour = -1; // the hour of UTC learnt last, counted from 1970; -1 for none
    std::int64_t m_offset = 0; // local time minus UTC in seconds all through that hour
    bool m_steady = false; // whether the offset holds through the whole hour
};

} // namespace platform
