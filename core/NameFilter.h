#pragma once

// Which of a folder's files the check list shows: patterns such as "*.jpg;*.png", apart from
// any widget.

#include <string>
#include <string_view>
#include <vector>

namespace filtering {

/// The patterns of the images-only choice: the formats that games and capture tools write.
inline constexpr std::string_view kImagePatterns
    = "*.bmp;*.png;*.jpg;*.jpeg;*.gif;*.webp;*.tga;*.tif;*.tiff;*.avif;*.jxr;*.heic";

/// Patterns separated by ";", each matched as the file search matches one: "*" any run, "?"
/// one character, ASCII letters without regard to case. Blanks around a pattern do not count;
/// no pattern at all shows every name.
class NameFilter {
public:
    NameFilter() = default;
    explicit NameFilter(std::string_view patterns);

    /// True when the filter shows every name.
    bool ShowsAll() const { return m_patterns.empty(); }
    /// True when name matches one of the patterns, or there is none.
    bool Shows(std::string_view name) const;

private:
    std::vector<std::string> m_patterns;
};

/// Moves the names that filter does not show out of names, which keeps its order, and returns
/// them, in their order.
std::vector<std::string> SplitOffHidden(std::vector<std::string>& names, const NameFilter& filter);

} // namespace filtering
