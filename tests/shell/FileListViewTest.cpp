/*
 * Checks a list widget at two levels: the host view with its rows and model on their own, and the
 * file list built on it, which reads real files from a temporary folder and from a small shell
 * namespace. Most fixture tests make files, set properties, call ListDirectory or ListItemIDList
 * and read the rows back through Captions, Row and Record. Many of the sort tests skip the disk
 * and add rows with hand-made records, so that sizes, times and types are exact. Later tests link
 * the view to a folder tree and to the shared change monitor, where the order of steps decides
 * what may be re-listed. A test that receives a shell item list frees it before the fixture takes
 * the namespace down.
 */
#include "shell/FileListView.h"
#include "shell/FolderTreeView.h"
#include "shell/ItemIDList.h"

#include "core/FileSearch.h"
#include "core/Text.h"

#include "TempFolder.h"
#include "TestShellNamespace.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Keeps the order of the rows, so one comparison checks both which rows exist and how they are
// sorted.
std::vector<std::string> Captions(const TCustomListView& view)
{
    std::vector<std::string> captions;
    for (int i = 0; i < view.ItemCount(); ++i)
        captions.emplace_back(view.Item(i)->Caption());
    return captions;
}

// Returns the first row whose caption matches exactly, letter case included, or null when there is
// none. A test that dereferences the result directly therefore presumes that the row was listed.
TListItem* Row(const TCustomListView& view, const std::string& caption)
{
    for (int i = 0; i < view.ItemCount(); ++i) {
        if (view.Item(i)->Caption() == caption)
            return view.Item(i);
    }
    return nullptr;
}

// Gives null for a missing row, for a row without data and for data of another type. The record
// belongs to its row, so the pointer must not be used after the row is deleted.
const TFileListViewRuvizFileData* Record(const TListItem* item)
{
    return item ? dynamic_cast<const TFileListViewRuvizFileData*>(item->Data()) : nullptr;
}

// Sets a file's modification time to a moment of local time.
void SetLocalTime(
    const std::string& path, int year, int month, int day, int hour, int minute, int second = 0)
{
    SetModificationTime(path, LocalSeconds(year, month, day, hour, minute, second));
}

// A namespace of the tests' own: the desktop folder, the home folder and two drives, all in a
// temporary folder. Every test ends with the shell's allocator as it found it.
class FileListViewTest : public testing::Test {
protected:
    // The folders must exist before the namespace takes their paths. The folder files/Sub counts
    // in later tests: a listing of files has one row more than the entries a test adds itself.
    void SetUp() override
    {
        for (const char* folder : { "desk", "home", "root", "usb", "files", "files/Sub" })
            temp.makeFolder(folder);
        temp.makeFile("desk/notes.txt", "text");
        space.emplace(temp / "desk", temp / "home",
            std::vector<ShellDrive> { { "ファイルシステム (/)", temp / "root", false },
                { "usb (/media/usb)", temp / "usb", true } });
    }
    // The override cursor belongs to the whole application, so one left behind here would carry
    // over into later tests. The namespace goes before temp, whose folders it refers to, is
    // destroyed.
    void TearDown() override
    {
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass stayed";
        space.reset();
    }

    // The absolute list of the child of an absolute list whose display name is name.
    LPITEMIDLIST ChildList(LPCITEMIDLIST parent, const std::string& name)
    {
        std::shared_ptr<IShellFolder> desktop, folder;
        SHGetDesktopFolder(desktop);
        // A null list, or one of no more than the two bytes of its terminator, means the desktop.
        // That is the root and is used directly, while a longer list is bound starting from it.
        if (parent && ItemIDListSize(parent) > 2)
            desktop->BindToObject(parent, folder);
        else
            folder = desktop;
        std::shared_ptr<IEnumIDList> enumerator;
        // A parent that failed to bind leaves folder empty, and the result is then null, just as
        // for a name that is not found.
        if (!folder || folder->EnumObjects(0xE0, enumerator) != S_OK)
            return nullptr;
        LPITEMIDLIST child = nullptr;
        unsigned fetched = 0;
        while (enumerator->Next(1, &child, &fetched) == S_OK) {
            STRRET text;
            folder->GetDisplayNameOf(child, SHGDN_NORMAL, text);
            const bool found = TakeStrRetText(text, {}) == name;
            // The enumerated child is relative to its folder, so the result is a new list joined
            // from parent and child, which the caller frees. The child is freed before the return,
            // so neither a match nor a miss leaves it allocated.
            LPITEMIDLIST absolute = found ? ConcatItemIDList(parent, child) : nullptr;
            ShellFree(child);
            if (found)
                return absolute;
        }
        return nullptr;
    }

    TempFolder temp;
    // Optional, so that SetUp can build it after the folders exist and TearDown can end it while
    // temp is still there.
    std::optional<TestShellNamespace> space;
};

} // namespace

