// The batch mode as a script meets it: the program started as a child process without any
// display, its output read line by line.

#include "BatchProgram.h"
#include "TempFolder.h"

#include "core/FileRename.h"
#include "core/RunJournal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <set>

namespace {

using Names = std::vector<std::string>;

// One setting for a test: a folder with files to rename, and apart from it a state folder for the
// program, so that journals never show up among the entries.
struct Folder {
    TempFolder temp;
    TempFolder state;

    explicit Folder(const Names& files, const Names& subfolders = {})
    {
        temp.makeFolder("in");
        // The content names the first name of the file, so a test can follow a file through
        // renames, swaps and undo.
        for (const std::string& name : files)
            temp.makeFile("in/" + name, "content of " + name);
        for (const std::string& name : subfolders)
            temp.makeFolder("in/" + name);
    }

    std::string path() const { return temp / "in"; }
    // Subfolders are listed together with files, so the expected sets name them too.
    std::set<std::string> entries() const { return EntriesOf(path()); }

    // The arguments are taken by value, because each one equal to the word FOLDER is replaced by
    // the real path, which a table of cases cannot know in advance. This happens at any position,
    // even where the program expects the value of an option.
    ProgramRun run(Names arguments) const
    {
        for (std::string& argument : arguments)
            if (argument == "FOLDER")
                argument = path();
        // Every run of one Folder gets the same state folder, which lets a later undo or recover
        // find the journal of an earlier rename.
        return RunProgram(ZEZ_PROGRAM, arguments, state.bare(), temp.bare());
    }
};

// Runs each case without --apply and compares the whole output, the exit status and the folder,
// which must be the same before and after.
TEST(BatchCommand, DryRunsPrintThePlanLineByLine)
{
    struct Case {
        const char* what;
        Names files;
        // Folders that hold a name a file may want. A rename cannot take such a name either.
        Names subfolders;
        Names arguments;
        // The columns are the old name, the new name, the state and, for some, a reason. Each is
        // padded to its widest entry plus two spaces: beside Cap0001.Bmp with 11 characters,
        // low.bmp with 7 is followed by six spaces.
        Names lines;
        // 0 when every file can be renamed or stays as it is, and 1 as soon as one has a problem,
        // even if others could be renamed.
        int status;
    };
    // Out of order on purpose: the expected lines follow the names and not the order in which the
    // files were made.
    const Names captures = { "CAP00013.BMP", "CAP00012.BMP", "CAP00014.BMP" };
    // Some cases turn on who holds a name. Keeping three characters at the front gives all
    // captures the name CAPscene.BMP, so the first gets it and two are duplicates. With the
    // filter, pic01.jpg does not stand in the way of pic01.png, as the extension differs. In the
    // chain, 1.bmp wants 2.bmp, which only moves on to 3.bmp afterwards. Bytes that cannot be
    // shown are escaped, so a tab is written \x09 and a backslash is doubled.
    const Case cases[] = {
        { "keep the back beside a text", captures, {},
            { "rename", "--keep", "back", "--chars", "5", "--text", "scene", "FOLDER" },
            { "CAP00012.BMP  scene00012.BMP  変更", "CAP00013.BMP  scene00013.BMP  変更",
                "CAP00014.BMP  scene00014.BMP  変更",
                "3 files: 3 to rename, 0 unchanged, 0 problems; nothing renamed (add --apply "
                "to rename)" },
            0 },
        { "keep the front: one name for all", captures, {},
            { "rename", "--keep", "front", "--chars", "3", "--text", "scene", "FOLDER" },
            { "CAP00012.BMP  CAPscene.BMP  変更",
                "CAP00013.BMP  CAPscene.BMP  重複  'CAP00012.BMP' gets this name first",
                "CAP00014.BMP  CAPscene.BMP  重複  'CAP00012.BMP' gets this name first",
                "3 files: 1 to rename, 0 unchanged, 2 problems; nothing renamed (add --apply to "
                "rename)" },
            1 },
        { "numbers from a start, descending", captures, {},
            { "rename", "--serial", "shot", "--digits", "3", "--start", "1", "--descending",
                "FOLDER" },
            { "CAP00014.BMP  shot001.BMP  変更", "CAP00013.BMP  shot002.BMP  変更",
                "CAP00012.BMP  shot003.BMP  変更",
                "3 files: 3 to rename, 0 unchanged, 0 problems; nothing renamed (add --apply to "
                "rename)" },
            0 },
        { "a numbered extension, the number first", { "x.bmp", "y.bmp" }, {},
            { "rename", "--serial", "pic", "--number-first", "--ext-number", "3", "1", "FOLDER" },
            { "x.bmp  00pic.001  変更", "y.bmp  01pic.002  変更",
                "2 files: 2 to rename, 0 unchanged, 0 problems; nothing renamed (add --apply to "
                "rename)" },
            0 },
        { "lower case, and a name that stays", { "Cap0001.Bmp", "low.bmp" }, {},
            { "rename", "--case", "lower", "FOLDER" },
            { "Cap0001.Bmp  cap0001.bmp  変更", "low.bmp      low.bmp      変更なし",
                "2 files: 1 to rename, 1 unchanged, 0 problems; nothing renamed (add --apply to "
                "rename)" },
            0 },
        { "a name held by a subfolder and one by a file left out by the filter",
            { "a.png", "b.png", "pic01.jpg" }, { "pic00.png" },
            { "rename", "--serial", "pic", "--filter", "*.png", "FOLDER" },
            { "a.png  pic00.png  使用中  the folder 'pic00.png' has this name",
                "b.png  pic01.png  変更",
                "2 files: 1 to rename, 0 unchanged, 1 problem; nothing renamed (add --apply to "
                "rename)" },
            1 },
        { "names given after --, the others hold theirs", { "a.bmp", "b.bmp", "c.bmp" }, {},
            { "rename", "--serial", "b", "--no-number", "FOLDER", "--", "c.bmp", "a.bmp" },
            { "a.bmp  b.bmp  使用中  'b.bmp' has this name",
                "c.bmp  b.bmp  使用中  'b.bmp' has "
                "this name",
                "2 files: 0 to rename, 0 unchanged, 2 problems; nothing renamed (add --apply to "
                "rename)" },
            1 },
        { "a chain waits for its order", { "1.bmp", "2.bmp" }, {},
            { "rename", "--serial", "", "--digits", "1", "--start", "2", "FOLDER" },
            { "1.bmp  2.bmp  順序待ち  '2.bmp' has this name until its turn", "2.bmp  3.bmp  変更",
                "2 files: 1 to rename, 0 unchanged, 1 problem; nothing renamed (add --apply to "
                "rename)" },
            1 },
        { "natural order", { "img10.png", "img2.png", "img1.png" }, {},
            { "rename", "--serial", "s", "--digits", "1", "--order", "natural", "FOLDER" },
            { "img1.png   s0.png  変更", "img2.png   s1.png  変更", "img10.png  s2.png  変更",
                "3 files: 3 to rename, 0 unchanged, 0 problems; nothing renamed (add --apply to "
                "rename)" },
            0 },
        { "names that are not UTF-8, a backslash and a control character",
            { "\xff.bmp", "a\\b.bmp", "t\tab.bmp" }, {},
            { "rename", "--keep", "front", "--text", "\xfe", "FOLDER" },
            { "a\\\\b.bmp     a\\\\b\\xfe.bmp     変更", "t\\x09ab.bmp  t\\x09ab\\xfe.bmp  変更",
                "\\xff.bmp     \\xff\\xfe.bmp     変更",
                "3 files: 3 to rename, 0 unchanged, 0 problems; nothing renamed (add --apply to "
                "rename)" },
            0 },
        { "an empty folder", {}, {}, { "rename", "--case", "upper", "FOLDER" },
            { "0 files: 0 to rename, 0 unchanged, 0 problems; nothing renamed (add --apply to "
              "rename)" },
            0 },
    };
    for (const Case& c : cases) {
        // A new folder for each case, so no case sees the files of another.
        const Folder folder(c.files, c.subfolders);
        const std::set<std::string> before = folder.entries();
        const ProgramRun run = folder.run(c.arguments);
        EXPECT_EQ(run.outLines(), c.lines) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.error;
        EXPECT_EQ(folder.entries(), before) << c.what;
    }
}

TEST(BatchCommand, JsonGivesOneObjectALine)
{
    const Folder folder({ "a.bmp", "b.bmp", "\xff.bmp" });
    // Without a number all three files are to be called pic.bmp. The first gets the name and the
    // other two are duplicates, which gives the status 1 and the counts further down.
    const ProgramRun run = folder.run(
        { "rename", "--serial", "pic", "--no-number", "--json", "--order", "name", "FOLDER" });
    EXPECT_EQ(run.status, 1);
    const Names lines = run.outLines();
    // Three files and one summary. This has to stop the test when it fails, because the objects 0
    // to 3 are read by index below.
    ASSERT_EQ(lines.size(), 4U);
    std::vector<QJsonObject> objects;
    for (const std::string& line : lines) {
        QJsonParseError error {};
        const QJsonDocument document
            = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        // Each line is parsed by itself, so an object spread over several lines would fail here.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        objects.push_back(document.object());
    }
    EXPECT_EQ(objects[0]["old"].toString(), QStringLiteral("a.bmp"));
    EXPECT_EQ(objects[0]["new"].toString(), QStringLiteral("pic.bmp"));
    EXPECT_EQ(objects[0]["state"].toString(), QStringLiteral("変更"));
    EXPECT_FALSE(objects[0]["problem"].toBool());
    EXPECT_EQ(objects[1]["state"].toString(), QStringLiteral("重複"));
    // The state comes twice: as the text shown to people, and as a plain identifier that a script
    // can compare.
    EXPECT_EQ(objects[1]["state_id"].toString(), QStringLiteral("duplicate"));
    // The holder is the old name of the file that gets the wanted name first.
    EXPECT_EQ(objects[1]["holder"].toString(), QStringLiteral("a.bmp"));
    EXPECT_TRUE(objects[1]["problem"].toBool());
    // A name that is not UTF-8 comes with its bytes.
    EXPECT_EQ(objects[2]["old"].toString(), QStringLiteral("\\xff.bmp"));
    // The escaped name above is for reading; these are the real bytes in hex, ff for the odd one
    // and 2e626d70 for .bmp.
    EXPECT_EQ(objects[2]["old_bytes"].toString(), QStringLiteral("ff2e626d70"));
    EXPECT_EQ(objects[3]["type"].toString(), QStringLiteral("summary"));
    EXPECT_EQ(objects[3]["files"].toInt(), 3);
    EXPECT_EQ(objects[3]["changes"].toInt(), 1);
    EXPECT_EQ(objects[3]["problems"].toInt(), 2);
    EXPECT_FALSE(objects[3]["applied"].toBool());
}

TEST(BatchCommand, ApplyRenamesLeavesProblemsAndUndoTakesItBack)
{
    // A subfolder already has the name that the second file is to get, and keep.txt is not among
    // the names given, so neither may change.
    const Folder folder({ "CAP00012.BMP", "CAP00013.BMP", "keep.txt" }, { "shot01.BMP" });
    const ProgramRun applied = folder.run({ "rename", "--serial", "shot", "--start", "0", "--apply",
        "FOLDER", "--", "CAP00012.BMP", "CAP00013.BMP" });
    // The status is 1 though one file was renamed, because the other had to be left.
    EXPECT_EQ(applied.status, 1) << applied.error;
    EXPECT_EQ(applied.outLines(),
        (Names { "CAP00012.BMP  shot00.BMP  変更",
            "CAP00013.BMP  shot01.BMP  使用中  left as it is: the folder 'shot01.BMP' has this "
            "name",
            "2 files: 1 renamed, 0 unchanged, 1 left as they were, 0 failed" }));
    // One problem does not hold back the rest: the first file has its new name and the second is
    // untouched.
    EXPECT_EQ(folder.entries(),
        (std::set<std::string> { "shot00.BMP", "CAP00013.BMP", "keep.txt", "shot01.BMP" }));
    EXPECT_EQ(folder.temp.read("in/shot00.BMP"), "content of CAP00012.BMP");

    // Undo of that folder, then nothing more to undo there.
    const ProgramRun undone = folder.run({ "undo", "FOLDER" });
    EXPECT_EQ(undone.status, 0) << undone.error;
    // Only the rename that was really made is counted; the file left as it was has nothing to take
    // back.
    EXPECT_EQ(undone.outLines(), (Names { "undid 1 rename in " + folder.path() }));
    EXPECT_EQ(folder.temp.read("in/CAP00012.BMP"), "content of CAP00012.BMP");
    EXPECT_EQ(folder.entries(),
        (std::set<std::string> { "CAP00012.BMP", "CAP00013.BMP", "keep.txt", "shot01.BMP" }));
    const ProgramRun again = folder.run({ "undo", "FOLDER" });
    // The undo does not count as a run to be undone in turn, so a second undo finds nothing and
    // does not bring the new names back.
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.error, "zezizuvoz undo: no run to undo in " + folder.path() + "\n");
}

