#include "app/CommandLine.h"

#include "MainWindowFixture.h"

#include <QCheckBox>
#include <QLineEdit>

#include <unistd.h>

namespace {

using Action = CommandLine::Action;

TEST(CommandLine, ReadsOptionsAndOneFolderFromTheWorkingFolder)
{
    TempFolder temp;
    temp.makeFolder("sub");
    temp.makeFolder("-x");
    temp.makeFile("sub/shot.png");
    WorkingFolderGuard back;
    ASSERT_EQ(::chdir(temp.bare().c_str()), 0);

    struct Case {
        std::vector<std::string> arguments;
        Action action;
        std::string folder;
        std::string message;
    };
    const std::string tryHelp = "\nTry 'zezizuvoz --help' for more information.";
    const Case cases[] = {
        { {}, Action::Start, "", "" },
        { { "sub" }, Action::Start, temp / "sub", "" },
        { { temp / "sub/" }, Action::Start, temp / "sub", "" },
        { { "sub/shot.png" }, Action::Start, temp / "sub", "" },
        { { "--", "-x" }, Action::Start, temp / "-x", "" },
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
        { { "sub", "sub" }, Action::Refuse, "",
            "zezizuvoz: one folder at most, not sub" + tryHelp },
    };
    for (const Case& c : cases) {
        const CommandLine line = ReadCommandLine(c.arguments);
        const std::string shown = testing::PrintToString(c.arguments);
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.folder, c.folder) << shown;
        EXPECT_EQ(line.message, c.message) << shown;
    }
}

TEST(CommandLine, HelpStartsWithItsUsageAndVersionNamesTheProgram)
{
    EXPECT_EQ(HelpText().substr(0, HelpText().find('\n')), "Usage: zezizuvoz [OPTION]... [FOLDER]");
    EXPECT_EQ(VersionText().rfind("zezizuvoz ", 0), 0U);
    EXPECT_EQ(VersionText().back(), '\n');
}

class StartFolderTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        for (const char* folder : { "desk/given", "desk/saved" })
            temp.makeFolder(folder);
        temp.makeFile("desk/given/CAP00012.BMP");
        temp.makeFile("desk/saved/other.png");
        startSettings = "DefaultDir=" + (temp / "desk/saved") + "\nDefDirFlg=1\n";
        WriteSettings("[Position & Size Seting]\n" + startSettings);
        ASSERT_EQ(::chdir((temp / "desk").c_str()), 0);
    }
    void TearDown() override
    {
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
    EXPECT_NE(temp.read("program/Sekvan.INI").find(startSettings), std::string::npos);

    TSekvaname::SetStartFolder({});
    Open();
    EXPECT_EQ(Names(), std::vector<std::string> { "other.png" });
}

TEST_F(StartFolderTest, AMissingFolderStartsAsUsual)
{
    const CommandLine line = ReadCommandLine({ "gone" });
    EXPECT_FALSE(line.message.empty());
    TSekvaname::SetStartFolder(line.folder);
    Open();
    EXPECT_EQ(window->SysTree->Directory(), temp / "desk/saved");
    EXPECT_EQ(Names(), std::vector<std::string> { "other.png" });
}

} // namespace