TEST(FileListViewHost, ModelStaysConsistentThroughRowsColumnsAndSorts)
{
    TCustomListView view;
    // The tester follows the model's signals and stops the program at the first broken rule, so
    // each later change to rows, columns or order is checked even where no expectation follows it.
    QAbstractItemModelTester tester(
        view.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.AddColumn("a", 50, taLeftJustify);
    view.AddColumn("b", 40, taRightJustify);
    for (const char* caption : { "gamma", "Alpha", "beta" }) {
        TListItem* item = view.AddItem();
        item->setCaption(caption);
        item->AddSubItem(std::string(caption) + "!");
    }
    // Taken before the sort, while "gamma" is still row 0. The order Alpha, beta, gamma moves it
    // to row 2, and the index has to move along.
    QPersistentModelIndex gamma = view.Model()->index(0, 1);
    view.AlphaSort(); // the host's own order by caption, letter case ignored
    EXPECT_EQ(Captions(view), (std::vector<std::string> { "Alpha", "beta", "gamma" }));
    EXPECT_EQ(gamma.row(), 2) << "a persistent index follows its row through a sort";
    EXPECT_EQ(view.Model()->data(view.Model()->index(2, 1)).toString(), "gamma!");
    EXPECT_EQ(
        view.Model()->data(view.Model()->index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
        Qt::AlignRight | Qt::AlignVCenter);

    // The captions run from row49 down to row0, the reverse of the wanted order, and the sort mode
    // is set inside the update. The rows must therefore be in order once EndUpdate returns.
    view.BeginUpdate();
    view.ClearItems();
    for (int i = 0; i < 50; ++i)
        view.AddItem()->setCaption("row" + std::to_string(49 - i));
    view.setHostSortMode(THostSortMode::Both);
    view.EndUpdate();
    EXPECT_EQ(view.ItemCount(), 50);
    EXPECT_EQ(view.Item(0)->Caption(), "row0");
    view.DeleteItem(view.Item(3));
    // One of the 50 rows is gone, so the last index is 48. The caption "zzz" comes after every
    // caption that starts with "row" and has to travel from the first place to the last.
    view.Item(0)->setCaption("zzz"); // re-sorts in the mode both
    EXPECT_EQ(view.Item(48)->Caption(), "zzz");
    // The columns go while rows still exist, so the model passes through a state with rows but no
    // columns, which the tester checks as well.
    view.ClearColumns();
    view.ClearItems();
    EXPECT_EQ(view.Model()->rowCount(), 0);
}

// Rows made in their own memory, their records and texts with them: many of them, a text
// larger than a block of that memory, and texts that outlive their rows as copies.
TEST(FileListViewHost, RowsKeepTheirTextsAndRecordsInTheirOwnMemory)
{
    // Deriving from TListItemData lets the rows hold this type as their data. It has a text
    // member, so texts inside records are tested along with captions.
    struct Record : TListItemData {
        TListText name;
        std::int64_t number = 0;
    };
    // That is 614400 bytes, used as the caption of row 7 amid thousands of short ones.
    const std::string huge(600 * 1024, 'h');
    TListText copied;
    {
        TListRows rows;
        for (int i = 0; i < 20000; ++i) {
            TListItem* item = rows.Add();
            const std::string caption = i == 7 ? huge : "caption of row " + std::to_string(i);
            // The caption and the record are both made through rows, so they share the lifetime of
            // the rows and not that of the local string, which ends with each pass.
            item->setCaption(rows.MakeText(caption));
            Record& record = rows.MakeData<Record>(item);
            record.name = TListRows::SameText(rows.MakeText(caption + "!"));
            record.number = i;
        }
        // A second pass, after the last row was added: growing to 20000 rows and placing the huge
        // text must not have moved or overwritten anything stored earlier.
        for (int i = 0; i < 20000; ++i) {
            const std::string caption = i == 7 ? huge : "caption of row " + std::to_string(i);
            ASSERT_EQ(rows[i]->Caption(), caption);
            const auto* record = static_cast<const Record*>(rows[i]->Data());
            ASSERT_EQ(record->name, caption + "!");
            ASSERT_EQ(record->number, i);
        }
        // Copied into a variable of the outer scope, so that it can be compared after both the
        // rows and the view that takes them are gone.
        copied = static_cast<const Record*>(rows[3]->Data())->name;
        EXPECT_EQ(rows.MakeText("").size(), 0u);

        // Rows taken by a view keep their texts; rows made again after every row went too.
        TCustomListView view;
        // The view takes over the rows together with their memory, so rows is not used again after
        // this call.
        view.TakeRows(std::move(rows), true, false);
        EXPECT_EQ(view.Item(19999)->Caption(), "caption of row 19999");
        // Deletes from the end, which leaves the indexes of the remaining rows as they are, until
        // the view is empty. The three rows added next must then work from that empty state.
        while (view.ItemCount() > 0)
            view.DeleteItem(view.Item(view.ItemCount() - 1));
        for (int i = 0; i < 3; ++i)
            view.AddItem()->setCaption("again " + std::to_string(i));
        EXPECT_EQ(Captions(view), (std::vector<std::string> { "again 0", "again 1", "again 2" }));
    }
    EXPECT_EQ(copied, "caption of row 3!") << "a copy owns its bytes";
    TListText owned(std::string_view("owned"));
    TListText moved = std::move(owned);
    // Assigns to an object that was moved from, which has to be usable again. The copy must also
    // leave its source intact, hence the check of both values.
    owned = moved;
    EXPECT_EQ(moved, "owned");
    EXPECT_EQ(owned, "owned");
}

TEST_F(FileListViewTest, StartsInactiveWithTheInitialSetAndMask)
{
    TFileListViewRuviz view;
    EXPECT_FALSE(view.Active());
    // In the table below this is 0x01 + 0x08 + 0x10 + 0x20: read-only, volume ID, directory and
    // archive. Hidden and system entries are thus left out until a test asks for them.
    EXPECT_EQ(view.Attr().Bits, 0x39);
    EXPECT_EQ(view.Mask(), "*.*");
    EXPECT_EQ(view.Directory(), "");
    EXPECT_EQ(view.SortType(), stNone);
    EXPECT_EQ(view.SortDirection(), sdStandard);
    EXPECT_EQ(view.ItemCount(), 0);
    EXPECT_EQ(view.ColumnCount(), 0);

    struct Case {
        TFileListViewRuvizFileAttr set;
        int mask;
    };
    // Each flag is converted alone first, so that a swapped pair would show. The empty set, the
    // initial set and the full set then check how the flags combine.
    const Case cases[] = {
        { {}, 0x00 },
        { { flvaReadOnly }, 0x01 },
        { { flvaHidden }, 0x02 },
        { { flvaSysFile }, 0x04 },
        { { flvaVolumeID }, 0x08 },
        { { flvaDirectory }, 0x10 },
        { { flvaArchive }, 0x20 },
        { view.Attr(), 0x39 },
        { TFileListViewRuvizFileAttr::FromByte(0x3F), 0x3F },
    };
    for (const Case& each : cases)
        EXPECT_EQ(AttrToFindAttr(each.set), each.mask) << int(each.set.Bits);
}

TEST_F(FileListViewTest, WindowCreationHandsOverImageListsListsAndAddsColumnsFromTheFontHeight)
{
    temp.makeFile("files/a.txt");
    TFileListViewRuviz view;
    QFont font = view.font();
    // The column widths follow from this height: at 12 pixels, 10 × 12 = 120 for the wide columns
    // and 5 × 12 = 60 for the size. It must be set before the window is created, because the
    // columns are added then.
    font.setPixelSize(12);
    view.setFont(font);
    view.setDirectory(temp / "files");
    view.setActive(true); // no window yet: lists, but no columns
    EXPECT_EQ(view.ItemCount(), 2);
    EXPECT_EQ(view.ColumnCount(), 0);
    view.setViewStyle(vsReport);
    view.show();
    ASSERT_TRUE(view.HandleAllocated());
    ASSERT_EQ(view.ColumnCount(), 4);
    const char* captions[] = { "名前", "ｻｲｽﾞ", "ﾌｧｲﾙの種類", "更新日時" };
    const int widths[] = { 120, 60, 120, 120 };
    const TAlignment alignments[] = { taLeftJustify, taRightJustify, taLeftJustify, taLeftJustify };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(view.Column(i)->Caption, captions[i]);
        EXPECT_EQ(view.Column(i)->Width, widths[i]);
        EXPECT_EQ(view.Column(i)->Alignment, alignments[i]);
        EXPECT_EQ(view.ReportView()->header()->sectionSize(i), widths[i]);
    }
    // Lists again now that the columns exist, to show that filling rows does not reset the layout.
    view.ListDirectory();
    EXPECT_EQ(view.ReportView()->header()->sectionSize(1), 60) << "a listing keeps the widths";
    const QModelIndex first = view.Model()->index(0, 0);
    EXPECT_FALSE(view.Model()->data(first, Qt::DecorationRole).value<QIcon>().isNull());

    // Columns that a form defined itself stay.
    TFileListViewRuviz own;
    own.AddColumn("Own", 33, taLeftJustify);
    own.show();
    // The default four columns are added only to a view that has none when its window is created,
    // so the form's one column stays alone.
    ASSERT_EQ(own.ColumnCount(), 1);
    EXPECT_EQ(own.Column(0)->Caption, "Own");
}

TEST_F(FileListViewTest, SettersListOnlyWhenActiveAndOnlyForANewValue)
{
    temp.makeFile("files/a.txt");
    temp.makeFile("files/b.png");
    TFileListViewRuviz view;
    int listings = 0;
    // The name a.txt is offered once in a listing, so counting it counts the listings. The view
    // does not apply its mask while a handler is set, so the handler itself drops b.png unless the
    // mask is "*.*".
    view.OnAddItem = [&](QObject*, const std::string& name, std::int32_t, bool& allow) {
        if (name == "a.txt")
            ++listings;
        allow = name != "b.png" || view.Mask() == "*.*";
    };
    view.setDirectory(temp / "files");
    view.setMask("*.png");
    view.setAttr({ flvaArchive });
    EXPECT_EQ(view.ItemCount(), 0) << "inactive changes list nothing";
    EXPECT_EQ(listings, 0);

    view.setActive(true);
    EXPECT_EQ(listings, 1);
    EXPECT_EQ(Captions(view).size(), 2u) << "a.txt and the folder Sub";
    // Each setter gets the value it already has. The view is active, so a setter that did not
    // compare first would raise the count above 1.
    view.setActive(true);
    view.setDirectory(temp / "files");
    view.setMask("*.png");
    view.setAttr({ flvaArchive });
    view.setSortType(stNone);
    view.setSortDirection(sdStandard);
    EXPECT_EQ(listings, 1) << "equal values list nothing";

    view.setMask("*.*");
    EXPECT_EQ(listings, 2);
    // With the mask "*.*" the handler lets b.png through as well: a.txt, b.png and the folder Sub.
    EXPECT_EQ(view.ItemCount(), 3);
    view.setAttr({ flvaArchive, flvaReadOnly });
    EXPECT_EQ(listings, 3);
    // While inactive, neither the new file nor the new mask touches the rows. Switching back on
    // then lists once for the changes together, which makes the fourth listing.
    view.setActive(false);
    temp.makeFile("files/c.txt");
    view.setMask("*.txt");
    EXPECT_EQ(view.ItemCount(), 3) << "inactive: the rows stay";
    view.setActive(true);
    EXPECT_EQ(listings, 4);
}

TEST_F(FileListViewTest, ListDirectoryFillsTextsAndRecords)
{
    // The sizes 0, 1, 1024 and 1025 lie on both sides of the points where the rounded size text
    // changes.
    temp.makeFile("files/empty.bin.zzqq");
    temp.makeFile("files/one.zzqq", "x");
    temp.makeFile("files/kilo.zzqq", std::string(1024, 'x'));
    temp.makeFile("files/more.zzqq", std::string(1025, 'x'));
    // The length is passed explicitly because the bytes include a zero, at which a plain literal
    // would end. The six bytes still count as 1KB.
    temp.makeFile("files/zzqqnoext", std::string("\x01\x02\xff\xfe\x00\x03", 6));
    temp.makeFile("files/photo.png");
    temp.makeFolder("files/album.png"); // a folder whose name looks like a file
    SetLocalTime(temp / "files/one.zzqq", 2021, 3, 4, 5, 6);
    SetLocalTime(temp / "files/Sub", 2019, 12, 31, 23, 59);

    TFileListViewRuviz view;
    view.setDirectory(temp / "files");
    const std::string workingFolder = QDir::currentPath().toStdString();
    // The view is inactive here. Active governs only whether setters list by themselves, while a
    // direct call lists anyway.
    view.ListDirectory();
    EXPECT_EQ(QDir::currentPath().toStdString(), workingFolder) << "the working folder stays";
    // Seven entries made here plus the fixture's folder Sub.
    ASSERT_EQ(view.ItemCount(), 8);

    struct Case {
        const char* name;
        const char* size;
        const char* type; // null: the shell's own type name
    };
    // Sizes round up to whole kilobytes, so 1025 bytes show as 2KB and an empty file as 0KB. A
    // type the shell has no name for is built from the last extension: "empty.bin.zzqq" uses
    // ".zzqq", and a name without an extension leaves just the suffix with its leading space.
    const Case cases[] = {
        { "empty.bin.zzqq", "0KB", ".zzqq ﾌｧｲﾙ" },
        { "one.zzqq", "1KB", ".zzqq ﾌｧｲﾙ" },
        { "kilo.zzqq", "1KB", ".zzqq ﾌｧｲﾙ" },
        { "more.zzqq", "2KB", ".zzqq ﾌｧｲﾙ" },
        { "zzqqnoext", "1KB", " ﾌｧｲﾙ" },
        { "photo.png", "0KB", nullptr },
        { "Sub", "", nullptr },
    };
    for (const Case& each : cases) {
        const TListItem* item = Row(view, each.name);
        ASSERT_NE(item, nullptr) << each.name;
        const TFileListViewRuvizFileData* record = Record(item);
        ASSERT_NE(record, nullptr) << each.name;
        ASSERT_EQ(item->SubItemCount(), 3);
        EXPECT_EQ(item->SubItem(0), each.size) << each.name;
        SHFILEINFO info;
        // Icon numbers and registered type names depend on the system, so the expected values are
        // asked of the shell for the same path and with the same flags.
        SHGetFileInfo(temp / ("files/" + std::string(each.name)), 0, info,
            SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_SMALLICON);
        EXPECT_EQ(item->SubItem(1), each.type ? std::string(each.type) : info.szTypeName)
            << each.name;
        EXPECT_FALSE(item->SubItem(1).empty());
        EXPECT_EQ(record->TypeName, item->SubItem(1));
        EXPECT_EQ(record->Name, item->Caption());
        EXPECT_EQ(item->ImageIndex(), info.iIcon);
        EXPECT_EQ(record->ImageIndex, info.iIcon);
    }
    // An ending such as .png must not turn a folder into an image: size, type and icon have to
    // match those of the plain folder Sub.
    EXPECT_EQ(Row(view, "album.png")->SubItem(0), "");
    EXPECT_EQ(Row(view, "album.png")->SubItem(1), Row(view, "Sub")->SubItem(1))
        << "a folder's type";
    EXPECT_EQ(Row(view, "album.png")->ImageIndex(), Row(view, "Sub")->ImageIndex());
    // The record keeps the exact byte count, 1025, where the visible text says 2KB. Sorting by
    // size depends on that difference.
    EXPECT_EQ(Record(Row(view, "more.zzqq"))->Size, 1025);
    EXPECT_EQ(Record(Row(view, "more.zzqq"))->Attr & faArchive, faArchive);
    EXPECT_EQ(Record(Row(view, "Sub"))->Attr & faDirectory, faDirectory);
    EXPECT_EQ(Row(view, "one.zzqq")->SubItem(2), "2021/03/04 05:06");
    EXPECT_EQ(Row(view, "Sub")->SubItem(2), "2019/12/31 23:59");
}

// A listing asks the shell once per kind of file; each row must still read what the shell
// says of its own name, also where case or a whole-name pattern tells names apart.
TEST_F(FileListViewTest, RowsOfOneKindGetWhatTheShellSaysOfEachName)
{
    // The names are chosen in near pairs: extensions that differ in letter case, Makefile against
    // makefile, README with and without an extension, and x.tar.gz beside y.gz. An answer reused
    // for too wide a kind would give one of each pair the wrong text. The pairs that differ in
    // case need a file system that keeps them apart.
    const char* files[] = { "a.ZZQQ", "b.zzqq", "README", "README.txt", "notes.txt", "Makefile",
        "makefile", "x.tar.gz", "y.gz", "noext", "page.1" };
    for (const char* name : files)
        temp.makeFile("files/" + std::string(name));
    temp.makeFolder("files/Dir.ZZQQ");
    temp.makeFolder("files/dir.zzqq");
    // Seconds 10 and 58 of one minute must give the same text, while 05:07:00, only two seconds
    // after 05:06:58, must already give the next minute.
    SetLocalTime(temp / "files/a.ZZQQ", 2021, 3, 4, 5, 6, 10);
    SetLocalTime(temp / "files/b.zzqq", 2021, 3, 4, 5, 6, 58);
    SetLocalTime(temp / "files/noext", 2021, 3, 4, 5, 7, 0);

    TFileListViewRuviz view;
    view.setDirectory(temp / "files");
    view.ListDirectory();
    // Eleven files, the two folders made above and Sub.
    ASSERT_EQ(view.ItemCount(), 14) << "the fixture's folder Sub too";
    for (int i = 0; i < view.ItemCount(); ++i) {
        const TListItem* item = view.Item(i);
        const TFileListViewRuvizFileData* record = Record(item);
        ASSERT_NE(record, nullptr);
        SHFILEINFO info;
        SHGetFileInfo(temp / ("files/" + std::string(item->Caption())), 0, info,
            SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_SMALLICON);
        // When the shell has no type name, FileTypeText builds one from the row's own name, so the
        // expected text keeps the letter case of that name.
        EXPECT_EQ(item->SubItem(1), FileTypeText(info.szTypeName, item->Caption()))
            << item->Caption();
        EXPECT_EQ(record->TypeName, item->SubItem(1)) << item->Caption();
        EXPECT_EQ(item->ImageIndex(), info.iIcon) << item->Caption();
    }
    EXPECT_EQ(Row(view, "a.ZZQQ")->SubItem(1), ".ZZQQ ﾌｧｲﾙ");
    EXPECT_EQ(Row(view, "b.zzqq")->SubItem(1), ".zzqq ﾌｧｲﾙ");
    EXPECT_EQ(Row(view, "a.ZZQQ")->SubItem(2), "2021/03/04 05:06");
    EXPECT_EQ(Row(view, "b.zzqq")->SubItem(2), "2021/03/04 05:06");
    EXPECT_EQ(Row(view, "noext")->SubItem(2), "2021/03/04 05:07");
}

TEST(FileListViewTexts, SizesTypesAndTimes)
{
    EXPECT_EQ(FileSizeText(0), "0KB");
    EXPECT_EQ(FileSizeText(1), "1KB");
    EXPECT_EQ(FileSizeText(1024), "1KB");
    EXPECT_EQ(FileSizeText(1025), "2KB");
    // INT32_MAX is 2147483647, one byte short of 2097152 × 1024, so it rounds up to 2097152.
    // Adding 1023 before the division would overflow in 32 bits, which is why the sizes are 64
    // bits wide.
    EXPECT_EQ(FileSizeText(INT32_MAX), "2097152KB");
    EXPECT_EQ(FileSizeText(std::int64_t(5) << 30), "5242880KB");
    EXPECT_EQ(FileTypeText("", "a.txt"), ".txt ﾌｧｲﾙ");
    EXPECT_EQ(FileTypeText("", "README"), " ﾌｧｲﾙ");
    // Only the last extension counts, so "a.tar.gz" gives ".gz".
    EXPECT_EQ(FileTypeText("", "a.tar.gz"), ".gz ﾌｧｲﾙ");
    // A type name from the shell is used as it is, and the file name then plays no part.
    EXPECT_EQ(FileTypeText("PNG 画像", "a.png"), "PNG 画像");
    // 2021-03-04 05:06:08 packed: date (41 << 9 | 3 << 5 | 4), time (5 << 11 | 6 << 5 | 4).
    EXPECT_EQ(
        FileTimeText(((41 << 9 | 3 << 5 | 4) << 16) | (5 << 11 | 6 << 5 | 4)), "2021/03/04 05:06");
}

TEST_F(FileListViewTest, FiltersByAttrAndMaskUnlessOnAddItemDecides)
{
    // Each entry stands for one attribute: a plain file, a read-only one, names that start with a
    // dot as hidden ones and a pipe as a system entry.
    temp.makeFile("files/plain.txt");
    temp.makeFile("files/locked.txt");
    ::chmod((temp / "files/locked.txt").c_str(), 0444);
    temp.makeFile("files/.hidden.txt");
    ::mkfifo((temp / "files/pipe").c_str(), 0644); // a system entry
    temp.makeFolder("files/.cache");

    TFileListViewRuviz view;
    view.setDirectory(temp / "files");
    view.ListDirectory();
    std::vector<std::string> shown = Captions(view);
    // The folder is read in no fixed order, so the names are sorted bytewise, which puts the
    // capital S of Sub before the lower-case names.
    std::sort(shown.begin(), shown.end());
    // The read-only file shows because the initial set includes read-only; the hidden and system
    // entries do not.
    EXPECT_EQ(shown, (std::vector<std::string> { "Sub", "locked.txt", "plain.txt" }));

    std::vector<std::pair<std::string, std::int32_t>> offered;
    view.setMask("*.png"); // ignored while a handler decides
    // With this empty set and a mask that matches none of the entries, the built-in filter would
    // hide the lot. That they still arrive shows that the handler replaces both rules.
    view.setAttr({});
    view.OnAddItem = [&](QObject* sender, const std::string& name, std::int32_t attr, bool& allow) {
        EXPECT_EQ(sender, &view);
        // The flag comes in as true, so a handler that leaves it alone accepts the entry. This one
        // only records, and six rows appear.
        EXPECT_TRUE(allow);
        offered.emplace_back(name, attr);
    };
    view.ListDirectory();
    std::sort(offered.begin(), offered.end());
    // In bytewise order: .cache, .hidden.txt, Sub, locked.txt, pipe, plain.txt. The indexes used
    // below refer to these places.
    ASSERT_EQ(offered.size(), 6u) << "every entry but . and ..";
    EXPECT_EQ(offered[0].first, ".cache");
    EXPECT_EQ(offered[0].second & (faHidden | faDirectory), faHidden | faDirectory);
    EXPECT_EQ(offered[1].first, ".hidden.txt");
    EXPECT_EQ(offered[4].first, "pipe");
    EXPECT_EQ(offered[4].second & faSysFile, faSysFile);
    EXPECT_EQ(offered[2].first, "Sub");
    EXPECT_EQ(view.ItemCount(), 6);

    view.OnAddItem = [](QObject*, const std::string& name, std::int32_t, bool& allow) {
        allow = name.ends_with(".txt");
    };
    view.ListDirectory();
    // The three names that end in .txt, the hidden one included. The folder Sub is refused too, so
    // a handler's answer covers folders as well as files.
    EXPECT_EQ(view.ItemCount(), 3);
}

TEST_F(FileListViewTest, AFolderThatCannotBeReadShowsNoRows)
{
    temp.makeFile("files/a.txt");
    temp.makeFile("regular");
    TFileListViewRuviz view;
    // The working folder is one that has entries. If an empty path were taken as the current
    // folder, its rows would appear and the check for zero rows would fail.
    QDir::setCurrent(QString::fromStdString(temp / "files"));
    // Three kinds of unreadable path: an empty one, one that runs through a regular file and one
    // that does not exist.
    for (const std::string& directory : { std::string(), temp / "regular/below", temp / "gone" }) {
        // Each round starts from a filled view, so zero rows afterwards means that the old ones
        // were removed and not merely that nothing was added.
        view.setDirectory(temp / "files");
        view.ListDirectory();
        ASSERT_EQ(view.ItemCount(), 2);
        view.setDirectory(directory);
        view.ListDirectory();
        EXPECT_EQ(view.ItemCount(), 0) << "'" << directory << "' showed another folder's entries";
    }
    view.setDirectory(temp / "files");
    // This folder can be read but nothing in it matches. The folder Sub disappears too, so the
    // mask applies to folders as well.
    view.setMask("*.none");
    view.ListDirectory();
    EXPECT_EQ(view.ItemCount(), 0);
    // The working folder belongs to the whole process, so it is moved out of the temporary folder
    // before that is deleted.
    QDir::setCurrent(QDir::tempPath());
}

TEST_F(FileListViewTest, ListItemIDListOnTheComputerTheDesktopAndAFolderThatFailsToBind)
{
    temp.makeFolder("desk/Work");
    temp.makeFile("desk/.secret");
    SetLocalTime(temp / "desk/notes.txt", 2022, 1, 2, 3, 4);
    TFileListViewRuviz view;
    view.setDirectory(temp / "files");

    // Allocated by the shell and freed below, after its last use.
    LPITEMIDLIST computer = nullptr;
    SHGetSpecialFolderLocation(CSIDL_DRIVES, computer);
    view.ListItemIDList(computer);
    EXPECT_EQ(view.Directory(), temp / "files") << "the computer has no path";
    EXPECT_EQ(
        Captions(view), (std::vector<std::string> { "ファイルシステム (/)", "usb (/media/usb)" }));
    // Drives come from the shell and not from a file search, so there is no size or time to show:
    // both texts are empty and the record's time is 0.
    for (int i = 0; i < view.ItemCount(); ++i) {
        EXPECT_EQ(view.Item(i)->SubItem(0), "");
        EXPECT_EQ(view.Item(i)->SubItem(2), "");
        EXPECT_EQ(Record(view.Item(i))->Time, 0);
        EXPECT_EQ(Record(view.Item(i))->Attr, faDirectory) << "a folder of the shell";
    }
    ShellFree(computer);

    // A null list means the desktop. Unlike the computer it has a path, so Directory changes this
    // time.
    view.ListItemIDList(nullptr);
    EXPECT_EQ(view.Directory(), temp.bare() + "/desk");
    std::vector<std::string> desktop = Captions(view);
    // The first two places, the computer and the home folder, keep the order the shell gives and
    // are checked as they stand. Only the entries from disk are sorted, since their order is not
    // fixed.
    std::sort(desktop.begin() + 2, desktop.end());
    EXPECT_EQ(desktop, (std::vector<std::string> { "コンピュータ", "ホーム", "Work", "notes.txt" }))
        << "the hidden entry is left out by the initial Attr";
    const TListItem* notes = Row(view, "notes.txt");
    EXPECT_EQ(notes->SubItem(0), "1KB");
    EXPECT_EQ(notes->SubItem(2), "2022/01/02 03:04");
    EXPECT_EQ(Row(view, "Work")->SubItem(0), "");
    EXPECT_NE(Row(view, "ホーム")->SubItem(2), "") << "the home folder is looked up by its path";
    EXPECT_EQ(Row(view, "コンピュータ")->SubItem(2), "");
    view.setSortType(stFileName);
    EXPECT_EQ(Captions(view),
        (std::vector<std::string> { "Work", "コンピュータ", "ホーム", "notes.txt" }))
        << "the computer sorts among the folders";
    // Returns to the shell's own order, which the next listings expect again.
    view.setSortType(stNone);

    // The attribute rule: without flvaArchive, files carrying the archive bit are skipped.
    view.setAttr({ flvaReadOnly, flvaDirectory });
    view.ListItemIDList(nullptr);
    EXPECT_EQ(Captions(view), (std::vector<std::string> { "コンピュータ", "ホーム", "Work" }));
    view.setDirectory(temp / "desk");
    view.ListDirectory();
    EXPECT_NE(Row(view, "notes.txt"), nullptr) << "the file search never excludes archive files";

    view.ListItemIDList(nullptr);
    const std::vector<std::string> before = Captions(view);
    // The list of a file, not of a folder, so it cannot be bound. Directory is changed in between
    // to tell "left as it was" from "set to the desktop's path"; the view is inactive, so the
    // change itself lists nothing.
    LPITEMIDLIST file = ChildList(nullptr, "notes.txt");
    ASSERT_NE(file, nullptr);
    view.setDirectory(temp / "files");
    view.ListItemIDList(file);
    EXPECT_EQ(Captions(view), before) << "a folder that fails to bind keeps the rows";
    EXPECT_EQ(view.Directory(), temp / "files");
    ShellFree(file);

    view.OnAddItem = [](QObject*, const std::string&, std::int32_t, bool& allow) { allow = true; };
    view.ListItemIDList(nullptr);
    EXPECT_NE(Row(view, ".secret"), nullptr) << "a handler sees the hidden entries";
}

namespace {

// Adds a row with a record, as a listing does.
void AddRecordRow(TFileListViewRuviz& view, const std::string& name, std::int64_t size,
    std::int64_t time, bool folder, const std::string& type = {})
{
    TListItem* item = view.AddItem();
    item->setCaption(name);
    // The record is filled before setData takes it over, because setting the data can sort the
    // view at once in the mode in force. Values assigned afterwards would come too late for that
    // sort.
    auto record = std::make_unique<TFileListViewRuvizFileData>();
    record->Name = name;
    record->Size = size;
    record->Time = time;
    record->Attr = folder ? faDirectory : faArchive;
    record->TypeName = type;
    item->setData(std::move(record));
}

// The rows contain ties on purpose: a.txt and c.png share size 100 and time 30, so the name has to
// decide. The folders alpha and Zeta differ in letter case, and in a bytewise order Zeta would
// come first.
void AddSortRows(TFileListViewRuviz& view)
{
    AddRecordRow(view, "b.png", 300, 20, false, "PNG");
    AddRecordRow(view, "Zeta", 0, 10, true);
    AddRecordRow(view, "a.txt", 100, 30, false, "TXT");
    AddRecordRow(view, "c.png", 100, 30, false, "PNG");
    AddRecordRow(view, "alpha", 0, 40, true);
}

} // namespace

TEST_F(FileListViewTest, SortsFoldersFirstByKeyThenNameAndInverts)
{
    struct Case {
        TFileListViewRuvizSortType sortType;
        std::vector<std::string> standard;
    };
    // Folders lead in each order. By time the newest file comes first, so a.txt and c.png at 30
    // stand before b.png at 20; by size the two files of 100 stand before the one of 300.
    const Case cases[] = {
        { stFileName, { "alpha", "Zeta", "a.txt", "b.png", "c.png" } },
        { stTypeName, { "alpha", "Zeta", "b.png", "c.png", "a.txt" } },
        { stSize, { "alpha", "Zeta", "a.txt", "c.png", "b.png" } },
        { stTime, { "alpha", "Zeta", "a.txt", "c.png", "b.png" } },
    };
    for (const Case& each : cases) {
        TFileListViewRuviz view;
        AddSortRows(view);
        view.setSortType(each.sortType);
        EXPECT_EQ(Captions(view), each.standard) << each.sortType;
        view.setSortDirection(sdInverted);
        // Inverting turns the whole list around, so the folders move to the end and ties are
        // reversed as well.
        std::vector<std::string> inverted(each.standard.rbegin(), each.standard.rend());
        EXPECT_EQ(Captions(view), inverted) << each.sortType;
        // A row added later lands in its place: in the inverted order the oldest file stands first,
        // else the last file.
        AddRecordRow(view, "0.zip", 1, 1, false);
        // The inverted list has four files at places 0 to 3 and two folders after them. The new
        // file has the lowest name, type and size, which puts it last among the files at place 3.
        // By time it is the oldest, which puts it at place 0.
        const std::vector<std::string> captions = Captions(view);
        EXPECT_EQ(each.sortType == stTime ? captions[0] : captions[3], "0.zip") << each.sortType;
    }

    TFileListViewRuviz view;
    AddRecordRow(view, "abc", 0, 0, false);
    AddRecordRow(view, "ABC", 0, 0, false);
    view.setSortType(stFileName);
    // Names that differ only in letter case compare as equal, and no further rule separates them.
    // Such rows rely on the sort to keep their order.
    EXPECT_EQ(view.CompareItems(view.Item(0), view.Item(1)), 0);
    view.AddItem()->setCaption("no record");
    EXPECT_EQ(view.Item(0)->Caption(), "no record") << "rows without a record come first";
    // Inverting does not move a row without a record to the end: that rule stands outside the
    // direction.
    view.setSortDirection(sdInverted);
    EXPECT_EQ(view.Item(0)->Caption(), "no record");
}

// The sort and CompareItems order alike, and rows that compare equal keep the order they were
// added in: names that share more than their first sixteen bytes or differ in letter case
// alone, type names that differ late, equal sizes and times, folders and a row without record.
TEST_F(FileListViewTest, TheSortAgreesWithCompareItemsAndKeepsEqualRowsInOrder)
{
    // The fixed seed gives the same rows in each run, so a failure can be repeated.
    std::mt19937 random(7);
    const std::vector<std::string> starts
        = { "Screenshot_2024-05-01_12-00-0", "screenshot_2024-05-01_12-00-0", "a", "B", "" };
    const std::vector<std::string> types
        = { "PNG 画像", "Windows BMP 画像", "Windows BMP 画像 (圧縮)", "windows bmp 画像", "" };
    for (const auto sortType : { stFileName, stTypeName, stSize, stTime }) {
        for (const auto direction : { sdStandard, sdInverted }) {
            TFileListViewRuviz view;
            view.setSortType(sortType);
            view.setSortDirection(direction);
            view.BeginUpdate();
            // Maps a caption to the moment it was added. Names drawn twice are skipped below, so
            // that a caption identifies one row.
            std::map<std::string, int> added;
            for (int i = 0; i < 300; ++i) {
                // Five starts with four endings make 20 possible names. Chance decides how many of
                // the 300 draws repeat one.
                std::string name = starts[random() % starts.size()] + std::to_string(random() % 4);
                if (added.count(name))
                    continue;
                added[name] = i;
                AddRecordRow(view, name, random() % 3, random() % 3, random() % 5 == 0,
                    types[random() % types.size()]);
            }
            // Added last, yet it belongs at the front in both directions. Its number, 300, is
            // above that of the rows from the loop.
            view.AddItem()->setCaption("no record");
            added["no record"] = 300;
            view.EndUpdate();
            // With at most 20 distinct names, a count above 20 requires each of them to have been
            // drawn and the row without a record to be there too.
            ASSERT_GT(view.ItemCount(), 20);
            // Comparing neighbours is enough: each pair must be in order by CompareItems, and a
            // pair that compares equal must still stand in the order of adding.
            for (int i = 1; i < view.ItemCount(); ++i) {
                TListItem* before = view.Item(i - 1);
                TListItem* after = view.Item(i);
                const int compared = view.CompareItems(before, after);
                EXPECT_LE(compared, 0) << before->Caption() << " / " << after->Caption();
                if (compared == 0) {
                    EXPECT_LT(
                        added[std::string(before->Caption())], added[std::string(after->Caption())])
                        << before->Caption() << " / " << after->Caption();
                }
            }
        }
    }
}

TEST_F(FileListViewTest, SizesAndTimesCompareAsValuesOn64Bits)
{
    TFileListViewRuviz view;
    AddRecordRow(view, "small", 1, 0, false);
    // This is 5368709120 bytes, more than 32 bits can hold. A comparison by a narrowed value or
    // difference could misplace it.
    AddRecordRow(view, "huge", std::int64_t(5) << 30, 0, false);
    AddRecordRow(view, "empty", 0, 0, false);
    view.setSortType(stSize);
    EXPECT_EQ(Captions(view), (std::vector<std::string> { "empty", "small", "huge" }));
    view.setSortDirection(sdInverted);
    EXPECT_EQ(Captions(view), (std::vector<std::string> { "huge", "small", "empty" }));

    // Packed DOS date-times of the years 2044 and later have their highest bit set.
    const auto packed = [](int year) {
        // The year fills the bits from 25 up: 2050 gives 70 << 25 = 2348810240, above the largest
        // signed 32-bit value. Going through an unsigned type before widening keeps it positive;
        // sign extension would make 2050 look older than 1990.
        return static_cast<std::int64_t>(static_cast<std::uint32_t>(year - 1980) << 25);
    };
    TFileListViewRuviz times;
    AddRecordRow(times, "1990", 0, packed(1990), false);
    AddRecordRow(times, "2106", 0, packed(2106), false);
    AddRecordRow(times, "2050", 0, packed(2050), false);
    times.setSortType(stTime);
    EXPECT_EQ(Captions(times), (std::vector<std::string> { "2106", "2050", "1990" }));
}

TEST_F(FileListViewTest, FilesOfFiveGibibytesAndTimesPast2106ShowAndSortRight)
{
    temp.makeFile("files/empty.bin");
    temp.makeFile("files/sparse.bin");
    // Extends the file without writing data, so that five gibibytes of length need hardly any disk
    // space on a file system with sparse files.
    ASSERT_EQ(::truncate((temp / "files/sparse.bin").c_str(), std::int64_t(5) << 30), 0);
    temp.makeFile("files/late.bin");
    temp.makeFile("files/early.bin");
    SetLocalTime(temp / "files/late.bin", 2106, 6, 1, 12, 0);
    SetLocalTime(temp / "files/early.bin", 2001, 6, 1, 12, 0);
    SetLocalTime(temp / "files/empty.bin", 2000, 6, 1, 12, 0);
    SetLocalTime(temp / "files/sparse.bin", 2000, 6, 1, 12, 0);
    ::rmdir((temp / "files/Sub").c_str());

    TFileListViewRuviz view;
    view.setDirectory(temp / "files");
    view.setSortType(stSize);
    view.ListDirectory();
    EXPECT_EQ(Row(view, "sparse.bin")->SubItem(0), "5242880KB");
    EXPECT_EQ(Record(Row(view, "sparse.bin"))->Size, std::int64_t(5) << 30);
    // Sizes ascend, so the five gibibytes come last. Cut down to 32 bits, the length would read as
    // one gibibyte and the text would be wrong.
    EXPECT_EQ(Captions(view).back(), "sparse.bin");
    view.setSortType(stTime);
    // The newest comes first. The folder Sub was removed above because folders sort before files
    // and it would have taken this place.
    EXPECT_EQ(Captions(view).front(), "late.bin");
    EXPECT_EQ(Row(view, "late.bin")->SubItem(2), "2106/06/01 12:00");
}

TEST_F(FileListViewTest, PassThroughSortTypesUseOnCompareOnlyWhenSet)
{
    TFileListViewRuviz view;
    AddRecordRow(view, "b", 0, 0, false);
    AddRecordRow(view, "C", 0, 0, false);
    AddRecordRow(view, "a", 0, 0, false);
    view.setSortDirection(sdInverted); // stNone, no handler: the host's order by caption
    EXPECT_EQ(Captions(view), (std::vector<std::string> { "a", "b", "C" }));
    view.setSortDirection(sdStandard);
    EXPECT_EQ(Captions(view), (std::vector<std::string> { "a", "b", "C" }));

    // The arguments are swapped, which gives a descending order that cannot be mistaken for the
    // host's own ascending one.
    auto byReverseCaption = [](QObject*, TListItem* first, TListItem* second, int, int& compare) {
        compare = CompareText(second->Caption(), first->Caption());
    };
    // The handler is assigned only after the sort type, and even AlphaSort does not pick it up.
    view.setSortType(stBoth);
    view.OnCompare = byReverseCaption;
    view.AlphaSort();
    EXPECT_EQ(Captions(view), (std::vector<std::string> { "a", "b", "C" }))
        << "OnCompare assigned after SortType changes nothing";
    // Setting stBoth again would be an equal value and do nothing, so the type has to leave stBoth
    // and come back for the handler to take effect.
    view.setSortType(stNone);
    view.setSortType(stBoth);
    EXPECT_EQ(Captions(view), (std::vector<std::string> { "C", "b", "a" }));
    view.setSortType(stData);
    AddRecordRow(view, "d", 0, 0, false); // setting the record re-sorts in the mode data
    EXPECT_EQ(Captions(view).front(), "d");
}

TEST_F(FileListViewTest, ColumnClicksChooseThenReverseTheSort)
{
    TFileListViewRuviz view;
    view.setViewStyle(vsReport);
    view.resize(600, 300);
    // The columns are added when the window is created, and the clicks below need a header that
    // has been laid out.
    view.show();
    ASSERT_EQ(view.ColumnCount(), 4);
    // Gets index 4, the first column after the four that have a sort type.
    view.AddColumn("extra", 40, taLeftJustify);
    AddSortRows(view);
    QHeaderView* header = view.ReportView()->header();
    auto click = [&](int section) {
        // Five pixels inside the left edge keep the click off the border between sections, where
        // Qt takes a press as the start of a resize.
        const QPoint at(header->sectionViewportPosition(section) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };

    view.setSortType(stFileName);
    view.setSortDirection(sdInverted);
    // The header shows the column and the direction in force.
    const auto indicator = [&] {
        return header->isSortIndicatorShown()
            ? std::make_pair(header->sortIndicatorSection(), header->sortIndicatorOrder())
            : std::make_pair(-1, Qt::AscendingOrder);
    };
    EXPECT_EQ(indicator(), std::make_pair(0, Qt::DescendingOrder));
    // A click on another column changes only the key and keeps the inverted direction. The second
    // click on the same column is what reverses it.
    click(1);
    EXPECT_EQ(view.SortType(), stSize);
    EXPECT_EQ(view.SortDirection(), sdInverted);
    EXPECT_EQ(indicator(), std::make_pair(1, Qt::DescendingOrder));
    click(1);
    EXPECT_EQ(view.SortDirection(), sdStandard);
    EXPECT_EQ(indicator(), std::make_pair(1, Qt::AscendingOrder));
    EXPECT_EQ(
        Captions(view), (std::vector<std::string> { "alpha", "Zeta", "a.txt", "c.png", "b.png" }));
    // Together with the clicks above, this fixes which column stands for which key: 0 name, 1
    // size, 2 type and 3 time.
    click(3);
    EXPECT_EQ(view.SortType(), stTime);
    click(2);
    EXPECT_EQ(view.SortType(), stTypeName);
    EXPECT_EQ(indicator(), std::make_pair(2, Qt::AscendingOrder));
    click(0);
    EXPECT_EQ(view.SortType(), stFileName);
    click(4);
    EXPECT_EQ(view.SortType(), stFileName) << "a fifth column does nothing";
    EXPECT_EQ(view.SortDirection(), sdStandard);

    int clicked = -1;
    view.OnColumnClick = [&](QObject*, TListColumn* column) { clicked = column->Index(); };
    // The column is not the one in force, so the built-in rule would have changed the sort type to
    // size.
    click(1);
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(view.SortType(), stFileName) << "the assigned handler replaces the built-in rule";
    view.setSortType(stBoth);
    EXPECT_EQ(indicator().first, -1) << "the user's comparison has no column";
}

TEST_F(FileListViewTest, EditingNeedsOnEditingAndDeletionFreesTheRecordFirst)
{
    TFileListViewRuviz view;
    view.setViewStyle(vsReport);
    view.show();
    AddSortRows(view);
    QTreeView* report = view.ReportView();
    report->setFocus();
    report->setCurrentIndex(view.Model()->index(0, 0));
    // The rows are not sorted, so b.png is row 0 and Zeta row 1. Editing is tried first on Zeta,
    // which the handler below refuses.
    report->setCurrentIndex(view.Model()->index(Row(view, "Zeta")->Index(), 0));
    // Checks visibility too, because a closed editor can remain a child of the view until Qt
    // deletes it later.
    auto editing = [&] {
        QLineEdit* editor = report->findChild<QLineEdit*>();
        return editor && editor->isVisible();
    };
    QTest::keyClick(report, Qt::Key_F2);
    EXPECT_FALSE(editing()) << "no OnEditing: in-place editing never starts";

    int asked = 0;
    view.OnEditing = [&](QObject*, TListItem* item, bool& allow) {
        ++asked;
        // The flag comes in as false here, the opposite of OnAddItem, so a handler has to allow
        // editing explicitly.
        EXPECT_FALSE(allow);
        allow = item->Caption() == "b.png";
    };
    QTest::keyClick(report, Qt::Key_F2);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(editing()) << view.Item(0)->Caption();
    report->setCurrentIndex(view.Model()->index(Row(view, "b.png")->Index(), 0));
    QTest::keyClick(report, Qt::Key_F2);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(editing());
    // Closes the open editor before rows are deleted beneath it.
    QTest::keyClick(report->findChild<QLineEdit*>(), Qt::Key_Escape);

    int deleted = 0;
    view.OnDeletion = [&](QObject* sender, TListItem* item) {
        EXPECT_EQ(sender, &view);
        EXPECT_EQ(item->Data(), nullptr) << "the record is gone before the handler runs";
        ++deleted;
    };
    view.DeleteItem(view.Item(1));
    EXPECT_EQ(deleted, 1);
    view.ClearItems();
    // One event from DeleteItem and one for each of the four rows that ClearItems removed.
    EXPECT_EQ(deleted, 5);
}

TEST_F(FileListViewTest, ALinkedTreeListsEverySelectedFolderInTheView)
{
    temp.makeFolder("desk/Work");
    temp.makeFile("files/a.txt");
    TFileListViewRuviz view;
    view.setDirectory(temp / "files");
    view.ListDirectory();
    // Declared after the view, so the tree is destroyed first and does not outlive the view it is
    // linked to.
    TFolderTreeViewRuviz tree;
    int changes = 0;
    QObject::connect(&tree, &TFolderTreeViewRuviz::OnChange, [&] { ++changes; });

    tree.setFileListViewRuviz(&view); // nothing selected: no view is told
    EXPECT_EQ(changes, 1) << "linking raises OnChange at once";
    EXPECT_EQ(tree.Directory(), "");
    EXPECT_EQ(view.ItemCount(), 2) << "a.txt and Sub stay";
    EXPECT_NE(Row(view, "a.txt"), nullptr);
    EXPECT_EQ(tree.FileListViewRuviz(), &view);

    tree.show();
    // Selecting the root is the first selection, and the linked view has to follow: both the rows
    // and the path change.
    tree.setDirectory(""); // the root, the desktop
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(tree.Directory(), temp.bare() + "/desk");
    EXPECT_EQ(view.Directory(), temp.bare() + "/desk");
    ASSERT_GE(view.ItemCount(), 3);
    EXPECT_EQ(view.Item(0)->Caption(), "コンピュータ");
    EXPECT_NE(Row(view, "notes.txt"), nullptr);

    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Down); // to the computer, a folder without a path
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(tree.Directory(), "");
    EXPECT_EQ(view.Directory(), temp.bare() + "/desk") << "a folder without a path keeps it";
    EXPECT_EQ(
        Captions(view), (std::vector<std::string> { "ファイルシステム (/)", "usb (/media/usb)" }));

    // Unlinking raises OnChange as well. The view keeps the two drives when the tree then moves
    // back to the desktop.
    tree.setFileListViewRuviz(nullptr);
    EXPECT_EQ(changes, 4);
    tree.setDirectory("");
    EXPECT_EQ(Captions(view).size(), 2u) << "an unlinked view is not told";
}

TEST_F(FileListViewTest, ATreeNeverShowsAnotherFoldersRowsUnderItsFolder)
{
    // Under the desktop folder, where the tree's paths lead.
    for (const char* folder : { "desk/files", "desk/files/Gone", "desk/files/Turned" })
        temp.makeFolder(folder);
    temp.makeFile("desk/files/a.txt");
    TFileListViewRuviz view;
    TFolderTreeViewRuviz tree;
    tree.setFileListViewRuviz(&view);
    // Selected while the folders still exist, so that the tree builds nodes for them. They are
    // removed from disk only after the nodes have been found.
    tree.setDirectory(temp / "desk/files/Gone");
    QTreeWidgetItem* gone = tree.currentItem();
    ASSERT_NE(gone, nullptr);
    QTreeWidgetItem* files = gone->parent();
    QTreeWidgetItem* turned = nullptr;
    for (int i = 0; i < files->childCount(); ++i)
        if (TFolderTreeViewRuviz::NodeText(files->child(i)) == "Turned")
            turned = files->child(i);
    ASSERT_NE(turned, nullptr);
    ::rmdir((temp / "desk/files/Gone").c_str());
    ::rmdir((temp / "desk/files/Turned").c_str());
    temp.makeFile("desk/files/Turned"); // a folder that became a file: it cannot be read

    // Each round first shows the readable folder, so that there are rows which could wrongly
    // remain when the unreadable node is selected.
    for (QTreeWidgetItem* node : { gone, turned }) {
        tree.setCurrentItem(files);
        ASSERT_NE(Row(view, "a.txt"), nullptr);
        tree.setCurrentItem(node);
        EXPECT_EQ(view.ItemCount(), 0) << TFolderTreeViewRuviz::NodeText(node);
        EXPECT_EQ(view.Directory(), tree.Directory());
    }

    // The computer has no path: the folder shown before is no longer re-listed into the view.
    tree.setCurrentItem(files);
    // The first child of the root, the computer. Its two drives are what the view must still show
    // at the end.
    tree.setCurrentItem(tree.topLevelItem(0)->child(0));
    const std::vector<std::string> drives = Captions(view);
    ASSERT_EQ(drives.size(), 2u);
    // A view that still follows the folder sees the change, at a later place of the monitor's
    // list: once it shows the new file, a re-listing of the first view would have come.
    TFileListViewRuviz follower;
    follower.setDirectory(temp / "desk/files");
    temp.makeFile("desk/files/b.txt");
    // Runs the event loop until the follower has b.txt, since the notice of a change arrives
    // through it. Checking the first view without this wait would prove nothing.
    QTRY_VERIFY(Row(follower, "b.txt") != nullptr);
    EXPECT_EQ(Captions(view), drives);
    tree.setFileListViewRuviz(nullptr);
}

TEST_F(FileListViewTest, ADestroyedViewLeavesTheChangeMonitor)
{
    // The monitor list is shared by the program, so the test compares with the count found at the
    // start and does not assume zero.
    const int before = MonitorList.Count();
    {
        TFileListViewRuviz view;
        view.setDirectory(temp / "files");
        // Setting a directory is enough to enter the list; the view is neither active nor shown.
        EXPECT_EQ(MonitorList.Count(), before + 1);
    }
    EXPECT_EQ(MonitorList.Count(), before) << "a widget leaves the list when it is destroyed";
    TFileListViewRuviz next;
    next.setDirectory(temp / "files"); // watches the list afresh: no dead view in it
    // A view that starts watching is added at the end, so the last entry must be the new one.
    EXPECT_EQ(MonitorList.View(MonitorList.Count() - 1), &next);
}

TEST_F(FileListViewTest, ListItemIDListSurvivesAnAllocatorThatGivesNothing)
{
    TFileListViewRuviz view;
    view.ListItemIDList(nullptr);
    // Rows must exist first, so that the failing calls work on a filled view.
    ASSERT_GT(view.ItemCount(), 0);
    ShellMalloc* allocator = nullptr;
    SHGetMalloc(allocator);
    allocator->setFailAllocationsForTests(true);
    view.ListItemIDList(nullptr); // no desktop list, no children: nothing may leak or crash
    LPITEMIDLIST computer = nullptr;
    SHGetSpecialFolderLocation(CSIDL_DRIVES, computer);
    view.ListItemIDList(computer);
    // The allocator is shared, so it has to work again before the last listing and before the next
    // test. The rows that listing brings show that the view recovers from the failed calls.
    allocator->setFailAllocationsForTests(false);
    ShellFree(computer);
    view.ListItemIDList(nullptr);
    EXPECT_GT(view.ItemCount(), 0);
}