// The date rule writes each file's capture time; files of one time are numbered.
TEST(BatchCommand, TheDateRuleNamesFilesByTheirCaptureTimes)
{
    // The time of the third file stands in its name, while the other two have none there and go by
    // their modification time.
    const Folder folder({ "a.png", "b.png", "Screenshot 2022-07-08 09-10-11.png" });
    for (const char* name : { "a.png", "b.png" })
        SetModificationTime(
            folder.temp / (std::string("in/") + name), LocalSeconds(2024, 3, 5, 10, 20, 30));
    const ProgramRun run = folder.run({ "rename", "--date", "%Y%m%d_%H%M%S", "--before", "shot_",
        "--ties", "2", "--order", "capture", "FOLDER" });
    EXPECT_EQ(run.status, 0) << run.error;
    // Sorted by capture time, the file of 2022 comes first. It is alone at its time and gets no
    // number; the two that share 10:20:30 are told apart by 01 and 02, two digits wide as --ties
    // asks.
    EXPECT_EQ(run.outLines(),
        (Names { "Screenshot 2022-07-08 09-10-11.png  shot_20220708_091011.png     変更",
            "a.png                               shot_20240305_102030_01.png  変更",
            "b.png                               shot_20240305_102030_02.png  変更",
            "3 files: 3 to rename, 0 unchanged, 0 problems; nothing renamed (add --apply to "
            "rename)" }));
}

