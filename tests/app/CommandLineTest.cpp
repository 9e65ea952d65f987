/*
 * Checks the command line at three levels. ReadCommandLine is called directly with lists of
 * arguments and its action, folder and message are compared; the built program is run as a process
 * and its exit status and output are read; and the main window is opened after SetStartFolder has
 * been given what was read. The start folder has to be set before the window opens, and it is kept
 * outside any one window, so it must be cleared again.
 */
#include "app/CommandLine.h"

#include "MainWindowFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>

#include <unistd.h>

namespace {

using Action = CommandLine::Action;

TEST(CommandLine, ReadsOptionsAndOneFolderFromTheWorkingFolder)
{
    TempFolder temp;
    temp.makeFolder("sub");
    temp.makeFolder("-x");
    temp.makeFolder("\xff");
    temp.makeFolder(".hidden");
    temp.makeFile("sub/shot.png");
    // Declared after temp, so it is destroyed before the temporary folder is.
    WorkingFolderGuard back;
    // Relative arguments are resolved against this folder, while the expected results are full
    // paths.
    ASSERT_EQ(::chdir(temp.bare().c_str()), 0);

    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string folder;
        std::string message;
    };
    // Refused arguments get this after their message; a folder that cannot be found does not, as
    // the program starts anyway.
    const std::string tryHelp = "\nUsage: zezizuvoz [OPTION]... [FOLDER]"
                                "\nTry 'zezizuvoz --help' for more information.";
    // The order of precedence shows in the mixed cases: help wins over version and over unknown
    // options, and version wins over a second folder. After -- everything is a folder, so -x is
    // found there and refused without it. A file stands for the folder it is in, and a slash at
    // the end is dropped.
    const Case cases[] = {
        { {}, Action::Start, "", "" },
        { { "sub" }, Action::Start, temp / "sub", "" },
        { { temp / "sub/" }, Action::Start, temp / "sub", "" },
        { { "sub/shot.png" }, Action::Start, temp / "sub", "" },
        { { "--", "-x" }, Action::Start, temp / "-x", "" },
        { { "\xff" }, Action::Start, temp / "\xff", "" },
        { { ".hidden" }, Action::Start, temp / ".hidden", "" },
        { { "-" }, Action::Start, "", "zezizuvoz: -: no such folder; starting without it" },
        // Qt's own options, taken out of the arguments once the application starts.
        { { "-platform", "offscreen", "sub" }, Action::Start, temp / "sub", "" },
        { { "sub", "--style=fusion", "-reverse" }, Action::Start, temp / "sub", "" },
        { { "missing" }, Action::Start, "",
            "zezizuvoz: missing: no such folder; starting without it" },
        { { "sub/shot.png/x" }, Action::Start, "",
            "zezizuvoz: sub/shot.png/x: no such folder; starting without it" },
        { { "--help" }, Action::ShowHelp, "", "" },
        { { "sub", "-h" }, Action::ShowHelp, "", "" },
        { { "--bogus", "--version", "--help" }, Action::ShowHelp, "", "" },
        { { "--version" }, Action::ShowVersion, "", "" },
        { { "-v", "a", "b" }, Action::ShowVersion, "", "" },
        { { "--", "--help" }, Action::Start, "",
            "zezizuvoz: --help: no such folder; starting without it" },
        { { "--bogus" }, Action::Refuse, "", "zezizuvoz: unknown option --bogus" + tryHelp },
        { { "-x" }, Action::Refuse, "", "zezizuvoz: unknown option -x" + tryHelp },
        { { "sub", "--bogus=1" }, Action::Refuse, "",
            "zezizuvoz: unknown option --bogus=1" + tryHelp },
        { { "sub", "-platform" }, Action::Refuse, "",
            "zezizuvoz: Missing value after '-platform'." + tryHelp },
        { { "sub", "sub" }, Action::Refuse, "",
            "zezizuvoz: one folder at most, not sub" + tryHelp },
    };
    for (const Case& c : cases) {
        const CommandLine line = ReadCommandLine(c.arguments);
        // Printed as GoogleTest would, so that a failing case can be told by its arguments.
        const std::string shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.folder, c.folder) << shown;
        EXPECT_EQ(line.message, c.message) << shown;
    }
}

TEST(CommandLine, HelpStartsWithItsUsageAndVersionNamesTheProgram)
{
    EXPECT_EQ(HelpText().substr(0, HelpText().find('\n')), "Usage: zezizuvoz [OPTION]... [FOLDER]");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the version itself open.
    EXPECT_EQ(VersionText().rfind("zezizuvoz ", 0), 0U);
    EXPECT_EQ(VersionText().back(), '\n');
}

