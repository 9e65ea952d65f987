#include "core/SortKeys.h"

#include "core/Text.h"

#include <algorithm>
#include <numeric>

namespace sorting {

ExtensionKey SplitExtensionKey(std::string_view caption)
{
    const std::string_view ext = platform::ExtractFileExt(caption);
    return { ext, caption.substr(0, caption.size() - ext.size()) };
}

std::string_view SortText(std::string_view caption, Key key, std::string& scratch)
{
    if (key == Key::Name)
        return caption;
    const ExtensionKey parts = SplitExtensionKey(caption);
    scratch.clear();
    scratch.reserve(caption.size());
    scratch.append(parts.ext);
    scratch.append(parts.rest);
    return scratch;
}

int CompareCaptions(std::string_view first, std::string_view second, Key key, bool descending)
{
    std::string firstScratch;
    std::string secondScratch;
    const int result = platform::AnsiCompareText(
        SortText(first, key, firstScratch), SortText(second, key, secondScratch));
    return descending ? -result : result;
}

std::vector<int> SortOrder(const std::vector<std::string>& captions, Key key, bool descending)
{
    std::vector<int> order(captions.size());
    std::iota(order.begin(), order.end(), 0);
    if (captions.size() < 2)
        return order;
    // Precomputed collation keys give AnsiCompareText's order at a fraction of the cost of
    // comparing pair by pair; in one block, they are read without a pointer per key and go
    // back to the system in one piece.
    platform::TextSortKeys keys;
    keys.reserve(captions.size());
    std::string scratch;
    for (const std::string& caption : captions)
        keys.add(SortText(caption, key, scratch));
    return keys.order(descending);
}

} // namespace sorting
