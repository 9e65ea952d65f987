/*
 * Turns a path into a folder that can be listed. A relative path is joined to the working folder,
 * cleaned as text alone, and only then looked up on disk. A file gives way to its parent, and a
 * failed system call's errno becomes the returned error.
 */
#include "core/OpenFolder.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

std::string workingFolder()
{
    std::string folder(PATH_MAX, '\0');
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE)
            return {};
        folder.resize(folder.size() * 2);
    }
    // Cuts off the unused zero bytes behind the path, which would otherwise stay part of the
    // string.
    folder.resize(folder.find('\0'));
    return folder;
}

std::string parentOf(const std::string& path)
{
    // For "/notes.txt" the slash is at 0, and cutting before it would leave an empty path instead
    // of the root.
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::string CleanAbsolutePath(std::string_view path)
{
    // A stack of views into path: "/a/b/../c" pushes a and b, drops b, then pushes c, giving
    // "/a/c".
    std::vector<std::string_view> elements;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view element = path.substr(at, end - at);
        if (element == "..") {
            if (!elements.empty())
                elements.pop_back();
        } else if (!element.empty() && element != ".") {
            elements.push_back(element);
        }
        at = end + 1;
    }
    if (elements.empty())
        return "/";
    std::string clean;
    for (const std::string_view element : elements) {
        clean += '/';
        clean += element;
    }
    return clean;
}

FolderToOpen FolderToOpenFor(std::string_view path)
{
    const auto failed = [](int error) {
        return FolderToOpen { {}, std::error_code(error, std::generic_category()) };
    };
    if (path.empty())
        return failed(ENOENT);
    std::string absolute;
    if (path.front() != '/') {
        absolute = workingFolder();
        if (absolute.empty())
            return failed(errno);
        absolute += '/';
    }
    absolute += path;
    std::string clean = CleanAbsolutePath(absolute);
    struct stat info { };
    // stat follows links, so a link to a folder counts as a folder here.
    if (::stat(clean.c_str(), &info) != 0)
        return failed(errno);
    const bool fromFile = !S_ISDIR(info.st_mode);
    if (fromFile)
        clean = parentOf(clean);
    // A folder that cannot be listed would open onto an empty list that says nothing.
    DIR* folder = ::opendir(clean.c_str());
    if (!folder)
        return failed(errno);
    ::closedir(folder);
    return { clean, {}, fromFile };
}

} // namespace platform
