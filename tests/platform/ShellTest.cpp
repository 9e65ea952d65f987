/*
 * Checks the shell layer: item lists, folder objects, display names, paths, attributes, icons and
 * type names. Fixture tests run on a namespace built in a temporary folder. They enumerate a
 * folder into item lists, pick a child by display name, then bind to it or ask about it. Item
 * lists are raw blocks from the shell's allocator and belong to the test, which frees them;
 * folders and enumerators are shared pointers. A child's list is relative to its folder, so lists
 * are joined to make the absolute ones that path and file information calls take.
 */
#include "platform/Shell.h"

#include "LocaleGuard.h"
#include "TempFolder.h"
#include "TestShellNamespace.h"

#include <QIcon>
#include <QLocale>
#include <QMimeDatabase>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace platform;

namespace {

// One item's data bytes (after its two size bytes) from a one-item list.
std::string ItemData(LPCITEMIDLIST list)
{
    // The size is little-endian and includes its own two bytes. An item holding only "C" starts
    // with 3, 0, 'C', and 3 - 2 = 1 byte is returned.
    auto* bytes = reinterpret_cast<const unsigned char*>(list);
    const unsigned size = bytes[0] | (bytes[1] << 8);
    return std::string(reinterpret_cast<const char*>(bytes) + 2, size - 2);
}

std::size_t ListSize(LPCITEMIDLIST list)
{
    auto* bytes = reinterpret_cast<const unsigned char*>(list);
    // Starts at 2 for the terminator, an item size of zero that ends the walk. An empty list
    // therefore measures 2, and a list holding only "C" measures 3 + 2 = 5.
    std::size_t total = 2;
    for (unsigned size; (size = bytes[0] | (bytes[1] << 8)) != 0; bytes += size)
        total += size;
    return total;
}

// A new block holding first without its terminator followed by second.
LPITEMIDLIST Join(LPCITEMIDLIST first, LPCITEMIDLIST second)
{
    ShellMalloc* malloc = nullptr;
    SHGetMalloc(malloc);
    // Only the terminator of second is kept, or a reader would stop after first. With first null
    // the result is a plain copy of second.
    const std::size_t a = first ? ListSize(first) - 2 : 0, b = ListSize(second);
    auto* block = static_cast<unsigned char*>(malloc->Alloc(a + b));
    if (a)
        std::memcpy(block, first, a);
    std::memcpy(block + a, second, b);
    return reinterpret_cast<LPITEMIDLIST>(block);
}

// Lists must go back to the allocator that made them, which also keeps its count of live blocks
// right.
void Free(void* block)
{
    ShellMalloc* malloc = nullptr;
    SHGetMalloc(malloc);
    malloc->Free(block);
}

// The desktop folder, the home folder and two drives, all inside a temporary folder.
class ShellNamespaceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Parents come before their children, so that each folder is made inside one that exists.
        for (const char* folder : { "desk", "desk/Work", "desk/Work/Inner", "desk/.hidden", "home",
                 "home/Pictures", "root", "root/usr", "usb" })
            temp.makeFolder(folder);
        temp.makeFile("desk/notes.txt");
        temp.makeFile("desk/.profile");
        // The drive names are free text and need not match the real paths, which lie in the
        // temporary folder. Only the second drive is removable.
        space.emplace(temp / "desk", temp / "home",
            std::vector<ShellDrive> { { "ファイルシステム (/)", temp / "root", false },
                { "usb (/media/usb)", temp / "usb", true } });
    }
    void TearDown() override { space.reset(); }

    // The children of folder as (kind byte, rest of the data) pairs, freeing every list.
    static std::vector<std::string> Children(const IShellFolder& folder, std::uint32_t flags)
    {
        std::vector<std::string> children;
        std::shared_ptr<IEnumIDList> enumerator;
        // A marker entry instead of an empty result, so that a failed enumeration cannot pass for
        // a folder without children.
        if (folder.EnumObjects(flags, enumerator) != S_OK)
            return { "<failed>" };
        LPITEMIDLIST list = nullptr;
        unsigned fetched = 0;
        while (enumerator->Next(1, &list, &fetched) == S_OK) {
            EXPECT_EQ(fetched, 1u);
            children.push_back(ItemData(list));
            Free(list);
        }
        return children;
    }

    // A relative list of one child, found by its display name, for the caller to free.
    static LPITEMIDLIST Child(const IShellFolder& folder, const std::string& displayName,
        std::uint32_t flags = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN)
    {
        // Gives null when the enumeration fails or no child has the name, so callers check the
        // result before using it.
        std::shared_ptr<IEnumIDList> enumerator;
        if (folder.EnumObjects(flags, enumerator) != S_OK)
            return nullptr;
        LPITEMIDLIST list = nullptr;
        while (enumerator->Next(1, &list, nullptr) == S_OK) {
            STRRET name;
            folder.GetDisplayNameOf(list, SHGDN_NORMAL, name);
            // Only the desktop's children answer by offset, so the list is absolute as well.
            SHFILEINFO info;
            if (name.uType == STRRET_OFFSET)
                SHGetFileInfo(list, 0, info, SHGFI_PIDL | SHGFI_DISPLAYNAME);
            if (TakeStrRetText(name, info.szDisplayName) == displayName)
                return list;
            // Lists passed over are freed here; the one that matches goes to the caller.
            Free(list);
        }
        return nullptr;
    }

    static std::shared_ptr<IShellFolder> Desktop()
    {
        std::shared_ptr<IShellFolder> desktop;
        EXPECT_EQ(SHGetDesktopFolder(desktop), S_OK);
        return desktop;
    }

    static std::shared_ptr<IShellFolder> Bind(const IShellFolder& parent, LPCITEMIDLIST relative)
    {
        std::shared_ptr<IShellFolder> folder;
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(parent.BindToObject(relative, folder), S_OK);
        return folder;
    }

    TempFolder temp;
    // Declared after temp and so destroyed before it, while the folders it names still exist.
    std::optional<TestShellNamespace> space;
};

} // namespace

