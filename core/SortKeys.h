#pragma once

// The check list's two sort keys, apart from any widget: what a caption is sorted by, and the
// order of a list of captions by that key. The list's sort and the places of a followed
// folder's new names both stand on SortText, so they agree.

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

/// The locale's comparison of the two captions' sort texts, letter case ignored; descending
/// turns it round. Negative when first goes before second, 0 when they are equal.
int CompareCaptions(std::string_view first, std::string_view second, Key key, bool descending);

/// The order of captions under key: order[place] is the index of the caption that goes at
/// that place. Captions that compare equal may come in any order.
std::vector<int> SortOrder(const std::vector<std::string>& captions, Key key, bool descending);

} // namespace sorting
