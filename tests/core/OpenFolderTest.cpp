/*
 * Checks how a path becomes an absolute folder, first by rules on the text alone, then against
 * real entries in a temporary tree. The second test moves the working folder into sub before its
 * table runs, so relative paths start there and the expected errors depend on what the tree holds.
 * Each table row names its path when it fails.
 */
#include "core/OpenFolder.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace platform;

TEST(OpenFolder, CleansAnAbsolutePathInItsText)
{
    struct Case {
        const char* path;
        const char* clean;
    };
    // Dots are special only as a whole name of one or two: "/a/.hidden/..b/..." comes back
    // unchanged, while "/../.." stops at the root.
    const Case cases[] = {
        { "/", "/" },
        { "//a//b/", "/a/b" },
        { "/a/./b/.", "/a/b" },
        { "/a/../b", "/b" },
        { "/a/b/..", "/a" },
        { "/../..", "/" },
        { "/a/.hidden/..b/...", "/a/.hidden/..b/..." },
        { "/a/\xff/", "/a/\xff" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanAbsolutePath(c.path), c.clean) << c.path;
}

TEST(OpenFolder, OpensAFolderOrTheFolderOfAFileFromTheWorkingFolder)
{
    TempFolder temp;
    temp.makeFolder("sub");
    temp.makeFolder("sub/\xff");
    temp.makeFolder("-x");
    temp.makeFile("sub/file.txt");
    ASSERT_EQ(::symlink((temp / "sub").c_str(), (temp / "link").c_str()), 0);
    WorkingFolderGuard back;
    ASSERT_EQ(::chdir((temp / "sub").c_str()), 0);

    struct Case {
        std::string path;
        std::string folder; // empty: refused with error
        int error;
    };
    // From sub, "../.." leads one level above the temporary folder: with /tmp/x/sub it gives /tmp.
    const std::string parent = temp.bare().substr(0, temp.bare().rfind('/'));
    const Case cases[] = {
        { ".", temp / "sub", 0 },
        { "./", temp / "sub", 0 },
        { "..", temp.bare(), 0 },
        { "../..", parent, 0 },
        { "file.txt", temp / "sub", 0 },
        { "../sub/file.txt/", temp / "sub", 0 },
        { "\xff", temp / "sub/\xff", 0 },
        { "../-x", temp / "-x", 0 },
        { temp / "sub/file.txt", temp / "sub", 0 },
        // A link stays in the path, as it does in a shell's working folder.
        { temp / "link", temp / "link", 0 },
        { "missing", "", ENOENT },
        { "file.txt/inside", "", ENOTDIR },
        { "", "", ENOENT },
    };
    for (const Case& c : cases) {
        const FolderToOpen open = FolderToOpenFor(c.path);
        EXPECT_EQ(open.folder, c.folder) << c.path;
        EXPECT_EQ(open.error.value(), c.error) << c.path;
    }
}