// A swap renames nothing in list order; with chains resolved it goes through a temporary name,
// and undo takes it back.
TEST(BatchCommand, ResolvedChainsSwapNamesAndUndoTakesThemBack)
{
    const Folder folder({ "0.bmp", "1.bmp", "2.bmp" });
    // Counting from 1 in descending order gives 2 to 1, 1 to 2 and 0 to 3, so the first two files
    // want each other's names.
    const Names swap
        = { "rename", "--serial", "", "--digits", "1", "--start", "1", "--descending", "FOLDER" };
    const ProgramRun inOrder = folder.run(swap);
    EXPECT_EQ(inOrder.status, 1);
    // In list order 2.bmp would wait for 1.bmp to move, but 1.bmp cannot move while 2.bmp has its
    // name, so neither goes. Only 0.bmp finds its new name free. The states are padded by their
    // width on the screen, which is why the shorter one is followed by four spaces.
    EXPECT_EQ(inOrder.outLines(),
        (Names { "2.bmp  1.bmp  順序待ち  '1.bmp' has this name until its turn",
            "1.bmp  2.bmp  使用中    '2.bmp' has this name", "0.bmp  3.bmp  変更",
            "3 files: 1 to rename, 0 unchanged, 2 problems; nothing renamed (add --apply to "
            "rename)" }));
    Names resolved = swap;
    // Put in before the last argument, so that the folder stays at the end.
    resolved.insert(resolved.end() - 1, { "--resolve-chains", "--apply" });
    const ProgramRun applied = folder.run(resolved);
    EXPECT_EQ(applied.status, 0) << applied.error;
    EXPECT_EQ(applied.outLines(),
        (Names { "2.bmp  1.bmp  変更  through a temporary name", "1.bmp  2.bmp  変更",
            "0.bmp  3.bmp  変更",
            "3 files: 3 renamed, 0 unchanged, 0 left as they were, 0 failed" }));
    EXPECT_EQ(folder.entries(), (std::set<std::string> { "1.bmp", "2.bmp", "3.bmp" }));
    // The names in the folder would look the same without a swap of these two; the contents prove
    // that they changed places.
    EXPECT_EQ(folder.temp.read("in/1.bmp"), "content of 2.bmp");
    EXPECT_EQ(folder.temp.read("in/2.bmp"), "content of 1.bmp");
    EXPECT_EQ(folder.run({ "undo" }).status, 0);
    for (const std::string name : { "0.bmp", "1.bmp", "2.bmp" })
        EXPECT_EQ(folder.temp.read("in/" + name), "content of " + name);
    // Exactly the three files: no temporary name has been left behind by the swap or its undo.
    EXPECT_EQ(folder.entries().size(), 3U);
}