// The program itself, as a terminal starts it without any display: what it answers is decided
// before Qt looks for one.
TEST(CommandLine, TheProgramAnswersWithoutADisplay)
{
    struct Case {
        QStringList arguments;
        int status;
        std::string out; // the start of standard output
        std::string error; // standard error
    };
    const std::string usage = "Usage: zezizuvoz [OPTION]... [FOLDER]\n";
    // Refused arguments end with status 2, help and version with 0.
    const Case cases[] = {
        { { QStringLiteral("--help") }, 0, usage, "" },
        { { QStringLiteral("-v") }, 0, VersionText(), "" },
        { { QStringLiteral("--no-such-option") }, 2, "",
            "zezizuvoz: unknown option --no-such-option\n" + usage
                + "Try 'zezizuvoz --help' for more information.\n" },
        { { QStringLiteral("a"), QStringLiteral("b") }, 2, "",
            "zezizuvoz: one folder at most, not b\n" + usage
                + "Try 'zezizuvoz --help' for more information.\n" },
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test program sets QT_QPA_PLATFORM itself when it is missing, and a child process
    // inherits it. Left in place, it would let Qt start without a display and hide what is tested.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QLatin1String(name));
    for (const Case& c : cases) {
        const std::string shown = c.arguments.join(QLatin1Char(' ')).toStdString();
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(ZEZ_PROGRAM), c.arguments);
        // Also false when the program could not be started at all.
        ASSERT_TRUE(program.waitForFinished(30000)) << shown;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << shown;
        EXPECT_EQ(program.exitCode(), c.status) << shown;
        // Standard output is compared only over the expected length, so the help needs just its
        // first line here; standard error has to match whole.
        EXPECT_EQ(program.readAllStandardOutput().toStdString().substr(0, c.out.size()), c.out)
            << shown;
        EXPECT_EQ(program.readAllStandardError().toStdString(), c.error) << shown;
    }
}

class StartFolderTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // The base comes first, as the folders below are made in its temp.
        MainWindowFixture::SetUp();
        for (const char* folder : { "desk/given", "desk/saved" })
            temp.makeFolder(folder);
        temp.makeFile("desk/given/CAP00012.BMP");
        temp.makeFile("desk/saved/other.png");
        // The saved start folder differs from the one given as an argument, and each holds one
        // file of its own, so the listed names tell which was opened.
        startSettings = "DefaultDir=" + (temp / "desk/saved") + "\nDefDirFlg=1\n";
        WriteSettings("[Position & Size Seting]\n" + startSettings);
        // The tests then name their folders relative to desk.
        ASSERT_EQ(::chdir((temp / "desk").c_str()), 0);
    }
    void TearDown() override
    {
        // The start folder is static and outlives the window; left set, it would open in the next
        // test too.
        TSekvaname::SetStartFolder({});
        MainWindowFixture::TearDown();
    }

    WorkingFolderGuard back;
    std::string startSettings;
};

TEST_F(StartFolderTest, AFolderArgumentIsListedForThisStartOnly)
{
    TSekvaname::SetStartFolder(ReadCommandLine({ "given" }).folder);
    Open();
    EXPECT_EQ(window->SysTree->Directory(), temp / "desk/given");
    // The program reports a folder the tree could not select by this.
    EXPECT_EQ(CurDir, temp / "desk/given");
    EXPECT_EQ(Names(), std::vector<std::string> { "CAP00012.BMP" });
    // The settings' start folder is untouched, in the window and in the file.
    EXPECT_EQ(window->defpath->text().toStdString(), temp / "desk/saved");
    EXPECT_TRUE(window->chk1->isChecked());
    window->close();
    // Looked for after the window is closed, when it has had its chance to write the settings. The
    // two lines must still stand together as they were written.
    EXPECT_NE(temp.read("program/Sekvan.INI").find(startSettings), std::string::npos);

    // With an empty start folder the saved one is used again.
    TSekvaname::SetStartFolder({});
    Open();
    EXPECT_EQ(Names(), std::vector<std::string> { "other.png" });
}

TEST_F(StartFolderTest, AHiddenFolderArgumentOpensAndIsShownInTheTree)
{
    temp.makeFolder("desk/.steam");
    temp.makeFolder("desk/.steam/screenshots");
    temp.makeFile("desk/.steam/screenshots/20261220_1.png");
    TSekvaname::SetStartFolder(ReadCommandLine({ ".steam/screenshots" }).folder);
    Open();
    EXPECT_EQ(window->SysTree->Directory(), temp / "desk/.steam/screenshots");
    QTreeWidgetItem* node = window->SysTree->currentItem();
    ASSERT_NE(node, nullptr);
    // The tree needs a node for the hidden folder in between, or the one below it would have no
    // place.
    EXPECT_EQ(node->parent()->text(0), ".steam");
    EXPECT_EQ(Names(), std::vector<std::string> { "20261220_1.png" });
    EXPECT_FALSE(window->hidchk->isChecked()) << "other hidden folders stay hidden";
}

TEST_F(StartFolderTest, AMissingFolderStartsAsUsualAndSaysWhyInABox)
{
    const CommandLine line = ReadCommandLine({ "gone" });
    EXPECT_FALSE(line.message.empty());
    // Both the name as it was typed and the reason go along, since the box shows the two together.
    TSekvaname::SetStartFolder(line.given, line.folderError);
    SeenBox seen;
    // Prepared before Open, because the box comes up while the window is opening and has to be
    // answered there.
    AcceptNextBox(seen);
    Open();
    EXPECT_EQ(seen.title, "フォルダを開く");
    EXPECT_EQ(seen.text, "gone を開けません。\nファイルまたはフォルダが見つかりません。");
    // After the box the start goes on with the saved folder, as if no argument had been given.
    EXPECT_EQ(window->SysTree->Directory(), temp / "desk/saved");
    EXPECT_EQ(Names(), std::vector<std::string> { "other.png" });
}

} // namespace
