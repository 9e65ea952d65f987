#pragma once

#include <cstdlib>
#include <optional>
#include <string>

/// Points the run journal (XDG_STATE_HOME) at a test's own folder while it lives, and puts the
/// value before it back.
class StateFolderGuard {
public:
    explicit StateFolderGuard(const std::string& folder)
    {
        if (const char* old = std::getenv("XDG_STATE_HOME"))
            m_old = old;
        ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
    }
    ~StateFolderGuard()
    {
        if (m_old)
            ::setenv("XDG_STATE_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_STATE_HOME");
    }
    StateFolderGuard(const StateFolderGuard&) = delete;
    StateFolderGuard& operator=(const StateFolderGuard&) = delete;

private:
    std::optional<std::string> m_old;
};
