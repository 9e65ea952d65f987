#pragma once

// The check list's two sort keys, apart from any widget: what a caption is sorted by, and the
// order of a list of captions by that key.

#include <string>
#include <string_view>
#include <vector>

namespace sorting {

/// The two keys of the sort buttons.
enum class Key {
    Name, ///< the caption itself
    Extension, ///< the extension, then the part before it
};

/// The extension key's two parts: Ext (from the last "." on, the dot included; empty without
/// a dot) and the part before it.
struct ExtensionKey {
    std::string_view ext;
    std::string_view rest;
};
ExtensionKey SplitExtensionKey(std::string_view caption);

/// The text that caption is compared by under key: the caption itself for the name, its
/// extension followed by the rest for the extension ("photo.jpg" gives ".jpgphoto"). The
/// result views caption or scratch.
std::string_view SortText(std::string_view caption, Key key, std::string& scratch);

/// The order of captions under key, the locale's comparison of their sort texts with letter
/// case ignored (platform::AnsiCompareText): order[place] is the index of the caption that
/// goes at that place. Captions that compare equal may come in any order.
std::vector<int> SortOrder(const std::vector<std::string>& captions, Key key, bool descending);

} // namespace sorting