TEST(BatchCommand, UndoKeepsToItsFolderAndSaysWhatItCouldNotUndo)
{
    const Folder folder({ "a.bmp", "b.bmp" });
    folder.temp.makeFolder("other");
    folder.temp.makeFile("other/x.bmp");
    // Has to succeed for the rest to mean anything: a.bmp becomes n00.bmp and b.bmp becomes
    // n01.bmp.
    ASSERT_EQ(folder.run({ "rename", "--serial", "n", "--apply", "FOLDER" }).status, 0);
    // Called directly because the run is in another folder, but with the same state folder, so
    // both journals lie together. This run is the newer one, and the undo of FOLDER below has to
    // pass it over.
    ASSERT_EQ(
        RunProgram(ZEZ_PROGRAM, { "rename", "--serial", "m", "--apply", folder.temp / "other" },
            folder.state.bare())
            .status,
        0);
    // Something else took one old name meanwhile: that file stays, the other goes back.
    folder.temp.makeFile("in/a.bmp", "new file");
    const ProgramRun undone = folder.run({ "undo", "FOLDER" });
    EXPECT_EQ(undone.status, 1);
    // The rename of b.bmp is taken back and the one of a.bmp is refused, which makes one of each
    // and the status 1.
    EXPECT_EQ(undone.outLines(),
        (Names { "n00.bmp -> a.bmp: the old name is taken",
            "undid 1 rename in " + folder.path()
                + "; 1 could not be undone (undo again once their cause is gone)" }));
    EXPECT_EQ(folder.temp.read("in/a.bmp"), "new file");
    EXPECT_TRUE(folder.temp.exists("in/b.bmp"));
    // The other folder's run is still there, undone by an undo without a folder.
    EXPECT_TRUE(folder.temp.exists("other/m00.bmp"));
    ::unlink((folder.temp / "in/a.bmp").c_str());
    // With the newcomer gone, the same run is offered again and only its remaining rename is taken
    // back.
    EXPECT_EQ(folder.run({ "undo", "FOLDER" }).status, 0);
    EXPECT_TRUE(folder.temp.exists("in/a.bmp"));
    // Without a folder the undo looks at every folder. The run in the first one is used up, so
    // this reaches the other.
    EXPECT_EQ(folder.run({ "undo" }).status, 0);
    EXPECT_TRUE(folder.temp.exists("other/x.bmp"));
}