TEST(ShellMallocTest, CountsLiveBlocksAndFailsOnRequest)
{
    ShellMalloc* malloc = nullptr;
    ASSERT_EQ(SHGetMalloc(malloc), S_OK);
    // Counts are compared with this starting value, since blocks from elsewhere may already be
    // live.
    const std::size_t start = malloc->liveBlocks();
    void* first = malloc->Alloc(10);
    // A request for zero bytes still gives a real block, which counts and has to be freed.
    void* second = malloc->Alloc(0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(malloc->liveBlocks(), start + 2);
    malloc->Free(first);
    // Freeing null must not lower the count: two blocks less one leaves start + 1.
    malloc->Free(nullptr);
    EXPECT_EQ(malloc->liveBlocks(), start + 1);
    malloc->Free(second);
    EXPECT_EQ(ShellLiveBlocks(), start);

    // The switch acts on the allocator the shell functions share, so it is turned off again as
    // soon as the failing calls are done. A failed call must leave its output null and no block
    // behind.
    malloc->setFailAllocationsForTests(true);
    EXPECT_EQ(malloc->Alloc(8), nullptr);
    LPITEMIDLIST list = nullptr;
    EXPECT_TRUE(Failed(SHGetSpecialFolderLocation(CSIDL_DESKTOP, list)));
    malloc->setFailAllocationsForTests(false);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(ShellLiveBlocks(), start);
}

TEST_F(ShellNamespaceTest, DesktopListsComputerHomeThenItsFolderWithoutHiddenEntries)
{
    // The first byte of an item tells its kind: C for the computer, H for home, D for a folder and
    // F for a file, the last two followed by the name. Computer and home carry no name.
    const auto folders = Children(*Desktop(), SHCONTF_FOLDERS);
    EXPECT_EQ(folders, (std::vector<std::string> { "C", "H", "DWork" }));

    auto everything
        = Children(*Desktop(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN);
    ASSERT_EQ(everything.size(), 6u);
    EXPECT_EQ(everything[0], "C");
    EXPECT_EQ(everything[1], "H");
    // Computer and home are checked in place first. The rest is sorted before comparing, so this
    // test does not depend on the order of folder entries.
    std::sort(everything.begin() + 2, everything.end());
    EXPECT_EQ(everything,
        (std::vector<std::string> { "C", "H", "D.hidden", "DWork", "F.profile", "Fnotes.txt" }));

    EXPECT_EQ(
        Children(*Desktop(), SHCONTF_NONFOLDERS), (std::vector<std::string> { "Fnotes.txt" }));
}

TEST_F(ShellNamespaceTest, DesktopFoldersFollowInCompareTextOrderAndLinksToFoldersCount)
{
    for (const char* folder : { "desk/zeta", "desk/Alpha", "desk/beta", "desk/Beta2", "links" })
        temp.makeFolder(folder);
    // Letter case is ignored: byte order would put "Beta2" and "Work" before "beta".
    EXPECT_EQ(Children(*Desktop(), SHCONTF_FOLDERS),
        (std::vector<std::string> { "C", "H", "DAlpha", "Dbeta", "DBeta2", "DWork", "Dzeta" }));

    // A folder whose only subfolders are links to folders shows its expand button.
    ASSERT_EQ(::symlink((temp / "desk/Work").c_str(), (temp / "links/toWork").c_str()), 0);
    LPITEMIDLIST links = nullptr;
    // The entry on the desktop is itself a link, to a folder outside it whose one entry is again a
    // link to a folder. Both links must be followed for the button to show.
    ASSERT_EQ(::symlink((temp / "links").c_str(), (temp / "desk/links").c_str()), 0);
    links = Child(*Desktop(), "links");
    ASSERT_NE(links, nullptr);
    // The value goes in as the set of bits asked for and comes back with only those that apply, so
    // it is set again before every call.
    std::uint32_t attributes = SFGAO_HASSUBFOLDER;
    LPCITEMIDLIST asked = links;
    Desktop()->GetAttributesOf(1, &asked, attributes);
    EXPECT_EQ(attributes, SFGAO_HASSUBFOLDER);
    Free(links);
    LPITEMIDLIST alpha = Child(*Desktop(), "Alpha");
    attributes = SFGAO_HASSUBFOLDER;
    asked = alpha;
    Desktop()->GetAttributesOf(1, &asked, attributes);
    EXPECT_EQ(attributes, 0u) << "an empty folder";
    Free(alpha);
}

// Asked for many children at once, the attributes are those of one child asked after the
// other: with subfolders, with only links to folders, without, and past the limit of folders
// looked through for links, where a folder is taken to have subfolders.
TEST_F(ShellNamespaceTest, AttributesOfEachChildAreThoseAskedOneByOne)
{
    for (int i = 0; i < 700; ++i) {
        const std::string name = "desk/Work/f" + std::to_string(i);
        temp.makeFolder(name);
        // Multiples of 100 get a real subfolder (f0 to f600, seven folders). The other multiples
        // of 50 get only a link to a folder (f50 to f650, seven more). The remaining 686 stay
        // empty.
        if (i % 100 == 0) {
            temp.makeFolder(name + "/sub");
        } else if (i % 50 == 0) {
            ASSERT_EQ(
                ::symlink((temp / "desk/Work/Inner").c_str(), (temp / name + "/link").c_str()), 0);
        }
    }
    temp.makeFile("desk/Work/file.txt");
    auto desktop = Desktop();
    LPITEMIDLIST workList = Child(*desktop, "Work");
    ASSERT_NE(workList, nullptr);
    auto work = Bind(*desktop, workList);
    // The bound folder no longer needs the list it was bound with.
    Free(workList);
    const std::uint32_t asked = SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_FOLDER;

    std::vector<LPITEMIDLIST> lists;
    std::vector<std::string> names;
    std::shared_ptr<IEnumIDList> enumerator;
    ASSERT_EQ(work->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, enumerator), S_OK);
    for (LPITEMIDLIST list = nullptr; enumerator->Next(1, &list, nullptr) == S_OK;) {
        lists.push_back(list);
        // The first character, the kind, is dropped to leave the bare name.
        names.push_back(ItemData(list).substr(1));
    }
    // The 700 numbered folders, Inner and file.txt.
    ASSERT_EQ(lists.size(), 702u);
    // Each child has its own mask, filled with the bits asked for, so the two arrays must be
    // equally long.
    std::vector<std::uint32_t> together(lists.size(), asked);
    ASSERT_EQ(work->GetAttributesOfEach(static_cast<unsigned>(lists.size()),
                  const_cast<const LPCITEMIDLIST*>(lists.data()), together.data()),
        S_OK);
    enumerator.reset();

    ASSERT_EQ(work->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, enumerator), S_OK);
    std::vector<std::uint32_t> oneByOne(lists.size(), asked);
    int leavesLookedAt = 0, leavesTakenForFull = 0;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        LPCITEMIDLIST list = lists[i];
        work->GetAttributesOf(1, &list, oneByOne[i]);
        EXPECT_EQ(together[i], oneByOne[i]) << names[i];
        // The file is sorted out first because its name also starts with f, and std::stoi would
        // throw on "ile.txt". Of the three bits asked for, a file keeps only SFGAO_FILESYSTEM.
        if (names[i] == "file.txt")
            EXPECT_EQ(together[i], SFGAO_FILESYSTEM);
        else if (names[i] == "f100" || names[i] == "f650")
            EXPECT_EQ(together[i], asked) << names[i];
        else if (names[i].front() == 'f' && std::stoi(names[i].substr(1)) % 50 != 0)
            ++((together[i] & SFGAO_HASSUBFOLDER) ? leavesTakenForFull : leavesLookedAt);
    }
    // The limit itself is not pinned down. Of the 686 empty folders more than 200 must fall on
    // either side of it, which shows that both the exact and the assumed answer were met and
    // compared.
    EXPECT_GT(leavesLookedAt, 200);
    EXPECT_GT(leavesTakenForFull, 200);

    // A malformed list keeps nothing.
    std::vector<std::uint32_t> untouched(2, asked);
    const LPCITEMIDLIST malformed[] = { lists[0], nullptr };
    // One null entry fails the whole call, and the mask of the valid entry before it must stay as
    // it was too.
    EXPECT_EQ(work->GetAttributesOfEach(2, malformed, untouched.data()), E_INVALIDARG);
    EXPECT_EQ(untouched, std::vector<std::uint32_t>(2, asked));
    for (LPITEMIDLIST list : lists)
        Free(list);
}

