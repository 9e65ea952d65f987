/*
 * Splits a pattern text once, in the constructor, and afterwards tests names against the stored
 * list through platform::MatchesFilePattern. SplitOffHidden runs that test over a whole list and
 * divides it in two. An empty pattern list shows every name without any matching.
 */
#include "core/NameFilter.h"

#include "core/FileSearch.h"

#include <algorithm>

namespace filtering {

namespace {

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

NameFilter::NameFilter(std::string_view patterns)
{
    for (;;) {
        const std::size_t end = patterns.find(';');
        // With no ";" left, end is npos and substr takes the whole rest; "*.jpg; ;*.png" stores
        // two patterns, the blank one being dropped.
        const std::string_view pattern = trimmed(patterns.substr(0, end));
        if (!pattern.empty())
            m_patterns.emplace_back(pattern);
        if (end == std::string_view::npos)
            break;
        patterns.remove_prefix(end + 1);
    }
}

bool NameFilter::Shows(std::string_view name) const
{
    return ShowsAll()
        || std::any_of(m_patterns.begin(), m_patterns.end(), [name](const std::string& pattern) {
               return platform::MatchesFilePattern(name, pattern);
           });
}

std::vector<std::string> SplitOffHidden(std::vector<std::string>& names, const NameFilter& filter)
{
    std::vector<std::string> hidden;
    if (filter.ShowsAll())
        return hidden;
    const auto shownEnd = std::stable_partition(names.begin(), names.end(),
        [&filter](const std::string& name) { return filter.Shows(name); });
    // The hidden tail has to be moved out before erase destroys it.
    hidden.assign(std::make_move_iterator(shownEnd), std::make_move_iterator(names.end()));
    names.erase(shownEnd, names.end());
    return hidden;
}

} // namespace filtering
