// Finding the run to undo and the run cut short by glances at the journals of a history: the
// same run as a reading of every journal whole would find, whatever the journals hold.

#include "JournalTestRun.h"

#include <algorithm>
#include <functional>

using namespace platform;

namespace {

using Records = std::vector<std::string>;

// One journal of a history: the state its name says and its records after the header.
struct Journal {
    std::string state; // ".journal", ".closed.journal" or ".settled.journal"
    Records records;
    std::function<std::string(std::string)> damage = {}; // changes the sealed text
    bool versionOne = false;
};

// Device 1, inode 2, size 3, modified 4 and born 0. The leading space parts them from the new
// name.
const std::string identity = " 1 2 3 4 0";
// The names go in unescaped, so the cases use only names without spaces or percent signs.
std::string renameRecord(const std::string& from, const std::string& to)
{
    return "R " + from + " " + to + identity;
}

// A rename as the previous version wrote it: device and inode only.
std::string renameOfVersionOne(const std::string& from, const std::string& to)
{
    return "R " + from + " " + to + " 1 2";
}

// The part of a journal's file name before its state. A larger index gives a larger number of the
// same length, so the keys sort as the history runs, oldest first.
std::string keyOf(int index)
{
    return std::to_string(1700000000000000000ll + index) + "-1";
}

// Replaces the first match only. A part that is not found leaves the text unchanged, so a misspelt
// one would leave the journal undamaged without any error here.
std::string changedIn(std::string text, const std::string& part, const std::string& by)
{
    const std::size_t at = text.find(part);
    return at == std::string::npos ? text : text.replace(at, part.size(), by);
}

class JournalHistoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdir makes one level at a time, so the parent of the journal folder comes first.
        const std::string journals = JournalFolder();
        ASSERT_EQ(::mkdir(journals.substr(0, journals.rfind('/')).c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(journals.c_str(), 0700), 0);
    }

    // Writes the history, oldest first; the file names in that order.
    std::vector<std::string> write(const std::vector<Journal>& history)
    {
        // One test writes many histories in turn, and a journal left from the last one, perhaps
        // renamed as settled, would join the next.
        for (const std::string& name : EntriesOf(JournalFolder()))
            ::unlink((JournalFolder() + "/" + name).c_str());
        std::vector<std::string> names;
        for (std::size_t at = 0; at < history.size(); ++at) {
            const Journal& journal = history[at];
            // Version 2 has two more fields in the folder record; the last, 1 here, says that
            // inodes in the folder are stable.
            Records records = { journal.versionOne ? "zezizuvoz-journal 1" : "zezizuvoz-journal 2",
                "folder " + EscapeJournalField(folder.bare()) + " 1 2"
                    + (journal.versionOne ? "" : " 0 1"),
                "time 1", "pid 1" };
            records.insert(records.end(), journal.records.begin(), journal.records.end());
            std::string text;
            if (journal.versionOne) {
                // Version 1 is plain lines, one record each, without the sealing that JoinJournal
                // does.
                for (const std::string& record : records)
                    text += record + "\n";
            } else {
                text = JoinJournal(records);
            }
            // Comes after the sealing, so that a changed line no longer fits its checksum. Changed
            // earlier, it would be sealed as a good record.
            if (journal.damage)
                text = journal.damage(text);
            // The key comes from the place in the history, so found and settledAfter can be
            // indexes into both the history and these names.
            names.push_back(keyOf(static_cast<int>(at)) + journal.state);
            WriteText(JournalFolder() + "/" + names.back(), text);
        }
        return names;
    }

    WorkingFolderGuard workingFolder;
    TempFolder state;
    TempFolder folder;
    // Declared after state, whose path it takes, and so destroyed before that folder is.
    StateFolderGuard stateGuard { state.bare() };
};

} // namespace