TEST(BatchCommand, RecoverSettlesARunCutShortAndUndoesItOnlyWithYes)
{
    // Each pass builds its own folder and state, so the answer of one pass does not touch the
    // other.
    for (const bool yes : { false, true }) {
        const Folder folder({ "a.bmp", "b.bmp" });
        {
            // A run killed after its first rename: its journal has no closing record.
            ::setenv("XDG_STATE_HOME", folder.state.bare().c_str(), 1);
            // The journal is written by the test process itself, which is why the variable above
            // has to name the same state folder that the program gets.
            auto journal = platform::RunJournal::Start(folder.path());
            ASSERT_TRUE(journal.ok());
            const WorkingFolderGuard back;
            // The names below are bare and are looked up in the working folder.
            ASSERT_FALSE(platform::ChDir(folder.path()));
            // The record goes in before the rename and carries the identity of the file, which has
            // to be read while the file is still called a.bmp.
            ASSERT_FALSE((*journal)->Pending("a.bmp", "z.bmp", *platform::IdentityOf("a.bmp")));
            ASSERT_FALSE(platform::RenameFile("a.bmp", "z.bmp"));
        }
        Names arguments = { "recover" };
        if (yes)
            arguments.push_back("--yes");
        const ProgramRun recovered = folder.run(arguments);
        // Leaving the rename in place is also a proper way to settle the run, so both ways end
        // with 0.
        EXPECT_EQ(recovered.status, 0) << recovered.error;
        if (yes)
            EXPECT_EQ(recovered.outLines(),
                (Names { "a run in " + folder.path() + " was cut short; undoing 1 rename",
                    "undid 1 rename in " + folder.path() }));
        else
            EXPECT_EQ(recovered.outLines(),
                (Names { "a run in " + folder.path()
                    + " was cut short; 1 rename is in place and left as they are ('zezizuvoz "
                      "undo' undoes them)" }));
        // Without --yes the file keeps the name z.bmp.
        EXPECT_EQ(folder.temp.exists("in/a.bmp"), yes);
        // The first call has settled the run either way, so it is not reported a second time.
        EXPECT_EQ(folder.run({ "recover" }).outLines(), (Names { "no run was cut short" }));
        // Left in place, the run is still on offer for undo.
        EXPECT_EQ(folder.run({ "undo" }).status, yes ? 1 : 0);
        // Both ways end with the old name: with --yes recover gave it back, and otherwise the undo
        // just did.
        EXPECT_TRUE(folder.temp.exists("in/a.bmp"));
    }
}

