/*
 * Checks which new name and state a rename plan gives the marked entries, and that a real run then
 * tries those same names. The table rows go through one parameterised test, which builds the
 * options, the rule and the entry and mark lists from a row and compares the plan name by name.
 * Smaller tests cover a swap, the state words and number wrap. Two tests also touch the disk: they
 * plan from names alone, then run in a temporary folder with the same starting counters. That
 * folder must be the working folder first, because the names carry no path.
 */
#include "core/RenamePlan.h"
#include "core/FileRename.h"
#include "core/RenameRun.h"

#include "TempFolder.h"

#include "BuiltInRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using names::NameOptions;
using planning::State;

namespace {

struct Entry {
    std::string name;
    // An unmarked entry gets no planned name, but the name it has stays held and can block a
    // marked one.
    bool marked = true;
};

// Rows fill these fields by position, so their order here is the format of the table. letterCase
// comes last with a default, so only the folded rows have to give it.
struct PlanCase {
    const char* name;
    Rule rule;
    std::function<void(NameOptions&)> options;
    // The first number goes into the name and the second into a numbered extension: { 98, 0 }
    // begins at shot98, { 0, 1 } at pic.001.
    names::NameCounters start;
    std::vector<Entry> entries;
    // These names take no part in the run, yet a new name that meets one is InUse.
    std::vector<std::string> subfolders;
    // The marked entries' new names and states, in run order.
    std::vector<std::pair<std::string, State>> planned;
    platform::LetterCase letterCase = platform::LetterCase::Exact;
};

// Leaves attachNumber alone, so a row that wants the bare text must switch it off itself.
void Serial(NameOptions& o, const std::string& text, int digits)
{
    o.serialText = text;
    o.numberDigits = digits;
}

// Run order decides some of these states. With s1.bmp second in the list, x.bmp has to wait for
// that name; with s1.bmp first, it has already moved to s0.bmp and x.bmp gets s1.bmp freely. The
// overlong name is 252 bytes of text plus the 5 of b.bmp, 257 in all.
const PlanCase kCases[] = {
    { "keep part, free names", Rule::KeepPart,
        [](NameOptions& o) {
            // CAP00012 keeps its last five characters and the text replaces the rest, giving
            // scene00012.
            o.keepText = "scene";
            o.keepPlaces = 5;
        },
        {}, { { "CAP00012.BMP" }, { "CAP00013.BMP" } }, {},
        { { "scene00012.BMP", State::Changed }, { "scene00013.BMP", State::Changed } } },
    { "serial with counters from their start", Rule::Serial,
        [](NameOptions& o) { Serial(o, "shot", 2); }, { 98, 0 },
        { { "a.bmp" }, { "b.bmp", false }, { "c.bmp" } }, {},
        { { "shot98.bmp", State::Changed }, { "shot99.bmp", State::Changed } } },
    { "numbered extensions", Rule::Serial,
        [](NameOptions& o) {
            // With attachNumber off the text stands alone and the count moves to the extension,
            // padded to three digits: 1 becomes 001.
            Serial(o, "pic", 2);
            o.attachNumber = false;
            o.changeExtension = true;
            o.sameExtension = false;
            o.extensionDigits = 3;
        },
        { 0, 1 }, { { "x.bmp" }, { "y.bmp" } }, {},
        { { "pic.001", State::Changed }, { "pic.002", State::Changed } } },
    { "the same name twice: the first is renamed, the second a duplicate", Rule::Serial,
        [](NameOptions& o) {
            // Without a number both entries ask for pic.bmp; x.bmp comes first and gets it.
            Serial(o, "pic", 2);
            o.attachNumber = false;
        },
        {}, { { "x.bmp" }, { "y.bmp" } }, {},
        { { "pic.bmp", State::Changed }, { "pic.bmp", State::Duplicate } } },
    { "unchanged name", Rule::Case, [](NameOptions& o) { o.upperCase = false; }, {},
        { { "lower.bmp" } }, {}, { { "lower.bmp", State::Unchanged } } },
    { "a change of letter case alone is free", Rule::Case,
        [](NameOptions& o) { o.upperCase = true; }, {}, { { "Cap.bmp" } }, {},
        { { "CAP.BMP", State::Changed } } },
    { "an empty name cannot be", Rule::Serial,
        [](NameOptions& o) {
            // The entry has no extension, so an empty text without a number leaves nothing to form
            // a name from.
            Serial(o, "", 2);
            o.attachNumber = false;
        },
        {}, { { "noext" } }, {}, { { "", State::InvalidName } } },
    { "a slash cannot be in a name", Rule::KeepPart, [](NameOptions& o) { o.keepText = "a/"; }, {},
        { { "b.bmp" } }, {}, { { "a/b.bmp", State::InvalidName } } },
    { "more than 255 bytes", Rule::KeepPart,
        [](NameOptions& o) { o.keepText = std::string(252, 'n'); }, {}, { { "b.bmp" } }, {},
        { { std::string(252, 'n') + "b.bmp", State::InvalidName } } },
    { "held by an unmarked entry", Rule::Serial, [](NameOptions& o) { Serial(o, "s", 1); },
        { 1, 0 }, { { "a.bmp" }, { "s1.bmp", false } }, {}, { { "s1.bmp", State::InUse } } },
    { "held by a subfolder", Rule::Serial, [](NameOptions& o) { Serial(o, "s", 1); }, { 1, 0 },
        { { "a.bmp" } }, { "s1.bmp" }, { { "s1.bmp", State::InUse } } },
    { "a chain: a name held by an entry that moves on later waits", Rule::Serial,
        [](NameOptions& o) { Serial(o, "s", 1); }, { 1, 0 }, { { "x.bmp" }, { "s1.bmp" } }, {},
        { { "s1.bmp", State::WaitsForOrder }, { "s2.bmp", State::Changed } } },
    { "a name freed earlier in the run is free", Rule::Serial,
        [](NameOptions& o) { Serial(o, "s", 1); }, { 0, 0 }, { { "s1.bmp" }, { "x.bmp" } }, {},
        { { "s0.bmp", State::Changed }, { "s1.bmp", State::Changed } } },
    { "names that do not decode keep their bytes", Rule::KeepPart,
        [](NameOptions& o) { o.keepText = "\xff"; }, {}, { { "\xfe.bmp" } }, {},
        { { "\xff\xfe.bmp", State::Changed } } },
    // A folder that folds letter case: names in other letter case meet.
    { "folded: held in other letter case by an unmarked entry", Rule::Serial,
        [](NameOptions& o) { Serial(o, "S", 1); }, { 1, 0 }, { { "a.bmp" }, { "s1.bmp", false } },
        {}, { { "S1.bmp", State::InUse } }, platform::LetterCase::Folded },
    { "folded: held in other letter case by a subfolder", Rule::Serial,
        [](NameOptions& o) { Serial(o, "s", 1); }, { 1, 0 }, { { "a.bmp" } }, { "S1.BMP" },
        { { "s1.bmp", State::InUse } }, platform::LetterCase::Folded },
    { "folded: a change of letter case alone is free", Rule::Case,
        [](NameOptions& o) { o.upperCase = true; }, {}, { { "Cap.bmp" } }, {},
        { { "CAP.BMP", State::Changed } }, platform::LetterCase::Folded },
    { "folded: names in other letter case are duplicates", Rule::Serial,
        [](NameOptions& o) {
            // Both entries keep their own extension, so the new names differ only in bmp against
            // BMP, which is one name once letter case is folded.
            Serial(o, "pic", 1);
            o.attachNumber = false;
        },
        {}, { { "x.bmp" }, { "y.BMP" } }, {},
        { { "pic.bmp", State::Changed }, { "pic.BMP", State::Duplicate } },
        platform::LetterCase::Folded },
    { "folded: held in other letter case by an entry that moves on later waits", Rule::Serial,
        [](NameOptions& o) { Serial(o, "s", 1); }, { 1, 0 }, { { "x.bmp" }, { "S1.BMP" } }, {},
        { { "s1.bmp", State::WaitsForOrder }, { "s2.BMP", State::Changed } },
        platform::LetterCase::Folded },
    { "exact: names in other letter case do not meet", Rule::Serial,
        [](NameOptions& o) { Serial(o, "S", 1); }, { 1, 0 }, { { "a.bmp" }, { "s1.bmp", false } },
        { "s1.BMP" }, { { "S1.bmp", State::Changed } } },
};

class PlanTable : public testing::TestWithParam<PlanCase> { };

// The plan holds marked entries only, so the index i runs along c.planned and not along c.entries.
TEST_P(PlanTable, GivesEachMarkedEntryItsNameAndState)
{
    const PlanCase& c = GetParam();
    NameOptions options;
    // Calling an empty std::function throws, so a row without options would keep the defaults
    // instead.
    if (c.options)
        c.options(options);
    std::vector<std::string> entries;
    std::vector<char> marks;
    for (const Entry& entry : c.entries) {
        entries.push_back(entry.name);
        marks.push_back(entry.marked ? 1 : 0);
    }
    platform::VolumeRules volume;
    // Taken from the row and not from a disk, so the folded rows give the same result on any file
    // system.
    volume.letterCase = c.letterCase;
    const planning::Plan plan = planning::Planner().Make(
        entries, marks, *RuleOf(c.rule, options), c.start, c.subfolders, volume);
    // Fatal, because the loop below indexes plan.names up to the expected length.
    ASSERT_EQ(plan.names.size(), c.planned.size());
    int problems = 0;
    for (std::size_t i = 0; i < c.planned.size(); ++i) {
        EXPECT_EQ(plan.names[i].newName, c.planned[i].first) << i;
        EXPECT_EQ(plan.names[i].state, c.planned[i].second) << i << " " << plan.names[i].newName;
        // The expected total is counted from the row's states, so a new row needs no figure of its
        // own.
        problems += planning::IsProblem(c.planned[i].second) ? 1 : 0;
    }
    EXPECT_EQ(plan.problems, problems);
}

// GoogleTest takes only letters, digits and underscores in a parameter's test name, and no name
// twice. "unchanged name" becomes unchanged_name; two rows that differ only in punctuation would
// collide.
std::string RowName(const testing::TestParamInfo<PlanCase>& info)
{
    std::string name = info.param.name;
    for (char& c : name) {
        // isalnum is undefined for negative values, which a plain char can hold.
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(States, PlanTable, testing::ValuesIn(kCases), RowName);

TEST(Plan, ASwapRenamesNeither)
{
    // a.x -> b.x while b.x -> a.x: the first waits for the second, which finds its name still
    // held by the first, left at its turn.
    const std::vector<std::string> entries = { "a.x", "b.x" };
    // The second value is the entry's index in the list; state and holder are left for JudgeNames
    // to fill in.
    std::vector<planning::PlannedName> plan = { { "b.x", 0 }, { "a.x", 1 } };
    // Judged directly, without a rule, since the two target names are already given.
    planning::JudgeNames(plan, entries, {});
    EXPECT_EQ(plan[0].state, State::WaitsForOrder);
    EXPECT_EQ(plan[0].holder, 1);
    EXPECT_EQ(plan[1].state, State::InUse);
    EXPECT_EQ(plan[1].holder, 0);
}

// STREQ compares bytes and not pointers, so the literals here must be in the same encoding as
// those behind StateText.
TEST(Plan, EveryStateHasItsWords)
{
    EXPECT_STREQ(planning::StateText(State::Unchanged), "変更なし");
    EXPECT_STREQ(planning::StateText(State::InvalidName), "使えない名前");
    EXPECT_STREQ(planning::StateText(State::Duplicate), "重複");
    EXPECT_STREQ(planning::StateText(State::InUse), "使用中");
    EXPECT_STREQ(planning::StateText(State::WaitsForOrder), "順序待ち");
    EXPECT_STREQ(planning::StateText(State::Changed), "変更");
}

// A run's steps over the listing entries with marks; the rename is the caller's.
renaming::RunSteps stepsOver(
    const std::vector<std::string>& entries, const std::vector<char>& marks)
{
    // The lambdas hold references to the caller's vectors, so both must outlive the steps; a
    // temporary list passed here would dangle.
    renaming::RunSteps steps;
    steps.isMarked = [&marks](int index) { return marks[static_cast<std::size_t>(index)] != 0; };
    steps.caption = [&entries](int index) { return entries[static_cast<std::size_t>(index)]; };
    return steps;
}

// The names the run tries, with every question answered "変更しない", are the plan's names.
TEST(Plan, TheRunTriesExactlyThePlannedNames)
{
    struct Options {
        const char* name;
        Rule rule;
        std::function<void(NameOptions&)> set;
        names::NameCounters start;
    };
    // The entries below make these rows meet obstacles. For "serial", x.bmp wants s1.bmp, which a
    // later entry holds; s1.bmp moves to s2.bmp; y.bmp wants s3.bmp, a folder; z.BMP wants s4.BMP,
    // which meets the unmarked s4.bmp only where letter case is folded.
    const Options table[] = {
        { "serial", Rule::Serial, [](NameOptions& o) { Serial(o, "s", 1); }, { 1, 0 } },
        { "one name for all", Rule::Serial,
            [](NameOptions& o) {
                Serial(o, "pic", 1);
                o.attachNumber = false;
            },
            {} },
        { "keep part with numbered extension", Rule::KeepPart,
            [](NameOptions& o) {
                // One kept character and a one-digit extension give kx.1, k1.2, ky.3 and kz.4.
                o.keepText = "k";
                o.keepPlaces = 1;
                o.changeExtension = true;
                o.sameExtension = false;
                o.extensionDigits = 1;
            },
            { 0, 1 } },
        { "upper case", Rule::Case, [](NameOptions& o) { o.upperCase = true; }, {} },
    };
    for (const Options& row : table) {
        // Made anew for each row, because the run renames the files. The guard is declared first,
        // so it exists before the ChDir below and is destroyed after the folder.
        WorkingFolderGuard workingFolder;
        TempFolder folder;
        folder.makeFolder("s3.bmp");
        const std::vector<std::string> entries = { "x.bmp", "s1.bmp", "y.bmp", "z.BMP", "s4.bmp" };
        const std::vector<char> marks = { 1, 1, 1, 1, 0 };
        for (const std::string& entry : entries)
            folder.makeFile(entry);
        // ChDir gives a false value on success. A failure must end the test here, or the bare
        // names would be looked up in some other folder.
        ASSERT_FALSE(platform::ChDir(folder.bare()));
        NameOptions options;
        row.set(options);
        // The plan sees only the names passed to it, so the subfolder on disk has to be listed
        // here as well.
        const planning::Plan plan = planning::Planner().Make(
            entries, marks, *RuleOf(row.rule, options), row.start, { "s3.bmp" });

        std::vector<std::pair<std::string, std::string>> tried;
        std::string oldName, newName;
        int answer = 0;
        renaming::RunSteps steps = stepsOver(entries, marks);
        // Each pair is noted before the rename is tried, so a name that ends up left still counts
        // as tried.
        steps.renameOne = [&](const std::string& from, const std::string& to) {
            tried.emplace_back(from, to);
            return renaming::RenameOne(
                from, to, { oldName, newName, answer }, [&] { answer = renaming::Left; });
        };
        // A copy, because RunRename advances the counters it is given and the row's start must
        // stay as the plan used it.
        names::NameCounters counters = row.start;
        renaming::RunRename(
            static_cast<int>(entries.size()), *RuleOf(row.rule, options), counters, steps);

        ASSERT_EQ(tried.size(), plan.names.size()) << row.name;
        for (std::size_t i = 0; i < tried.size(); ++i) {
            // The entry field leads from a planned name back to its place in the full list,
            // unmarked entries included.
            EXPECT_EQ(tried[i].first, entries[static_cast<std::size_t>(plan.names[i].entry)])
                << row.name;
            EXPECT_EQ(tried[i].second, plan.names[i].newName) << row.name;
        }
    }
}

// A rule whose names depend on the whole run, as a rule by capture time is: each marked name's
// first letter, with a tie number only where two marked entries would get one name.
class FirstLetterRule final : public names::NameRule {
public:
    // Needs two passes: whether the first of several equal letters gets a number depends on
    // entries after it, so the uses are counted before any number is added.
    void Prepare(const std::vector<std::string>& entries, const std::vector<char>& marks) override
    {
        ++prepared;
        // Sized to the whole list, so Name can index by list position; this also drops the names
        // of an earlier run. Unmarked entries keep an empty string.
        m_names.assign(entries.size(), {});
        std::map<std::string, int> uses;
        for (std::size_t i = 0; i < entries.size() && i < marks.size(); ++i)
            if (marks[i])
                ++uses[m_names[i] = entries[i].substr(0, 1)];
        std::map<std::string, int> seen;
        // The name is still the bare letter when it serves as key to both maps. With two marked
        // entries in a, they become a_1 and a_2, while a single b stays b.
        for (std::size_t i = 0; i < m_names.size(); ++i)
            if (i < marks.size() && marks[i] && uses[m_names[i]] > 1)
                m_names[i] += "_" + std::to_string(++seen[m_names[i]]);
    }
    // Only looks up what Prepare stored, ignoring the old name and the counters, so it must not be
    // called before Prepare.
    std::string Name(int entry, std::string_view, const names::NameCounters&) const override
    {
        return m_names[static_cast<std::size_t>(entry)] + ".bmp";
    }
    // Lets the test see how often the planner and the run have prepared the rule.
    int prepared = 0;

private:
    std::vector<std::string> m_names;
};

TEST(Plan, ARuleLearnsTheWholeRunBeforeItsNamesAndThePlanAndTheRunAgree)
{
    WorkingFolderGuard workingFolder;
    TempFolder folder;
    const std::vector<std::string> entries = { "a1.png", "b1.png", "a2.png", "a3.png", "c1.png" };
    // a3 is not marked: only the run's entries tie.
    const std::vector<char> marks = { 1, 1, 1, 0, 1 };
    for (const std::string& entry : entries)
        folder.makeFile(entry);
    ASSERT_FALSE(platform::ChDir(folder.bare()));
    FirstLetterRule rule;
    const planning::Plan plan = planning::Planner().Make(entries, marks, rule, {}, {});
    std::vector<std::string> planned;
    for (const planning::PlannedName& name : plan.names)
        planned.push_back(name.newName);
    const std::vector<std::string> expected = { "a_1.bmp", "b.bmp", "a_2.bmp", "c.bmp" };
    EXPECT_EQ(planned, expected);
    EXPECT_EQ(rule.prepared, 1);

    std::string oldName, newName;
    int answer = 0;
    renaming::RunSteps steps = stepsOver(entries, marks);
    // Any question would answer Stop, and the run would then return false, so the check below also
    // shows that no name was refused.
    steps.renameOne = [&](const std::string& from, const std::string& to) {
        return renaming::RenameOne(
            from, to, { oldName, newName, answer }, [&] { answer = renaming::Stop; });
    };
    names::NameCounters counters;
    EXPECT_TRUE(renaming::RunRename(static_cast<int>(entries.size()), rule, counters, steps));
    // The same rule object serves plan and run; the run prepares it again and does not rely on the
    // plan having done so.
    EXPECT_EQ(rule.prepared, 2);
    for (const std::string& name : expected)
        EXPECT_TRUE(folder.exists(name)) << name;
    EXPECT_TRUE(folder.exists("a3.png"));
}

// The wrap is judged from the start numbers, not from where the plan left the counters.
TEST(Plan, NumbersWrapOnlyPastTheirDigitsFromTheStart)
{
    NameOptions options;
    Serial(options, "s", 2);
    std::vector<std::string> entries;
    // With two digits from 0, the first 100 entries use 00 to 99, and the 101st needs 100, which
    // has three digits.
    for (int i = 0; i < 101; ++i)
        entries.push_back("f" + std::to_string(i) + ".bmp");
    std::vector<char> marks(entries.size(), 1);
    names::SerialRule rule(options);
    planning::Planner planner;
    // Leaves 100 marked entries, the most that fit; marking the last one again tips it over. The
    // same planner and rule serve both calls, so nothing of the first may leak into the second.
    marks.back() = 0;
    EXPECT_TRUE(planner.Make(entries, marks, rule, {}, {}).wraps.empty());
    marks.back() = 1;
    // The outer parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(planner.Make(entries, marks, rule, {}, {}).wraps,
        (std::vector<names::NumberWrap> { { 2, 3 } }));
}

} // namespace
