#pragma once

// When a picture was taken, from the first source that knows: the image's own metadata, a
// date and time in its name as capture tools write them, else the file's modification time.
// Reading is bounded in bytes per file, so a huge or hostile file costs no more than a small
// one; a file whose metadata cannot be read falls back to the next source.

#include "core/RunJournal.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace capture {

/// Where a capture time came from.
enum class Source {
    Metadata, ///< EXIF or XMP of a JPEG, TIFF, HEIF/AVIF or WebP file
    Png, ///< a PNG's eXIf, XMP or tIME chunk
    Name, ///< a date and time in the file's name
    Modified, ///< the file's modification time
};

/// The short word the preview shows for source.
QString SourceWord(Source source);

/// A capture time: nanoseconds since the epoch. Times without a zone are the local time.
struct CaptureTime {
    CaptureTime() = default;
    CaptureTime(std::int64_t nanoseconds, Source source = Source::Modified,
        std::optional<std::int32_t> offsetSeconds = std::nullopt)
        : nanoseconds(nanoseconds)
        , source(source)
        , offsetSeconds(offsetSeconds)
    {
    }

    std::int64_t nanoseconds = 0;
    Source source = Source::Modified;
    /// The offset from UTC, in seconds, that the metadata wrote beside the time; none for a
    /// time read as the local time. A name made of the time shows the clock where it was
    /// taken, not the clock of the machine that renames.
    std::optional<std::int32_t> offsetSeconds;
    bool operator==(const CaptureTime&) const = default;
};

/// The time the bytes' metadata gives, if any; bytes are the front of an image file, or all
/// of a PNG's or WebP's metadata chunks in a file of their own (as ReadMetadataBytes makes).
/// Damaged or hostile bytes give nothing.
std::optional<CaptureTime> TimeFromMetadata(std::string_view bytes);

/// The front of the file at path that its metadata may stand in, at most mostBytes read in
/// all: a JPEG's or TIFF's first bytes; for a PNG or WebP a file made of its header and its
/// metadata chunks only, found by passing over the others. Empty when the file cannot be read.
std::string ReadMetadataBytes(const std::string& path, std::size_t mostBytes);

/// The local time that a name written by a capture tool holds, if it holds one.
std::optional<std::int64_t> TimeFromName(std::string_view name);

/// The time a file shows as its capture time, at most mostBytes of it read.
inline constexpr std::size_t kMostBytes = 256 * 1024;
CaptureTime ReadCaptureTime(const std::string& path, const std::string& name,
    const platform::FileIdentity& identity, std::size_t mostBytes = kMostBytes);

/// Capture times kept by file (device, inode, size and modification time), so a file read
/// once is not read again while its folder is shown. Safe to use from several threads.
class Cache {
public:
    std::optional<CaptureTime> find(const platform::FileIdentity& identity) const;
    void put(const platform::FileIdentity& identity, const CaptureTime& time);
    void clear();

private:
    using Key = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t>;
    static Key keyOf(const platform::FileIdentity& identity);
    mutable std::mutex m_lock;
    std::map<Key, CaptureTime> m_times;
};

/// The capture time of the file name of folder (a path ending in "/"), read through cache.
CaptureTime ReadThroughCache(const std::string& folder, const std::string& name, Cache& cache);

/// The capture times of the files of folder (a path ending in "/") named names, in their
/// order, read through cache on threads of their own; progress is told done of total on the
/// caller's thread every progressIntervalMs and stops the reading when it answers false (the
/// result is then empty).
std::vector<CaptureTime> ReadCaptureTimes(const std::string& folder,
    const std::vector<std::string>& names, Cache& cache,
    const std::function<bool(int done, int total)>& progress, int progressIntervalMs = 50);

} // namespace capture
