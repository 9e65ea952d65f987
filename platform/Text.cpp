/*
 * Orders two strings byte by byte, ignoring case for ASCII letters only.
 */
#include "platform/Text.h"

#include <algorithm>

namespace platform {

int CompareText(std::string_view first, std::string_view second)
{
    // Folding to upper case puts '_' (95) after 'z' (122 becomes 90).
    auto fold = [](unsigned char byte) -> int { return byte >= 'a' && byte <= 'z' ? byte - 32 : byte; };
    const std::size_t common = std::min(first.size(), second.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int difference = fold(first[i]) - fold(second[i]);
        if (difference != 0)
            return difference;
    }
    if (first.size() == second.size())
        return 0;
    // The shorter text sorts first: "ab" against "ABC" gives -1.
    return first.size() < second.size() ? -1 : 1;
}

} // namespace platform
