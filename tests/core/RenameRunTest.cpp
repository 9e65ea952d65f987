/*
 * Runs real renames in a temporary folder and checks the files, the questions asked and the way
 * the run ends. The fixture keeps a list of entries, makes their files and hands RunRename
 * callbacks that read this list and rename through RenameOne. Questions go to a scripted user, who
 * records what was shown and answers from a queue. Names and answer pass between RenameOne and the
 * user through three shared fixture members, as they would with a dialog. Since each file's
 * content tells its first name, a test can see which file ended up where. The last test checks the
 * progress decision by numbers alone, without files.
 */
#include "core/RenameRun.h"

#include "core/FileRename.h"

#include "TempFolder.h"

#include "BuiltInRules.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <deque>
#include <string>
#include <vector>

using names::NameOptions;

namespace {

// One question as the rename dialog saw it.
struct Question {
    // The value the shared answer field held when the question came up; RenameOne puts the reason
    // there, NameTaken or RenameFailed.
    int mode;
    std::string oldName;
    std::string newName;
};

// A scripted user: answers questions in order (answer, and with 0 the name to give back);
// a question beyond the script is answered by closing the dialog.
struct ScriptedUser {
    // The name is used only with answer 0; with Left or Stop it is ignored.
    std::deque<std::pair<int, std::string>> answers;
    std::vector<Question> asked;
};

// A temporary working folder with a check list of its own: entries with captions and marks.
class RenameRunTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(platform::ChDir(m_folder.bare())); }

    // Writes the original name into the file, which is what Has and Intact rely on later. A file
    // already there is kept, and entries are appended, so several calls can mix marked and
    // unmarked ones in order.
    void List(const std::vector<std::string>& names, bool marked = true)
    {
        for (const std::string& name : names) {
            if (!m_folder.exists(name))
                m_folder.makeFile(name, "content of " + name);
            m_entries.push_back({ name, marked });
        }
    }

    // beforeRename passes straight through to RenameOne, so a test can change the folder at the
    // last moment before a rename.
    renaming::Outcome Rename(const std::string& oldName, const std::string& newName,
        const renaming::BeforeRename& beforeRename = {})
    {
        auto ask = [this] {
            // Recorded before the answer is written, because the same field carries the mode in
            // and the answer out.
            m_user.asked.push_back({ m_diagAnswer, m_oldName, m_newName });
            if (m_user.answers.empty())
                return; // closed without an answer: the mode stays
            // A copy and not a reference, since pop_front destroys the element at the front.
            auto [answer, name] = m_user.answers.front();
            m_user.answers.pop_front();
            m_diagAnswer = answer;
            if (answer == 0)
                m_newName = name;
        };
        return renaming::RenameOne(
            oldName, newName, { m_oldName, m_newName, m_diagAnswer }, ask, beforeRename);
    }

    // Takes the counters by value, so a test that wants to see where they end must call RunRename
    // itself.
    bool Run(Rule rule, const NameOptions& options, names::NameCounters counters = {},
        std::function<bool(int, int)> progress = {})
    {
        renaming::RunSteps steps;
        steps.isMarked = [this](int index) { return m_entries[index].marked; };
        steps.caption = [this](int index) { return m_entries[index].name; };
        steps.renameOne = [this](const std::string& oldName, const std::string& newName) {
            return Rename(oldName, newName);
        };
        steps.progress = std::move(progress);
        // With no interval to wait for, the reports do not depend on how fast the files are
        // renamed, which the progress test needs to stop after exactly two.
        steps.progressIntervalMs = 0;
        return renaming::RunRename(
            static_cast<int>(m_entries.size()), *RuleOf(rule, options), counters, steps);
    }

    bool Has(const std::string& name, const std::string& content) const
    {
        // The existence check comes first, so a missing file gives false without being read.
        return m_folder.exists(name) && m_folder.read(name) == content;
    }
    // True only if the file still has its first name and its own content, so it catches both a
    // rename and a replacement by another file.
    bool Intact(const std::string& name) const { return Has(name, "content of " + name); }

    struct Entry {
        std::string name;
        bool marked;
    };
    // Declared before the folder, so it is constructed before SetUp changes the working folder and
    // is destroyed after the temporary one.
    WorkingFolderGuard m_workingFolder;
    TempFolder m_folder;
    std::vector<Entry> m_entries;
    ScriptedUser m_user;
    std::string m_oldName;
    std::string m_newName;
    // Both the mode shown to the user and the answer given back. It keeps its value between calls,
    // so RenameOne has to set the mode afresh for a new question.
    int m_diagAnswer = -1;
};

