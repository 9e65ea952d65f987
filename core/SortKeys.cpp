/*
 * Turns a list of captions into an order of indices, leaving the captions themselves where they
 * are. SortText picks the text that a key compares, and both the pairwise CompareCaptions and the
 * bulk SortOrder go through it with the same split between plain and natural comparison. TimeOrder
 * builds on SortOrder, using its natural order to separate equal times.
 */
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
    if (key != Key::Extension)
        return caption;
    const ExtensionKey parts = SplitExtensionKey(caption);
    // The parts view caption, so caption must not itself view scratch. A result returned earlier
    // from the same scratch is no longer valid after this.
    scratch.clear();
    scratch.reserve(caption.size());
    scratch.append(parts.ext);
    scratch.append(parts.rest);
    return scratch;
}

int CompareCaptions(std::string_view first, std::string_view second, Key key, bool descending)
{
    // Both texts are needed at once, so each has its own buffer.
    std::string firstScratch;
    std::string secondScratch;
    const std::string_view firstText = SortText(first, key, firstScratch);
    const std::string_view secondText = SortText(second, key, secondScratch);
    const int result = key == Key::Name || key == Key::Extension
        ? platform::AnsiCompareText(firstText, secondText)
        : platform::NaturalCompareText(firstText, secondText);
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
    platform::TextSortKeys keys(key == Key::Name || key == Key::Extension
            ? platform::TextSortKeys::Digits::AsText
            : platform::TextSortKeys::Digits::AsNumbers);
    keys.reserve(captions.size());
    std::string scratch;
    for (const std::string& caption : captions)
        keys.add(SortText(caption, key, scratch));
    return keys.order(descending);
}

std::vector<int> TimeOrder(const std::vector<std::string>& captions,
    const std::vector<std::int64_t>& times, bool descending)
{
    // The natural order's place of each caption breaks the ties of times in one integer.
    std::vector<int> rank(captions.size());
    {
        const std::vector<int> natural = SortOrder(captions, Key::NaturalName, false);
        // Inverts the order: natural {2, 0, 1} gives rank {1, 2, 0}, so caption 2 has rank 0.
        for (std::size_t place = 0; place < natural.size(); ++place)
            rank[static_cast<std::size_t>(natural[place])] = static_cast<int>(place);
    }
    std::vector<int> order(captions.size());
    std::iota(order.begin(), order.end(), 0);
    const auto before = [&](int a, int b) {
        const auto ia = static_cast<std::size_t>(a);
        const auto ib = static_cast<std::size_t>(b);
        // Needs a time for every caption; the index is not checked.
        if (times[ia] != times[ib])
            return times[ia] < times[ib];
        // Ranks are distinct, so no two captions tie and std::sort, which is not stable, still
        // gives one definite order.
        return rank[ia] < rank[ib];
    };
    // Swapping the arguments keeps the ordering strict, as std::sort requires; negating before
    // would make an element precede itself.
    if (descending)
        std::sort(order.begin(), order.end(), [&](int a, int b) { return before(b, a); });
    else
        std::sort(order.begin(), order.end(), before);
    return order;
}

} // namespace sorting
