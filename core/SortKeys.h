#pragma once

// The check list's sort keys, apart from any widget: what a caption is sorted by, and the
// order of a list of captions by that key. The list's sort and the places of a followed
// folder's new names both stand on SortText, so they agree.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorting {

/// The keys of the list's order.
enum class Key {
    Name, ///< the caption itself
    Extension, ///< the extension, then the part before it
    NaturalName, ///< the caption, its numbers read as numbers
    Modified, ///< the file's modification time, then the natural name
    Captured, ///< the time the picture was taken, then the natural name
};

/// Whether key orders by a time that is not in the caption.
inline bool IsTimeKey(Key key)
{
    return key == Key::Modified || key == Key::Captured;
}

/// The extension key's two parts: Ext (from the last "." on, the dot included; empty without
/// a dot) and the part before it.
struct ExtensionKey {
    std::string_view ext;
    std::string_view rest;
};
ExtensionKey SplitExtensionKey(std::string_view caption);

/// The text that caption is compared by under a text key: the caption itself for the names, its
/// extension followed by the rest for the extension ("photo.jpg" gives ".jpgphoto"). The
/// result views caption or scratch.
std::string_view SortText(std::string_view caption, Key key, std::string& scratch);

/// The locale's comparison of the two captions' sort texts, letter case ignored; descending
/// turns it round. Negative when first goes before second, 0 when they are equal. A time key
/// compares the natural names.
int CompareCaptions(std::string_view first, std::string_view second, Key key, bool descending);

/// The order of captions under a text key: order[place] is the index of the caption that goes
/// at that place. Captions that compare equal keep the order they came in (reversed when
/// descending). A time key orders as the natural name.
std::vector<int> SortOrder(const std::vector<std::string>& captions, Key key, bool descending);

/// The order of captions by their times (times[i] belongs to captions[i], in any unit that
/// grows with time), equal times in natural name order; descending turns all of it round.
std::vector<int> TimeOrder(const std::vector<std::string>& captions,
    const std::vector<std::int64_t>& times, bool descending);

} // namespace sorting