NameOptions Serial(const std::string& text, int digits)
{
    NameOptions options;
    options.serialText = text;
    options.numberDigits = digits;
    return options;
}

TEST_F(RenameRunTest, RenamesTheMarkedEntriesInListOrder)
{
    List({ "CAP00012.BMP", "CAP00013.BMP", "CAP00014.BMP" });
    NameOptions options;
    options.keepText = "scene";
    // The last five characters before the extension are kept, so CAP00012 becomes scene00012.
    options.keepPlaces = 5;
    EXPECT_TRUE(Run(Rule::KeepPart, options));
    EXPECT_TRUE(Has("scene00012.BMP", "content of CAP00012.BMP"));
    EXPECT_TRUE(Has("scene00013.BMP", "content of CAP00013.BMP"));
    EXPECT_TRUE(Has("scene00014.BMP", "content of CAP00014.BMP"));
    EXPECT_FALSE(m_folder.exists("CAP00012.BMP"));
    EXPECT_TRUE(m_user.asked.empty());
}

TEST_F(RenameRunTest, UnmarkedEntriesMoveNoCounter)
{
    List({ "a.bmp" });
    List({ "b.bmp" }, false);
    List({ "c.bmp" });
    // a.bmp takes 001 and c.bmp takes 002; a number spent on b.bmp would have made it 003.
    EXPECT_TRUE(Run(Rule::Serial, Serial("shot", 3), { 1, 0 }));
    EXPECT_TRUE(Has("shot001.bmp", "content of a.bmp"));
    EXPECT_TRUE(Intact("b.bmp"));
    EXPECT_TRUE(Has("shot002.bmp", "content of c.bmp"));
}

TEST_F(RenameRunTest, CountersAdvancePastLeftAndFailedEntries)
{
    // Blocks the number meant for b.bmp. That entry is left, its number stays used up, and c.bmp
    // goes on with 003.
    m_folder.makeFile("shot002.bmp", "in the way");
    List({ "a.bmp", "b.bmp", "c.bmp", "d.bmp" });
    m_user.answers = { { renaming::Left, "" } };
    NameOptions options = Serial("shot", 3);
    EXPECT_TRUE(Run(Rule::Serial, options, { 1, 0 }));
    EXPECT_TRUE(Intact("b.bmp"));
    EXPECT_TRUE(Has("shot002.bmp", "in the way"));
    EXPECT_TRUE(Has("shot003.bmp", "content of c.bmp"));
    EXPECT_TRUE(Has("shot004.bmp", "content of d.bmp"));

    // A refused rename (the text holds "/") counts too.
    m_entries.clear();
    List({ "p.bmp", "q.bmp", "r.bmp" });
    options.changeExtension = true;
    options.sameExtension = true;
    options.extensionText = "x";
    m_user.answers = { { renaming::Left, "" } };
    // Counts the renames so that only the second gets a slash put in front of its name.
    int calls = 0;
    renaming::RunSteps steps;
    steps.isMarked = [](int) { return true; };
    steps.caption = [this](int index) { return m_entries[index].name; };
    steps.renameOne = [&](const std::string& oldName, const std::string& newName) {
        return Rename(oldName, ++calls == 2 ? "bad/" + newName : newName);
    };
    names::NameCounters counters { 11, 0 };
    EXPECT_TRUE(renaming::RunRename(3, *RuleOf(Rule::Serial, options), counters, steps));
    // Three entries from 11 use 11, 12 and 13, the refused one included, and leave the counter at
    // 14.
    EXPECT_EQ(counters.name, 14);
    EXPECT_TRUE(Has("shot011.x", "content of p.bmp"));
    EXPECT_TRUE(Intact("q.bmp"));
    EXPECT_TRUE(Has("shot013.x", "content of r.bmp"));
    // The list of questions was not cleared, so index 0 is the one from the first half and index 1
    // the refused name.
    ASSERT_EQ(m_user.asked.size(), 2u);
    EXPECT_EQ(m_user.asked[1].mode, renaming::RenameFailed);
    EXPECT_EQ(m_user.asked[1].newName, "bad/shot012.x");
}