TEST_F(ShellNamespaceTest, UnknownTypesGetTheGenericIcon)
{
    SHFILEINFO info;
    // The file is never created: SHGFI_USEFILEATTRIBUTES lets the name and the given attributes
    // decide. The return value is the handle of the image list that iIcon indexes.
    const auto* images = SystemImageListFromHandle(SHGetFileInfo(temp / "desk/data.bin", 0, info,
        SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES));
    ASSERT_NE(images, nullptr);
    const QIcon icon = images->icon(info.iIcon);
    // The icon can only be known by its name where the installed theme has it, so the check
    // depends on the machine.
    if (!QIcon::hasThemeIcon(QStringLiteral("application-x-generic")))
        GTEST_SKIP() << "the icon theme has no generic icon";
    EXPECT_EQ(icon.name(), QStringLiteral("application-x-generic"));
}

TEST_F(ShellNamespaceTest, ComputerListsTheDrivesInOrder)
{
    LPITEMIDLIST computer = Child(*Desktop(), "コンピュータ");
    ASSERT_NE(computer, nullptr);
    const auto drives = Children(*Bind(*Desktop(), computer), SHCONTF_FOLDERS);
    // A drive's item is V followed by its path, not its display name. The slash operator binds
    // before the plus, so the letter goes in front of the finished path.
    EXPECT_EQ(drives, (std::vector<std::string> { "V" + temp / "root", "V" + temp / "usb" }));
    // Files are never children of the computer.
    EXPECT_TRUE(Children(*Bind(*Desktop(), computer), SHCONTF_NONFOLDERS).empty());

    // A drive's name that does not decode comes back byte for byte.
    ShellNamespace space;
    space.desktopFolder = temp / "desk";
    space.drives = { { "disk\xFF (/media/disk\xFF)", temp / "usb", true } };
    SetShellNamespaceForTests(space);
    // The computer's list was made under the earlier namespace and still binds, now to the new set
    // of drives.
    auto computerFolder = Bind(*Desktop(), computer);
    LPITEMIDLIST drive = Child(*computerFolder, "disk\xFF (/media/disk\xFF)");
    EXPECT_NE(drive, nullptr);
    Free(drive);
    Free(computer);
}