// Every mistake is one line on standard error, and nothing is renamed.
TEST(BatchCommand, BadInputIsOneLineAndRenamesNothing)
{
    const Folder folder({ "a.bmp" });
    folder.temp.makeFile("file.txt");
    // Arguments with the exact line they must produce. The line break is added in the check, so
    // the program has to print this one line and nothing more.
    struct Case {
        Names arguments;
        int status;
        std::string error;
    };
    // Built at run time, because the place of the temporary folder is not known before and the
    // messages repeat the full path.
    const std::string missing = folder.temp / "missing";
    // The rename cases carry --apply, so a mistake that slipped through would show up as a changed
    // folder. All of them end with 2, which keeps wrong usage apart from the 1 of a run with
    // problems. In the case of --ext-number only one of its two numbers is given, so the folder's
    // path is taken for the second and is quoted in the message. The hint at the help is left off
    // where a name given after -- does not fit the folder.
    const Case cases[] = {
        { { "rename", "--apply", "--bogus", "FOLDER" }, 2,
            "zezizuvoz rename: unknown option --bogus (see zezizuvoz rename --help)" },
        { { "rename", "--apply", "FOLDER", "--serial" }, 2,
            "zezizuvoz rename: missing value after --serial (see zezizuvoz rename --help)" },
        { { "rename", "--apply", "FOLDER" }, 2,
            "zezizuvoz rename: choose a rule: --keep, --serial, --case or --date (see zezizuvoz "
            "rename --help)" },
        { { "rename", "--apply", "--keep", "back", "FOLDER" }, 2,
            "zezizuvoz rename: --keep needs --text TEXT, the new text beside the kept piece "
            "(--text '' for none) (see zezizuvoz rename --help)" },
        { { "rename", "--apply", "--keep", "middle", "--text", "x", "FOLDER" }, 2,
            "zezizuvoz rename: --keep takes one of front, back, not 'middle' (see zezizuvoz "
            "rename --help)" },
        { { "rename", "--apply", "--serial", "x", "--case", "upper", "FOLDER" }, 2,
            "zezizuvoz rename: one rule at a time: --serial or --case (see zezizuvoz rename "
            "--help)" },
        { { "rename", "--apply", "--serial", "x", "--digits", "9", "FOLDER" }, 2,
            "zezizuvoz rename: --digits is a whole number from 1 to 8, not '9' (see zezizuvoz "
            "rename --help)" },
        { { "rename", "--apply", "--serial", "x", "--ext-number", "3", "FOLDER" }, 2,
            "zezizuvoz rename: --ext-number START is a whole number from 0 to 99999999, not '"
                + folder.path() + "' (see zezizuvoz rename --help)" },
        { { "rename", "--apply", "--serial", "x", "--chars", "3", "FOLDER" }, 2,
            "zezizuvoz rename: --chars belongs to --keep, not to --serial (see zezizuvoz rename "
            "--help)" },
        { { "rename", "--apply", "--date", "%Y%Q", "FOLDER" }, 2,
            "zezizuvoz rename: --date: %Q is no field of a date (see zezizuvoz rename --help)" },
        { { "rename", "--apply", "--case", "upper", "--ext", "jpg", "FOLDER" }, 2,
            "zezizuvoz rename: --ext does not apply to --case (see zezizuvoz rename --help)" },
        { { "rename", "--apply", "--serial", "x" }, 2,
            "zezizuvoz rename: missing FOLDER (see zezizuvoz rename --help)" },
        { { "rename", "--apply", "--serial", "x", missing }, 2,
            "zezizuvoz rename: " + missing + ": no such folder (see zezizuvoz rename --help)" },
        { { "rename", "--apply", "--serial", "x", folder.temp / "file.txt" }, 2,
            "zezizuvoz rename: " + (folder.temp / "file.txt")
                + ": not a folder (see zezizuvoz rename --help)" },
        { { "rename", "--apply", "--serial", "x", "FOLDER", "--", "\xff.bmp" }, 2,
            "zezizuvoz rename: \\xff.bmp: no such file in " + folder.path() },
        { { "rename", "--apply", "--serial", "x", "--filter", "*.png", "FOLDER", "--", "a.bmp" }, 2,
            "zezizuvoz rename: a.bmp: left out by --filter" },
        { { "undo", "--yes" }, 2,
            "zezizuvoz undo: unknown option --yes (see zezizuvoz undo --help)" },
        { { "undo", missing }, 2,
            "zezizuvoz undo: " + missing + ": no such folder (see zezizuvoz undo --help)" },
        { { "recover", "FOLDER" }, 2,
            "zezizuvoz recover: recover takes no FOLDER, not " + folder.path()
                + " (see zezizuvoz recover --help)" },
    };
    for (const Case& c : cases) {
        const ProgramRun run = folder.run(c.arguments);
        // The arguments as given, with the word FOLDER still in them, to tell which case failed.
        const std::string shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(run.status, c.status) << shown;
        EXPECT_EQ(run.error, c.error + "\n") << shown;
        // Errors belong on standard error alone, so a script that reads the output does not take
        // one for a line of the plan.
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(folder.entries(), (std::set<std::string> { "a.bmp" })) << shown;
    }
}