TEST_F(RenameRunTest, StopAtTheSecondOfFive)
{
    m_folder.makeFile("shot2.bmp", "in the way");
    List({ "1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp" });
    m_user.answers = { { renaming::Stop, "" } };
    // Stop makes the run return false. The entries after 2.bmp are not tried, so one question is
    // all there is.
    EXPECT_FALSE(Run(Rule::Serial, Serial("shot", 1), { 1, 0 }));
    EXPECT_TRUE(Has("shot1.bmp", "content of 1.bmp"));
    for (const char* name : { "2.bmp", "3.bmp", "4.bmp", "5.bmp" })
        EXPECT_TRUE(Intact(name)) << name;
    EXPECT_EQ(m_user.asked.size(), 1u);
}

TEST_F(RenameRunTest, ANameHeldByALaterEntryIsTaken)
{
    List({ "a.txt", "b.txt" });
    NameOptions options;
    options.serialText = "b";
    options.attachNumber = false;
    // Two answers are ready but only one is used: b.txt, when its turn comes, is renamed onto
    // itself, which raises no question.
    m_user.answers = { { renaming::Left, "" }, { renaming::Left, "" } };
    EXPECT_TRUE(Run(Rule::Serial, options));
    ASSERT_EQ(m_user.asked.size(), 1u);
    EXPECT_EQ(m_user.asked[0].mode, renaming::NameTaken);
    EXPECT_EQ(m_user.asked[0].oldName, "a.txt");
    EXPECT_EQ(m_user.asked[0].newName, "b.txt");
    EXPECT_TRUE(Intact("a.txt"));
    EXPECT_TRUE(Intact("b.txt"));
}

TEST_F(RenameRunTest, EveryEditedNameIsTestedAgain)
{
    List({ "a.txt", "b.txt", "c.txt" });
    // Unchanged, then edited to another taken name, then to a free one.
    m_user.answers = { { 0, "b.txt" }, { 0, "c.txt" }, { 0, "d.txt" } };
    // Three questions come up, for b.txt, for b.txt again and for c.txt; d.txt is free and ends
    // the loop.
    EXPECT_EQ(Rename("a.txt", "b.txt"), renaming::Renamed);
    ASSERT_EQ(m_user.asked.size(), 3u);
    EXPECT_EQ(m_user.asked[1].newName, "b.txt");
    EXPECT_EQ(m_user.asked[2].newName, "c.txt");
    // The user's 0 overwrote the mode each time, so this also shows that RenameOne sets it again
    // before asking.
    for (const Question& question : m_user.asked)
        EXPECT_EQ(question.mode, renaming::NameTaken);
    EXPECT_TRUE(Has("d.txt", "content of a.txt"));
    EXPECT_TRUE(Intact("b.txt"));
    EXPECT_TRUE(Intact("c.txt"));
}

TEST_F(RenameRunTest, AClosedDuplicateDialogAsksAgain)
{
    List({ "a.txt", "b.txt" });
    // The first showing closes without a button: the same name is tested and asked again.
    m_user.answers = {};
    // The scripted user without answers would close the dialog each time and, with the name still
    // taken, be asked without end; this one answers at the second showing.
    int shown = 0;
    auto ask = [&] {
        if (++shown == 2)
            m_diagAnswer = renaming::Left;
    };
    EXPECT_EQ(renaming::RenameOne("a.txt", "b.txt", { m_oldName, m_newName, m_diagAnswer }, ask),
        renaming::Left);
    EXPECT_EQ(shown, 2);
}

TEST_F(RenameRunTest, ASubfolderCountsAsTaken)
{
    List({ "a.txt" });
    m_folder.makeFolder("b.txt");
    m_user.answers = { { renaming::Left, "" } };
    EXPECT_EQ(Rename("a.txt", "b.txt"), renaming::Left);
    ASSERT_EQ(m_user.asked.size(), 1u);
    EXPECT_EQ(m_user.asked[0].mode, renaming::NameTaken);
    EXPECT_TRUE(Intact("a.txt"));
}