TEST_F(ShellNamespaceTest, EnumeratorResetsAndEndsWithFalse)
{
    std::shared_ptr<IEnumIDList> enumerator;
    ASSERT_EQ(Desktop()->EnumObjects(SHCONTF_FOLDERS, enumerator), S_OK);
    LPITEMIDLIST lists[5] = {};
    unsigned fetched = 0;
    // Five are asked for and three exist (computer, home and Work), so the call answers S_FALSE
    // and still hands over three lists to be freed. The code alone does not say that nothing came
    // back.
    EXPECT_EQ(enumerator->Next(5, lists, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 3u);
    for (unsigned i = 0; i < fetched; ++i)
        Free(lists[i]);
    EXPECT_EQ(enumerator->Next(1, lists, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(enumerator->Reset(), S_OK);
    ASSERT_EQ(enumerator->Next(1, lists, &fetched), S_OK);
    EXPECT_EQ(ItemData(lists[0]), "C");
    Free(lists[0]);
}

TEST_F(ShellNamespaceTest, AttributesOfEachKind)
{
    struct stat info { };
    ASSERT_EQ(::stat((temp / "home/Pictures").c_str(), &info), 0);
    // Many file systems count two links for a folder without subfolders, its own entry and its
    // ".", and one more for every subfolder. Others do not keep this count, so the expectation for
    // an empty folder depends on what the disk reports here.
    const bool keepsLinkCounts = info.st_nlink == 2;

    auto desktop = Desktop();
    LPITEMIDLIST computer = Child(*desktop, "コンピュータ");
    LPITEMIDLIST home = Child(*desktop, "ホーム");
    LPITEMIDLIST work = Child(*desktop, "Work");
    LPITEMIDLIST notes = Child(*desktop, "notes.txt");
    LPITEMIDLIST hidden = Child(*desktop, ".hidden");
    ASSERT_TRUE(computer && home && work && notes && hidden);
    const std::uint32_t asked = SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR
        | SFGAO_REMOVABLE | SFGAO_FOLDER | SFGAO_HIDDEN;
    // Starts from the full set of bits on each call and returns what is left of it.
    auto attributesOf = [&](const IShellFolder& folder, LPCITEMIDLIST list) {
        std::uint32_t attributes = asked;
        EXPECT_EQ(folder.GetAttributesOf(1, &list, attributes), S_OK);
        return attributes;
    };
    // The computer has no path of its own, so SFGAO_FILESYSTEM is missing, but its drives lead
    // into the file system.
    EXPECT_EQ(attributesOf(*desktop, computer),
        SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER);
    // Work contains Inner, hence SFGAO_HASSUBFOLDER.
    EXPECT_EQ(attributesOf(*desktop, work),
        SFGAO_FOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER);
    EXPECT_EQ(attributesOf(*desktop, notes), SFGAO_FILESYSTEM);
    EXPECT_TRUE(attributesOf(*desktop, hidden) & SFGAO_HIDDEN);
    // Only the asked bits come back.
    std::uint32_t only = SFGAO_FILESYSTEM;
    LPCITEMIDLIST workList = work;
    desktop->GetAttributesOf(1, &workList, only);
    EXPECT_EQ(only, SFGAO_FILESYSTEM);

    auto homeFolder = Bind(*desktop, home);
    LPITEMIDLIST pictures = Child(*homeFolder, "Pictures");
    ASSERT_NE(pictures, nullptr);
    // Pictures is empty. Where link counts are kept that is known from the count; elsewhere the
    // folder is taken to have subfolders.
    if (keepsLinkCounts)
        EXPECT_FALSE(attributesOf(*homeFolder, pictures) & SFGAO_HASSUBFOLDER);
    else
        EXPECT_TRUE(attributesOf(*homeFolder, pictures) & SFGAO_HASSUBFOLDER);

    auto computerFolder = Bind(*desktop, computer);
    LPITEMIDLIST usb = Child(*computerFolder, "usb (/media/usb)");
    ASSERT_NE(usb, nullptr);
    EXPECT_TRUE(attributesOf(*computerFolder, usb) & SFGAO_REMOVABLE);
    EXPECT_TRUE(attributesOf(*computerFolder, usb) & SFGAO_FILESYSTEM);

    for (LPITEMIDLIST list : { computer, home, work, notes, hidden, pictures, usb })
        Free(list);
}

TEST_F(ShellNamespaceTest, DisplayNamesUseAllThreeKindsAndKeepBytes)
{
    // The single byte E9 is Latin-1 and not valid UTF-8, so a conversion on the way would show as
    // a changed name.
    const std::string latin1 = "caf\xE9";
    temp.makeFolder("desk/" + latin1);
    auto desktop = Desktop();
    std::shared_ptr<IEnumIDList> enumerator;
    ASSERT_EQ(desktop->EnumObjects(SHCONTF_FOLDERS, enumerator), S_OK);
    std::vector<std::pair<unsigned, std::string>> names;
    LPITEMIDLIST list = nullptr;
    while (enumerator->Next(1, &list, nullptr) == S_OK) {
        STRRET name;
        EXPECT_EQ(desktop->GetDisplayNameOf(list, SHGDN_NORMAL, name), S_OK);
        SHFILEINFO info;
        // At the desktop a child's relative list is absolute as well, so a copy can be passed on
        // unchanged. Its display name is what an answer by offset is read with.
        LPITEMIDLIST absolute = Join(nullptr, list);
        SHGetFileInfo(absolute, 0, info, SHGFI_PIDL | SHGFI_DISPLAYNAME);
        // Read into a local before TakeStrRetText gets the name, since the order in which
        // arguments are evaluated is not fixed.
        const unsigned kind = name.uType;
        names.emplace_back(kind, TakeStrRetText(name, info.szDisplayName));
        Free(absolute);
        Free(list);
    }
    // Only the folders after computer and home are sorted. By bytes "Work" comes before "caf\xE9",
    // as 'W' is 0x57 and 'c' is 0x63.
    std::sort(names.begin() + 2, names.end());
    const std::vector<std::pair<unsigned, std::string>> expected { { STRRET_WSTR, "コンピュータ" },
        { STRRET_OFFSET, "ホーム" }, { STRRET_CSTR, "Work" }, { STRRET_CSTR, latin1 } };
    EXPECT_EQ(names, expected);
    ::rmdir((temp / "desk/" + latin1).c_str()); // QTemporaryDir cannot remove such a name
}

TEST_F(ShellNamespaceTest, PathsOfAbsoluteLists)
{
    auto desktop = Desktop();
    LPITEMIDLIST root = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(CSIDL_DESKTOP, root), S_OK);
    // The desktop is the root of all lists, so its own is empty: just the two terminator bytes.
    EXPECT_EQ(ListSize(root), 2u);
    std::string path;
    EXPECT_TRUE(SHGetPathFromIDList(root, path));
    EXPECT_EQ(path, temp / "desk");

    LPITEMIDLIST computer = Child(*desktop, "コンピュータ");
    EXPECT_FALSE(SHGetPathFromIDList(computer, path));
    // On failure the path is emptied, so the desktop's path from the call before does not linger.
    EXPECT_EQ(path, "");

    LPITEMIDLIST usb = Child(*Bind(*desktop, computer), "usb (/media/usb)");
    // A drive's list is relative to the computer, so the computer's item has to go in front before
    // a path can be found.
    LPITEMIDLIST usbAbsolute = Join(computer, usb);
    EXPECT_TRUE(SHGetPathFromIDList(usbAbsolute, path));
    EXPECT_EQ(path, temp / "usb");

    LPITEMIDLIST work = Child(*desktop, "Work");
    LPITEMIDLIST inner = Child(*Bind(*desktop, work), "Inner");
    // Two folder items in a row name a path two levels below the desktop.
    LPITEMIDLIST innerAbsolute = Join(work, inner);
    EXPECT_TRUE(SHGetPathFromIDList(innerAbsolute, path));
    EXPECT_EQ(path, temp / "desk/Work/Inner");
    // Binding the two items at once reaches the same folder.
    EXPECT_EQ(
        Children(*Bind(*desktop, innerAbsolute), SHCONTF_FOLDERS), std::vector<std::string> {});

    // A desktop item under the computer, and a list of garbage, name nothing.
    LPITEMIDLIST wrong = Join(computer, work);
    // The computer's children are drives, so a desktop folder's item has no meaning under it.
    EXPECT_FALSE(SHGetPathFromIDList(wrong, path));
    // An item size of 1 is less than the two bytes the size itself takes, so such a list cannot be
    // walked.
    const unsigned char garbage[] = { 1, 0, 0, 0 };
    EXPECT_FALSE(SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(garbage), path));
    EXPECT_FALSE(SHGetPathFromIDList(nullptr, path));

    for (LPITEMIDLIST list :
        { root, computer, usb, usbAbsolute, work, inner, innerAbsolute, wrong })
        Free(list);
}

TEST_F(ShellNamespaceTest, BindingFailsForFilesAndBadListsAndUnreadableFoldersDoNotList)
{
    auto desktop = Desktop();
    std::shared_ptr<IShellFolder> folder;
    LPITEMIDLIST notes = Child(*desktop, "notes.txt");
    // A file has no children to bind to, and the output pointer stays null.
    EXPECT_EQ(desktop->BindToObject(notes, folder), E_INVALIDARG);
    EXPECT_EQ(folder, nullptr);
    LPITEMIDLIST empty = nullptr;
    SHGetSpecialFolderLocation(CSIDL_DESKTOP, empty);
    // An empty list names the folder itself rather than a child, and binding to it fails just as a
    // null list does.
    EXPECT_TRUE(Failed(desktop->BindToObject(empty, folder)));
    EXPECT_TRUE(Failed(desktop->BindToObject(nullptr, folder)));

    // A folder removed after its item was made still binds, but cannot be listed.
    LPITEMIDLIST work = Child(*desktop, "Work");
    // Inner goes first, because rmdir() only removes an empty folder.
    ASSERT_EQ(::rmdir((temp / "desk/Work/Inner").c_str()), 0);
    ASSERT_EQ(::rmdir((temp / "desk/Work").c_str()), 0);
    auto removed = Bind(*desktop, work);
    std::shared_ptr<IEnumIDList> enumerator;
    EXPECT_TRUE(Failed(removed->EnumObjects(SHCONTF_FOLDERS, enumerator)));
    EXPECT_EQ(enumerator, nullptr);
    std::uint32_t attributes = SFGAO_HASSUBFOLDER;
    LPCITEMIDLIST workList = work;
    desktop->GetAttributesOf(1, &workList, attributes);
    // A folder that can no longer be read is reported without subfolders.
    EXPECT_EQ(attributes, 0u);

    // The desktop still shows the computer and home when its own folder is gone.
    temp.makeFile("plain");
    ShellNamespace space;
    // The parent is a plain file, so this folder cannot exist.
    space.desktopFolder = temp / "plain/desk";
    space.homeFolder = temp / "home";
    SetShellNamespaceForTests(space);
    EXPECT_EQ(Children(*Desktop(), SHCONTF_FOLDERS), (std::vector<std::string> { "C", "H" }));

    for (LPITEMIDLIST list : { notes, empty, work })
        Free(list);
}

TEST_F(ShellNamespaceTest, FileInfoOfFoldersAndFiles)
{
    temp.makeFolder("desk/album.png"); // a folder whose name looks like a file
    temp.makeFile("desk/shot.png");
    temp.makeFile("desk/data.zzqq");
    temp.makeFolder("desk/Plain");
    QMimeDatabase database;
    // The expected type names come from the MIME database, so they follow the one installed.
    const std::string folderType
        = database.mimeTypeForName("inode/directory").comment().toStdString();
    const std::string pngType = database.mimeTypeForName("image/png").comment().toStdString();
    ASSERT_FALSE(folderType.empty());

    SHFILEINFO folderInfo, fileInfo, unknownInfo, byPath;
    const std::uintptr_t handle = SHGetFileInfo(
        temp / "desk/Plain", 0, folderInfo, SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_SMALLICON);
    const SystemImageList* images = SystemImageListFromHandle(handle);
    ASSERT_NE(images, nullptr);
    // The small icon flag chooses a list of 16 pixel icons.
    EXPECT_EQ(images->iconSize(), 16);
    EXPECT_EQ(folderInfo.szTypeName, folderType);
    EXPECT_FALSE(images->icon(folderInfo.iIcon).isNull());

    SHGetFileInfo(
        temp / "desk/shot.png", 0, fileInfo, SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_SMALLICON);
    EXPECT_EQ(fileInfo.szTypeName, pngType);
    EXPECT_NE(fileInfo.iIcon, folderInfo.iIcon);
    SHGetFileInfo(temp / "desk/data.zzqq", 0, unknownInfo,
        SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_SMALLICON);
    // An extension without a known type gives an empty type name but still an icon, different from
    // a folder's.
    EXPECT_EQ(unknownInfo.szTypeName, "");
    EXPECT_NE(unknownInfo.iIcon, folderInfo.iIcon);
    // Without SHGFI_USEFILEATTRIBUTES the file has to exist, and 0 reports that it does not.
    EXPECT_EQ(SHGetFileInfo(temp / "desk/missing.zzqq", 0, unknownInfo, SHGFI_TYPENAME), 0u);

    // The caller that knows the kind says so and the disk is not asked.
    SHGetFileInfo("album.png", FILE_ATTRIBUTE_DIRECTORY, byPath,
        SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_TYPENAME);
    // The directory attribute wins over the .png ending. The index also equals the one asked for
    // with small icons, so indices are shared between the sizes.
    EXPECT_EQ(byPath.iIcon, folderInfo.iIcon);
    EXPECT_EQ(byPath.szTypeName, folderType);

    // By list: folders and files, closed and open icons, display names and attributes.
    auto desktop = Desktop();
    LPITEMIDLIST plain = Child(*desktop, "Plain");
    LPITEMIDLIST shot = Child(*desktop, "shot.png");
    SHFILEINFO closed, open, file;
    // Asked by list instead of by path, the same image list must come back, or the index
    // comparisons below would mean nothing.
    EXPECT_EQ(SHGetFileInfo(plain, 0x3F, closed,
                  SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX | SHGFI_SMALLICON),
        handle);
    SHGetFileInfo(plain, 0, open, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_OPENICON);
    EXPECT_EQ(closed.szDisplayName, "Plain");
    EXPECT_EQ(closed.iIcon, folderInfo.iIcon);
    EXPECT_NE(open.iIcon, closed.iIcon);
    SHGetFileInfo(shot, 0x3F, file,
        SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_TYPENAME | SHGFI_ATTRIBUTES | SHGFI_SYSICONINDEX);
    EXPECT_EQ(file.szDisplayName, "shot.png");
    EXPECT_EQ(file.szTypeName, pngType);
    EXPECT_EQ(file.iIcon, fileInfo.iIcon);
    // No mask goes in with this call, and a plain file has only this one attribute.
    EXPECT_EQ(file.dwAttributes, SFGAO_FILESYSTEM);

    LPITEMIDLIST root = nullptr;
    SHGetSpecialFolderLocation(CSIDL_DESKTOP, root);
    SHFILEINFO desk;
    SHGetFileInfo(root, 0, desk, SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX);
    EXPECT_EQ(desk.szDisplayName, "デスクトップ");
    EXPECT_EQ(SHGetFileInfo(root, 0, desk, SHGFI_DISPLAYNAME), 0u) << "a list needs SHGFI_PIDL";
    for (LPITEMIDLIST list : { plain, shot, root })
        Free(list);
}

TEST_F(ShellNamespaceTest, KindsOfFilesAreLookedUpOncePerExtension)
{
    SHFILEINFO info;
    // Looks up .jpg once in advance, so that the counts taken next already include it.
    SHGetFileInfo("warmup.jpg", 0, info, SHGFI_SYSICONINDEX | SHGFI_TYPENAME);
    const int icons
        = SystemImageListFromHandle(SHGetFileInfo(".", 0, info, SHGFI_SYSICONINDEX))->count();
    const std::size_t lookups = ShellMimeLookupCount();
    for (int i = 0; i < 500; ++i) {
        SHFILEINFO each;
        SHGetFileInfo(
            "IMG_" + std::to_string(i) + ".jpg", 0, each, SHGFI_SYSICONINDEX | SHGFI_TYPENAME);
        EXPECT_EQ(each.szTypeName, info.szTypeName);
    }
    // After 500 more .jpg names neither the number of lookups nor the number of icons may have
    // grown, so both answers came from what was kept for the extension.
    EXPECT_EQ(ShellMimeLookupCount(), lookups);
    EXPECT_EQ(
        SystemImageListFromHandle(SHGetFileInfo(".", 0, info, SHGFI_SYSICONINDEX))->count(), icons);

    // Names that other patterns decide are still told apart.
    QMimeDatabase database;
    // Here the last extension alone would mislead: whole names, compound endings, a trailing tilde
    // or upper case decide. The database's own match by name is the reference.
    for (const char* name : { "a.tar.gz", "b.gz", "Makefile", "notes.txt~", "x.TXT", "page.1",
             "film.animj", "001.vdr", "README", "README.md", "Makefile.am" }) {
        SHFILEINFO each;
        SHGetFileInfo(name, 0, each, SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME);
        EXPECT_EQ(each.szTypeName,
            database.mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment().toStdString())
            << name;
    }
}

TEST(ShellTypeNameTest, TypeNamesAreJapaneseWhateverTheUserLocale)
{
    // Held to the end of the test, so the type names are asked for while the default locale is
    // English.
    const LocaleGuard english(QLocale::English, QLocale::UnitedStates);
    // The texts of shared-mime-info's own database; a type without a Japanese comment keeps
    // its untranslated one.
    const struct {
        const char* name;
        unsigned attributes;
        const char* typeName;
    } cases[] = {
        { "notes.txt", 0, "平文テキストドキュメント" },
        { "tune.flac", 0, "FLAC オーディオ" },
        { "Folder", FILE_ATTRIBUTE_DIRECTORY, "フォルダー" },
        { "disk.ova", 0, "OVF disk image" },
    };
    for (const auto& each : cases) {
        SHFILEINFO info;
        SHGetFileInfo(each.name, each.attributes, info, SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME);
        EXPECT_EQ(info.szTypeName, each.typeName) << each.name;
    }
    EXPECT_EQ(QLocale().language(), QLocale::English) << "the user's locale stays as it was";
}

TEST(ShellTypeNameTest, NamesWithOneKindKeyGetTheSameAnswers)
{
    // No key means that the kind cannot be shared with other names.
    EXPECT_FALSE(ShellFileKindKey("README.md")) << "a pattern decides by the whole name";
    EXPECT_FALSE(ShellFileKindKey("page.1"));
    // Letter case does not matter to the key, and names without an extension that match no pattern
    // share one.
    const std::pair<const char*, const char*> sameKind[] = {
        { "a.png", "CAP000001.png" },
        { "a.tar.gz", "b.TAR.GZ" },
        { "Makefile", "makefile" },
        { "noextension", "other" },
    };
    for (const auto& [first, second] : sameKind) {
        // Two missing keys would compare equal, so each first name must have one before the
        // comparison counts.
        ASSERT_TRUE(ShellFileKindKey(first)) << first;
        EXPECT_EQ(ShellFileKindKey(first), ShellFileKindKey(second)) << first;
        SHFILEINFO one, two;
        SHGetFileInfo(first, 0, one, SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME | SHGFI_SYSICONINDEX);
        SHGetFileInfo(
            second, 0, two, SHGFI_USEFILEATTRIBUTES | SHGFI_TYPENAME | SHGFI_SYSICONINDEX);
        EXPECT_EQ(one.szTypeName, two.szTypeName) << first;
        EXPECT_EQ(one.iIcon, two.iIcon) << first;
    }
    // The key holds the whole compound ending, or a compressed archive and a plain .gz would share
    // a type.
    EXPECT_NE(ShellFileKindKey("a.tar.gz"), ShellFileKindKey("a.gz"));
    EXPECT_NE(ShellFileKindKey("a.png"), ShellFileKindKey("a.jpg"));
}

TEST_F(ShellNamespaceTest, OddNamesAndLongPathsDoNotBreakAnything)
{
    temp.makeFolder("desk/two\nlines");
    // A single name of 4000 characters is longer than common file systems allow, so the lookup
    // fails and the call has to answer 0.
    const std::string longPath = temp / std::string(4000, 'x');
    SHFILEINFO info;
    EXPECT_EQ(
        SHGetFileInfo(longPath, 0, info, SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_ATTRIBUTES),
        0u);
    // The length is given so that the zero byte stays inside the string. Read as a C string the
    // path would end after "a".
    EXPECT_EQ(SHGetFileInfo(std::string("a\0b", 3), 0, info, SHGFI_TYPENAME), 0u);

    auto desktop = Desktop();
    LPITEMIDLIST lines = Child(*desktop, "two\nlines");
    ASSERT_NE(lines, nullptr);
    std::string path;
    EXPECT_TRUE(SHGetPathFromIDList(lines, path));
    EXPECT_EQ(path, temp / "desk/two\nlines");
    Free(lines);
}

TEST(ShellDriveTest, DisplayNamesOfMountPoints)
{
    // The name is the last part of the path with the whole path in brackets. The root has no last
    // part and gets a fixed name instead.
    EXPECT_EQ(DriveDisplayName("/"), "ファイルシステム (/)");
    EXPECT_EQ(DriveDisplayName("/media/user/USB STICK"), "USB STICK (/media/user/USB STICK)");
    EXPECT_EQ(DriveDisplayName("/mnt"), "mnt (/mnt)");
}

TEST(ShellDriveTest, SystemNamespaceStartsWithTheRootDrive)
{
    // This reads the real machine, so only what holds everywhere is checked: the root comes first
    // among the drives and a desktop folder is set.
    const ShellNamespace space = SystemShellNamespace();
    ASSERT_FALSE(space.drives.empty());
    EXPECT_EQ(space.drives.front().path, "/");
    EXPECT_EQ(space.drives.front().displayName, "ファイルシステム (/)");
    EXPECT_FALSE(space.desktopFolder.empty());
}