// A folder and names that are not UTF-8 are used as the bytes they are.
TEST(BatchCommand, NamesThatAreNotUtf8AreKeptAsBytes)
{
    const Folder folder({});
    folder.temp.makeFolder("in/\xfe");
    folder.temp.makeFile("in/\xfe/\xff.bmp", "x");
    folder.temp.makeFile("in/\xfe/b.bmp", "y");
    // The folder is given relative to the working folder, which here is the one above in. The
    // invalid bytes thus occur in the folder, in the file name and in the new text.
    const ProgramRun run = RunProgram(ZEZ_PROGRAM,
        { "rename", "--serial", "\x81", "--apply", "in/\xfe", "--", "\xff.bmp" },
        folder.state.bare(), folder.temp.bare());
    EXPECT_EQ(run.status, 0) << run.error;
    // The new name is written as two literals, because a hex escape takes in every hex digit after
    // it and would swallow the 00. The file b.bmp was not named and stays.
    EXPECT_EQ(EntriesOf(folder.temp / "in/\xfe"),
        (std::set<std::string> { "\x81"
                                 "00.bmp",
            "b.bmp" }));
    EXPECT_EQ(folder.temp.read("in/\xfe/\x81"
                               "00.bmp"),
        "x");
}

TEST(BatchCommand, AFolderThatCannotBeReadOrWrittenRenamesNothing)
{
    const Folder folder({ "a.bmp" });
    // Root passes the modes: the program runs as another user.
    ::chmod(folder.temp.bare().c_str(), 0755);
    ::chmod(folder.path().c_str(), 0555);
    // Runs the program with other user and group ids and without extra groups, so that the modes
    // of the folder apply to it.
    const std::vector<std::string> nobody
        = { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };
    // Started in the root folder with the full path given, so it does not depend on a working
    // folder that the other user may be unable to enter.
    const ProgramRun readOnly = RunProgram(ZEZ_PROGRAM,
        { "rename", "--serial", "x", "--apply", folder.path() }, folder.state.bare(), "/", nobody);
    // Either sign means that the change of user itself did not work, which says nothing about the
    // program, so the test is skipped.
    if (readOnly.status == -1 || readOnly.error.find("setpriv") != std::string::npos)
        GTEST_SKIP() << "cannot run as another user: " << readOnly.error;
    // The folder can still be listed with mode 0555, so the plan is made and only the renaming is
    // refused. That counts as a failed run with status 1.
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_EQ(readOnly.error,
        "zezizuvoz rename: " + folder.path() + ": Permission denied; nothing renamed\n");
    ::chmod(folder.path().c_str(), 0);
    const ProgramRun unreadable = RunProgram(ZEZ_PROGRAM,
        { "rename", "--serial", "x", folder.path() }, folder.state.bare(), "/", nobody);
    // With mode 0 the folder cannot even be listed. It is then reported like any other unusable
    // folder, with 2 and the hint at the help.
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_EQ(unreadable.error,
        "zezizuvoz rename: " + folder.path()
            + ": Permission denied (see zezizuvoz rename --help)\n");
    ::chmod(folder.path().c_str(), 0755);
    EXPECT_EQ(folder.entries(), (std::set<std::string> { "a.bmp" }));
}

TEST(BatchCommand, AReadOnlyVolumeRenamesNothing)
{
    const Folder folder({});
    // Mounting needs rights that the test may not have; it is then skipped and not failed.
    if (::mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    // Made after the mount, so that it lies on the new volume and not hidden beneath it, and
    // before the remount, while the volume can still be written.
    folder.temp.makeFile("in/a.bmp");
    // The remount changes only the flags of the volume and keeps its content, so a.bmp is still
    // there to be renamed.
    ASSERT_EQ(::mount(nullptr, folder.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    const ProgramRun run = folder.run({ "rename", "--serial", "x", "--apply", "FOLDER" });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error,
        "zezizuvoz rename: " + folder.path() + ": Read-only file system; nothing renamed\n");
    // Checked before the volume is unmounted, as the folder beneath it is empty.
    EXPECT_EQ(folder.entries(), (std::set<std::string> { "a.bmp" }));
    ::umount(folder.path().c_str());
}

} // namespace