TEST_F(RenameRunTest, ASecondHardLinkOfTheFileIsTaken)
{
    List({ "a.txt" });
    // rename(2) does nothing and reports success when both names are links to one file, so the
    // name must be found taken beforehand, even though it leads to the same file.
    ASSERT_EQ(::link((m_folder / "a.txt").c_str(), (m_folder / "b.txt").c_str()), 0);
    m_user.answers = { { renaming::Left, "" } };
    EXPECT_EQ(Rename("a.txt", "b.txt"), renaming::Left);
    ASSERT_EQ(m_user.asked.size(), 1u);
    EXPECT_EQ(m_user.asked[0].mode, renaming::NameTaken);
    EXPECT_TRUE(Intact("a.txt"));
}

TEST_F(RenameRunTest, ADanglingLinkCountsAsTaken)
{
    List({ "a.txt" });
    // The target does not exist, so a check that follows links would call the name free, and a
    // plain rename would then replace the link.
    ASSERT_EQ(::symlink("nowhere", (m_folder / "b.txt").c_str()), 0);
    m_user.answers = { { renaming::Left, "" } };
    EXPECT_EQ(Rename("a.txt", "b.txt"), renaming::Left);
    EXPECT_EQ(m_user.asked.size(), 1u);
}

TEST_F(RenameRunTest, ACaseChangeAloneNeedsNoDialog)
{
    List({ "Cap.bmp" });
    NameOptions options;
    options.upperCase = true;
    // Where letter case is folded, CAP.BMP already seems to exist but is the file itself; that
    // must not count as taken.
    EXPECT_TRUE(Run(Rule::Case, options));
    EXPECT_TRUE(m_user.asked.empty());
    EXPECT_TRUE(Has("CAP.BMP", "content of Cap.bmp"));
}

TEST_F(RenameRunTest, ACaseChangeNeverReplacesAnotherFile)
{
    List({ "Cap.bmp" });
    // There both spellings name one file, so a second file to protect cannot be made.
    if (m_folder.exists("CAP.BMP"))
        GTEST_SKIP() << "the file system folds letter case";
    m_folder.makeFile("CAP.BMP", "the other file");
    NameOptions options;
    options.upperCase = true;
    m_user.answers = { { renaming::Left, "" } };
    EXPECT_TRUE(Run(Rule::Case, options));
    ASSERT_EQ(m_user.asked.size(), 1u);
    EXPECT_EQ(m_user.asked[0].mode, renaming::NameTaken);
    EXPECT_TRUE(Intact("Cap.bmp"));
    EXPECT_TRUE(Has("CAP.BMP", "the other file"));
}

TEST_F(RenameRunTest, TheSameNameIsARenameOntoItself)
{
    List({ "a.bmp" });
    NameOptions options;
    EXPECT_TRUE(Run(Rule::Case, options));
    EXPECT_TRUE(m_user.asked.empty());
    EXPECT_TRUE(Intact("a.bmp"));
}

TEST_F(RenameRunTest, NamesThatCannotBeFileNamesAreRefused)
{
    // Must exist: a plain rename to sub/a.txt would then succeed and move the file, so the refusal
    // has to come from the name itself.
    m_folder.makeFolder("sub");
    List({ "a.txt" });
    // The length 3 keeps the zero byte inside the string. Passed on as a C string, the name would
    // end at x and the file would be renamed to that.
    for (const std::string& name : { std::string(), std::string("."), std::string(".."),
             std::string("sub/a.txt"), std::string("x\0y", 3) }) {
        // Cleared for each name, so the count and index 0 below belong to this one alone.
        m_user.asked.clear();
        m_user.answers = { { renaming::Left, "" } };
        EXPECT_EQ(Rename("a.txt", name), renaming::Left);
        ASSERT_EQ(m_user.asked.size(), 1u);
        EXPECT_EQ(m_user.asked[0].mode, renaming::RenameFailed);
        EXPECT_EQ(m_user.asked[0].newName, name);
        EXPECT_TRUE(Intact("a.txt"));
    }
    EXPECT_FALSE(m_folder.exists("sub/a.txt"));
}

