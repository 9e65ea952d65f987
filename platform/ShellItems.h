#pragma once

// Inside the shell: the meaning of our item bytes and the objects that lists name.

#include "platform/Shell.h"

#include <fcntl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::shellitems {

/// The first data byte of each item says what it names.
enum class ItemKind : std::uint8_t {
    Computer = 'C',
    Home = 'H',
    Drive = 'V', // data: the mount point
    Folder = 'D', // data: the entry's name in its parent folder
    File = 'F', // data: the entry's name in its parent folder
};

/// An object of the namespace as a list names it.
struct ShellObject {
    enum class Kind { Desktop, Computer, Home, Drive, Folder, File };
    Kind kind = Kind::Desktop;
    std::string path; // file-system path, empty for the computer
    std::string displayName; // as the namespace shows it
    bool removable = false;
};

/// A list of one item of that kind and data, followed by the terminator; null when the
/// allocation fails or the data does not fit an item.
LPITEMIDLIST MakeItemList(ItemKind kind, std::string_view data);

/// The object that one item names inside the object parent; false for an item that cannot
/// stand there.
bool ResolveItem(const ShellObject& parent, const unsigned char* item, ShellObject& child);
/// The object of an absolute list; false for a malformed list.
bool ResolveList(LPCITEMIDLIST list, ShellObject& object);
/// The desktop as an object.
ShellObject DesktopObject();
/// All SFGAO bits that hold for the object. linkLooks counts the folders that were opened to
/// look for links to folders, so that a listing opens only a few hundred (null: no limit). A
/// folder is looked at by its name inside folderFd, its parent held open, where one is given.
std::uint32_t ObjectAttributes(
    const ShellObject& object, std::atomic<int>* linkLooks = nullptr, int folderFd = AT_FDCWD);
/// The namespace in force now.
std::shared_ptr<const ShellNamespace> CurrentNamespace();
/// parent + "/" + name, without doubling the slash of the root.
std::string JoinPath(const std::string& parent, std::string_view name);

} // namespace platform::shellitems