TEST_F(JournalHistoryTest, GlancesFindTheRunThatAWholeReadingFinds)
{
    const std::string live = ".journal";
    const std::string settled = ".settled.journal";
    const Records ran = { renameRecord("a", "b"), renameRecord("c", "d"), "end done" };
    struct Case {
        const char* what;
        std::vector<Journal> history;
        int found; // the index of the journal offered for undo, -1 for none
        bool cutShort; // the newest is offered at start as a run cut short
        std::vector<int> settledAfter = {}; // journals that the finding marks settled
    };
    // N takes back the step before it: after R and N nothing is left to undo, but after R, T and N
    // the file still has its temporary name, so that run is offered. A stopped undo that gave back
    // only d to c leaves a to b in place, so its run is offered again.
    const Case cases[] = {
        { "the newest run", { { live, ran }, { live, ran } }, 1, false },
        { "an undone run and its undo: the run before",
            { { live, ran }, { settled, ran },
                { live,
                    { "undoes " + keyOf(1), renameRecord("d", "c"), renameRecord("b", "a"),
                        "end done" } } },
            0, false },
        { "a stopped undo: the rest of its run",
            { { live, ran }, { live, ran },
                { live, { "undoes " + keyOf(1), renameRecord("d", "c"), "end stopped" } } },
            1, false },
        { "an undo whose run was removed as old: the run before it",
            { { live, ran },
                { live, { "undoes " + keyOf(9), renameRecord("d", "c"), "end done" } } },
            0, false },
        { "every rename refused: the run before, and the refused run settled",
            { { live, ran },
                { live,
                    { renameRecord("a", "b"), "N", renameRecord("c", "d"), "N", "end done" } } },
            0, false, { 1 } },
        { "a rename refused after its link and placeholder steps",
            { { live, ran },
                { live, { renameRecord("a", "b"), "L b", "P x", "N", "end stopped" } } },
            0, false, { 1 } },
        { "a second step that failed leaves the temporary name",
            { { live, ran }, { live, { renameRecord("a", "b"), "T t", "N", "end done" } } }, 1,
            false },
        { "a cycle parked at a temporary name and finished after the others",
            { { live, ran },
                { live,
                    { renameRecord("a", "b"), "T t", renameRecord("b", "a"), "F t",
                        "end done" } } },
            1, false },
        { "a rename to its own name",
            { { live, ran }, { live, { renameRecord("a", "a"), "end done" } } }, 0, false, { 1 } },
        { "damage after the first renames: offered, its damage told by the whole reading",
            { { live, ran },
                { live,
                    { renameRecord("a", "b"), renameRecord("c", "d"), renameRecord("e", "f"),
                        "end done" },
                    [](std::string text) { return changedIn(text, "R e f", "R e g"); } } },
            1, false },
        { "damage before any rename: passed over, never settled",
            { { live, ran },
                { live, ran,
                    [](std::string text) { return changedIn(text, "time 1", "time 2"); } } },
            0, true },
        { "a closing line that fails its checksum: read whole, cut short",
            { { live, ran },
                { live, ran,
                    [](std::string text) { return changedIn(text, "end done", "end dome"); } } },
            1, true },
        { "cut short by a crash in the middle of a line",
            { { live, ran },
                { live, { renameRecord("a", "b"), renameRecord("c", "d") },
                    [](std::string text) { return text + "R e f 1"; } } },
            1, true },
        { "closed by its name",
            { { live, ran }, { ".closed.journal", { renameRecord("a", "b") } } }, 1, false },
        { "a journal of the previous version that says at its end it was undone",
            { { live, ran },
                { live,
                    { renameOfVersionOne("a", "b"), renameOfVersionOne("c", "d"), "end done",
                        "settled" },
                    {}, true } },
            0, false },
        { "a journal of the previous version cut short",
            { { live, ran },
                { live, { renameOfVersionOne("a", "b"), renameOfVersionOne("c", "d") }, {},
                    true } },
            1, true },
    };
    for (const Case& c : cases) {
        const std::vector<std::string> names = write(c.history);
        // Asked before the search for a run to undo, which may rename journals as settled, while
        // the files still have the names that write gave them.
        const std::optional<JournalContents> unfinished = UnfinishedJournal();
        EXPECT_EQ(unfinished.has_value(), c.cutShort) << c.what;
        if (unfinished) {
            EXPECT_EQ(unfinished->fileName, names.back()) << c.what;
        }

        // Locating and finding must name the same file; the run itself is looked for only in what
        // FindRunToUndo returns.
        const UndoOffer located = LocateRunToUndo();
        const UndoOffer offer = FindRunToUndo(false);
        // An empty name stands for no run, and a negative index never reaches names.
        const std::string wanted = c.found < 0 ? std::string() : names[c.found];
        EXPECT_EQ(located.fileName, wanted) << c.what;
        EXPECT_EQ(offer.fileName, wanted) << c.what;
        ASSERT_EQ(offer.run.has_value(), c.found >= 0) << c.what;
        if (offer.run) {
            EXPECT_EQ(offer.run->fileName, wanted) << c.what;
        }
        for (std::size_t at = 0; at < names.size(); ++at) {
            const bool marked
                = std::find(c.settledAfter.begin(), c.settledAfter.end(), static_cast<int>(at))
                != c.settledAfter.end();
            // Looked up by key, because settling changes the state in the file name and names[at]
            // may no longer exist.
            const std::string now = JournalFileOf(keyOf(static_cast<int>(at)));
            // Checked both ways: a journal that is damaged, cut short or only passed over must not
            // be marked. An undone run whose undo is on record keeps the name it had.
            EXPECT_EQ(now.find(".settled.") != std::string::npos,
                marked || c.history[at].state == settled)
                << c.what << ": " << now;
        }
    }
}

TEST_F(JournalHistoryTest, TheDamageFoundAfterAGlanceIsToldByTheRunOffered)
{
    // Only the third rename is changed after sealing, so two good renames stand before the damage.
    const std::vector<std::string> names = write({ { ".journal",
        { renameRecord("a", "b"), renameRecord("c", "d"), renameRecord("e", "f"), "end done" },
        [](std::string text) { return changedIn(text, "R e f", "R e g"); } } });
    // The closing line still follows from the line before it: the run is not taken for cut
    // short, but the undo goes by the trusted renames only and tells of the rest.
    EXPECT_FALSE(UnfinishedJournal());
    const std::optional<JournalContents> run = JournalToUndo();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->damage, JournalDamage::Checksum);
    // a to b and c to d, the renames before the damaged line.
    EXPECT_EQ(run->entries.size(), 2u);
    // The damaged rename of e is kept out of the entries but still counted, so the user can be
    // told of it.
    EXPECT_EQ(run->leftCount, 1);
}