TEST_F(RenameRunTest, TheFailureModeLeavesOrStops)
{
    List({ "a.txt" });
    m_user.answers = { { renaming::Stop, "" } };
    EXPECT_EQ(Rename("a.txt", ""), renaming::Stop);
    // Closed without a button: the file is left.
    m_user.answers = {};
    // Unlike a taken name, a refused one is not asked about again when the dialog closes.
    EXPECT_EQ(Rename("a.txt", ""), renaming::Left);
    // An edited name is not offered in this mode; an answer of 0 still is no rename.
    m_user.answers = { { 0, "b.txt" } };
    EXPECT_EQ(Rename("a.txt", ""), renaming::Left);
    EXPECT_TRUE(Intact("a.txt"));
    EXPECT_FALSE(m_folder.exists("b.txt"));
}

TEST_F(RenameRunTest, AFileThatAppearsJustBeforeTheRenameIsNotReplaced)
{
    List({ "a.txt" });
    m_user.answers = { { renaming::Left, "" } };
    // Makes the file after the name was found free, so only the rename step itself can still
    // notice it; a plain rename would replace the file.
    auto intruder
        = [this](const std::string& candidate) { m_folder.makeFile(candidate, "intruder"); };
    EXPECT_EQ(Rename("a.txt", "b.txt", intruder), renaming::Left);
    // The rename itself finds the name taken, and the user may give another.
    ASSERT_EQ(m_user.asked.size(), 1u);
    EXPECT_EQ(m_user.asked[0].mode, renaming::NameTaken);
    EXPECT_TRUE(Intact("a.txt"));
    EXPECT_TRUE(Has("b.txt", "intruder"));
}

TEST_F(RenameRunTest, NamesThatDoNotDecodeAreRenamedFromTheirBytes)
{
    // Split in two because a hex escape runs on through all following hex digits and would swallow
    // the 01 and the b.
    const std::string odd = "\xff\xfe"
                            "01.bmp";
    List({ odd });
    NameOptions options;
    options.keepText = "x";
    // Places are counted in bytes here: \xfe, 0 and 1 stay, and the text replaces \xff.
    options.keepPlaces = 3;
    EXPECT_TRUE(Run(Rule::KeepPart, options));
    EXPECT_TRUE(Has("x\xfe"
                    "01.bmp",
        "content of " + odd));
}

TEST_F(RenameRunTest, AProgressStopEndsTheRunBeforeTheNextFile)
{
    List({ "1.bmp", "2.bmp", "3.bmp", "4.bmp" });
    std::vector<std::pair<int, int>> reports;
    auto progress = [&](int done, int total) {
        reports.push_back({ done, total });
        // False once two files are done, which must end the run before 3.bmp is touched.
        return done < 2;
    };
    EXPECT_FALSE(Run(Rule::Serial, Serial("shot", 1), { 1, 0 }, progress));
    EXPECT_TRUE(Has("shot1.bmp", "content of 1.bmp"));
    EXPECT_TRUE(Has("shot2.bmp", "content of 2.bmp"));
    EXPECT_TRUE(Intact("3.bmp"));
    EXPECT_TRUE(Intact("4.bmp"));
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(2, 4));
}

TEST(RenameRunProgress, OpensAfterTheDelayUnlessTheRunIsAboutToEnd)
{
    struct Case {
        const char* name;
        long long elapsedMs;
        int done;
        int left;
        bool shown;
    };
    // The first value is the delay in milliseconds that the rows at 499 and 500 straddle.
    const renaming::ProgressTiming timing { 500, 50 };
    // The time left follows from the pace so far. 600 ms for 1000 files puts 10 more at 6 ms, not
    // worth showing; 500 ms for 100 files puts 50 more at 250 ms, half the delay, which is. With
    // no file done there is no pace to go by, and progress is shown.
    const Case cases[] = {
        { "before the delay", 499, 10, 1000, false },
        { "at the delay with much left", 500, 10, 1000, true },
        { "no file done yet", 800, 0, 5, true },
        { "nothing left", 900, 100, 0, false },
        { "the rest over in a moment", 600, 1000, 10, false },
        { "the rest takes half the delay", 500, 100, 50, true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(renaming::ShowProgressNow(c.elapsedMs, c.done, c.left, timing), c.shown)
            << c.name;
}

} // namespace
