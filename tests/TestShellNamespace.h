#pragma once

#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

/// Points the shell at a namespace of the test's own folders while it lives, and fails the test
/// when a block of the shell's allocator was not given back by then.
class TestShellNamespace {
public:
    TestShellNamespace(
        std::string desktopFolder, std::string homeFolder, std::vector<platform::ShellDrive> drives)
    {
        platform::SetShellNamespaceForTests(
            { std::move(desktopFolder), std::move(homeFolder), std::move(drives) });
        m_liveAtStart = platform::ShellLiveBlocks();
    }
    ~TestShellNamespace()
    {
        EXPECT_EQ(platform::ShellLiveBlocks(), m_liveAtStart)
            << "a block of the shell's allocator leaked";
        platform::ResetShellNamespace();
    }
    TestShellNamespace(const TestShellNamespace&) = delete;
    TestShellNamespace& operator=(const TestShellNamespace&) = delete;

    std::size_t liveAtStart() const { return m_liveAtStart; }

private:
    std::size_t m_liveAtStart = 0;
};
