// The plan against the run: a small model of the run, every question answered "leave this
// file", played step by step over a table of cases and over thousands of random small folders
// and option sets; the real run on a temporary folder for some of them, and on exFAT and FAT
// volumes through FUSE.

#include "core/FileRename.h"
#include "core/RenamePlan.h"
#include "core/RenameRun.h"
#include "core/VolumeRules.h"

#include "TempFolder.h"
#include "core/CaseFreeVolume.h"

#include "BuiltInRules.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using names::NameOptions;
using planning::State;
using platform::LetterCase;
using platform::VolumeRules;

namespace {

struct Folder {
    std::vector<std::string> entries; ///< files, in list order
    std::vector<char> marks;
    std::vector<std::string> subfolders;
};

struct RunCase {
    std::string name;
    Folder folder;
    Rule rule = Rule::Serial;
    NameOptions options;
    names::NameCounters start;
};

// What the run does with one marked entry and, when it leaves it, what held the name.
struct Outcome {
    State state;
    int holder = -1;
    bool operator==(const Outcome&) const = default;
};

std::string describe(const RunCase& c)
{
    std::ostringstream out;
    out << c.name << ": rule " << static_cast<int>(c.rule) << " [";
    for (std::size_t i = 0; i < c.folder.entries.size(); ++i)
        out << (c.folder.marks[i] ? "*" : "") << c.folder.entries[i] << " ";
    out << "] folders [";
    for (const std::string& folder : c.folder.subfolders)
        out << folder << " ";
    out << "] serial '" << c.options.serialText << "' keep '" << c.options.keepText << "'";
    return out.str();
}

// The run as plainly as it can be said: at each marked entry's turn the folder is searched for
// another entry that the volume takes for the new name; none, and the file is renamed.
std::vector<Outcome> playRun(
    const RunCase& c, const std::vector<std::string>& newNames, const VolumeRules& volume)
{
    const Folder& folder = c.folder;
    std::vector<std::string> now = folder.entries;
    now.insert(now.end(), folder.subfolders.begin(), folder.subfolders.end());
    std::vector<int> entryAt; // by turn
    std::map<int, std::size_t> turnOf;
    for (std::size_t i = 0; i < folder.entries.size(); ++i) {
        if (folder.marks[i]) {
            turnOf[static_cast<int>(i)] = entryAt.size();
            entryAt.push_back(static_cast<int>(i));
        }
    }
    std::vector<bool> renamed(now.size(), false);
    const auto key
        = [&](const std::string& name) { return platform::CaseKey(volume.letterCase, name); };
    std::vector<Outcome> outcomes;
    for (std::size_t turn = 0; turn < entryAt.size(); ++turn) {
        const int entry = entryAt[turn];
        const std::string& newName = newNames[turn];
        if (newName == now[static_cast<std::size_t>(entry)]) {
            outcomes.push_back({ State::Unchanged });
            continue;
        }
        if (platform::FaultOfName(volume, newName) != platform::NameFault::None) {
            outcomes.push_back({ State::InvalidName });
            continue;
        }
        int holder = -1;
        for (std::size_t other = 0; other < now.size(); ++other) {
            if (static_cast<int>(other) != entry && key(now[other]) == key(newName))
                holder = static_cast<int>(other);
        }
        if (holder < 0) {
            now[static_cast<std::size_t>(entry)] = newName;
            renamed[static_cast<std::size_t>(entry)] = true;
            outcomes.push_back({ State::Changed });
            continue;
        }
        State state = State::InUse;
        if (renamed[static_cast<std::size_t>(holder)]) {
            state = State::Duplicate;
        } else if (turnOf.count(holder) && turnOf[holder] > turn) {
            const std::string& later = newNames[turnOf[holder]];
            if (later != now[static_cast<std::size_t>(holder)]
                && platform::FaultOfName(volume, later) == platform::NameFault::None
                && key(later) != key(now[static_cast<std::size_t>(holder)]))
                state = State::WaitsForOrder;
        }
        outcomes.push_back({ state, holder });
    }
    return outcomes;
}

planning::Plan planOf(const RunCase& c, const VolumeRules& volume)
{
    return planning::Planner().Make(c.folder.entries, c.folder.marks, *RuleOf(c.rule, c.options),
        c.start, c.folder.subfolders, volume);
}

// The folder the plan predicts: every name once, as the volume tells names apart.
void expectNoNameTwice(const RunCase& c, const planning::Plan& plan, const VolumeRules& volume)
{
    std::vector<std::string> after = c.folder.entries;
    for (const planning::PlannedName& planned : plan.names) {
        if (planned.state == State::Changed)
            after[static_cast<std::size_t>(planned.entry)] = planned.newName;
    }
    after.insert(after.end(), c.folder.subfolders.begin(), c.folder.subfolders.end());
    std::set<std::string> keys;
    for (const std::string& name : after)
        EXPECT_TRUE(keys.insert(platform::CaseKey(volume.letterCase, name)).second)
            << name << " twice; " << describe(c);
}

// Plan and model agree on every row; the counts are the plan's own.
void expectPlanFollowsRun(const RunCase& c, const VolumeRules& volume)
{
    const planning::Plan plan = planOf(c, volume);
    std::vector<std::string> newNames;
    for (const planning::PlannedName& planned : plan.names)
        newNames.push_back(planned.newName);
    const std::vector<Outcome> outcomes = playRun(c, newNames, volume);
    ASSERT_EQ(outcomes.size(), plan.names.size());
    int changes = 0;
    for (std::size_t turn = 0; turn < outcomes.size(); ++turn) {
        const planning::PlannedName& planned = plan.names[turn];
        EXPECT_EQ(planned.state, outcomes[turn].state)
            << "row " << turn << " " << planned.newName << "; " << describe(c);
        EXPECT_EQ(planned.holder, outcomes[turn].holder)
            << "row " << turn << " " << planned.newName << "; " << describe(c);
        changes += outcomes[turn].state == State::Changed ? 1 : 0;
    }
    EXPECT_EQ(plan.changes, changes) << describe(c);
    expectNoNameTwice(c, plan, volume);
}

RunCase serialCase(std::string name, Folder folder, std::string text, int digits, long long start,
    bool number = true)
{
    RunCase c { std::move(name), std::move(folder), Rule::Serial, {}, { start, 0 } };
    c.options.serialText = std::move(text);
    c.options.numberDigits = digits;
    c.options.attachNumber = number;
    return c;
}

Folder allMarked(std::vector<std::string> entries, std::vector<std::string> subfolders = {})
{
    Folder folder { std::move(entries), {}, std::move(subfolders) };
    folder.marks.assign(folder.entries.size(), 1);
    return folder;
}

VolumeRules volumeOf(LetterCase letterCase, bool windowsNames = false)
{
    VolumeRules volume;
    volume.letterCase = letterCase;
    volume.windowsNames = windowsNames;
    return volume;
}

struct SeenCase {
    RunCase run;
    VolumeRules volume;
    std::vector<State> states; ///< the plan's, in run order
};

std::vector<SeenCase> seenCases()
{
    std::vector<SeenCase> cases;
    const VolumeRules exact;
    const VolumeRules exFat = volumeOf(LetterCase::Folded, true);
    // Two entries want one name: the first in run order is renamed, the second asks.
    cases.push_back(
        { serialCase("one name for two", allMarked({ "a.bmp", "b.bmp" }), "pic", 2, 0, false),
            exact, { State::Changed, State::Duplicate } });
    // A swap, sorted descending: each waits on the other, neither moves.
    cases.push_back({ serialCase("swap", allMarked({ "shot01.bmp", "shot00.bmp" }), "shot", 2, 0),
        exact, { State::WaitsForOrder, State::InUse } });
    // A chain ending at an unmarked entry: nothing moves.
    {
        RunCase chain { "chain", { { "a.bmp", "xa.bmp", "xxa.bmp" }, { 1, 1, 0 }, {} },
            Rule::KeepPart, {}, {} };
        chain.options.keepText = "x";
        chain.options.keepPlaces = 8;
        cases.push_back({ chain, exact, { State::WaitsForOrder, State::InUse } });
    }
    // A chain whose end is free moves from its end only: the earlier ones have asked already.
    {
        RunCase chain { "free end", allMarked({ "a.bmp", "xa.bmp" }), Rule::KeepPart, {}, {} };
        chain.options.keepText = "x";
        chain.options.keepPlaces = 8;
        cases.push_back({ chain, exact, { State::WaitsForOrder, State::Changed } });
    }
    // A 5-cycle: the first waits, the others find names of entries left earlier.
    cases.push_back({ serialCase("5-cycle",
                          allMarked({ "s2.bmp", "s3.bmp", "s4.bmp", "s5.bmp", "s1.bmp" }), "s", 1,
                          1),
        exact, { State::WaitsForOrder, State::InUse, State::InUse, State::InUse, State::InUse } });
    // A time typed into the text: FAT and exFAT refuse ":".
    cases.push_back({ serialCase("a colon on exFAT", allMarked({ "a.bmp" }), "12:30", 1, 0), exFat,
        { State::InvalidName } });
    cases.push_back({ serialCase("a colon elsewhere", allMarked({ "a.bmp" }), "12:30", 1, 0), exact,
        { State::Changed } });
    // exFAT's up-case table: K (KELVIN SIGN) and k are two names, as are Å (ANGSTROM SIGN) and å.
    cases.push_back({ serialCase("kelvin sign beside k", { { "k.bmp", "a.bmp" }, { 0, 1 }, {} },
                          "\u212A", 1, 0, false),
        exFat, { State::Changed } });
    cases.push_back({ serialCase("angstrom sign beside a ring",
                          { { "\u00E5.bmp", "a.bmp" }, { 0, 1 }, {} }, "\u212B", 1, 0, false),
        exFat, { State::Changed } });
    cases.push_back(
        { serialCase("k beside k", { { "k.bmp", "a.bmp" }, { 0, 1 }, {} }, "K", 1, 0, false), exFat,
            { State::InUse } });
    // ς and Σ are one name: a change of case of the file's own name.
    {
        RunCase upper { "final sigma to upper case", allMarked({ "\u03C2.Bmp" }), Rule::Case, {},
            {} };
        upper.options.upperCase = true;
        cases.push_back({ upper, exFat, { State::Changed } });
        RunCase held = serialCase("sigma held as final sigma",
            { { "\u03C2.bmp", "a.bmp" }, { 0, 1 }, {} }, "\u03A3", 1, 0, false);
        cases.push_back({ held, exFat, { State::InUse } });
    }
    // No ASCII letter in the folder: é1 and É1 are one name on exFAT.
    cases.push_back({ serialCase("e acute in other case", { { "\u00E91", "x" }, { 0, 1 }, {} },
                          "\u00C9", 1, 1, true),
        exFat, { State::InUse } });
    cases.push_back({ serialCase("e acute on an exact volume", { { "\u00E91", "x" }, { 0, 1 }, {} },
                          "\u00C9", 1, 1, true),
        exact, { State::Changed } });
    // A subfolder holds a name for good.
    cases.push_back({ serialCase("subfolder", allMarked({ "a.bmp" }, { "s1.bmp" }), "s", 1, 1),
        exact, { State::InUse } });
    return cases;
}

TEST(PlanAgainstRun, SeenCases)
{
    for (const SeenCase& seen : seenCases()) {
        SCOPED_TRACE(seen.run.name);
        expectPlanFollowsRun(seen.run, seen.volume);
        const planning::Plan plan = planOf(seen.run, seen.volume);
        ASSERT_EQ(plan.names.size(), seen.states.size());
        for (std::size_t turn = 0; turn < seen.states.size(); ++turn)
            EXPECT_EQ(plan.names[turn].state, seen.states[turn]) << turn;
    }
}

// Random small folders and option sets, with names built to meet.
class RandomCases {
public:
    explicit RandomCases(unsigned seed)
        : m_random(seed)
    {
    }

    RunCase next(const VolumeRules& volume)
    {
        RunCase c;
        c.name = "random " + std::to_string(++m_count);
        std::set<std::string> keys;
        const int files = pick(1, 7);
        while (static_cast<int>(c.folder.entries.size()) < files) {
            const std::string name = randomName();
            if (platform::FaultOfName(volume, name) != platform::NameFault::None
                || !keys.insert(platform::CaseKey(volume.letterCase, name)).second)
                continue;
            c.folder.entries.push_back(name);
            c.folder.marks.push_back(pick(0, 3) > 0 ? 1 : 0);
        }
        for (int folders = pick(0, 4) - 2; folders > 0; --folders) {
            const std::string name = randomName();
            if (platform::FaultOfName(volume, name) == platform::NameFault::None
                && keys.insert(platform::CaseKey(volume.letterCase, name)).second)
                c.folder.subfolders.push_back(name);
        }
        c.rule = static_cast<Rule>(pick(0, 2));
        NameOptions& o = c.options;
        o.serialText = oneOf({ "", "s", "S", "a", "x", "shot", "\u212A", "\u03A3", "a:b", "n." });
        o.numberDigits = pick(1, 2);
        o.attachNumber = pick(0, 3) > 0;
        o.textInFront = pick(0, 1) == 1;
        o.keepText = oneOf({ "", "x", "s", "X", "a" });
        o.keepPlaces = pick(1, 4);
        o.keepFromFront = pick(0, 1) == 1;
        o.upperCase = pick(0, 1) == 1;
        o.changeExtension = pick(0, 4) == 0;
        o.sameExtension = pick(0, 1) == 1;
        o.extensionText = oneOf({ "bmp", "BMP", "" });
        o.extensionDigits = 1;
        c.start = { pick(0, 3), pick(0, 2) };
        return c;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    std::string oneOf(std::initializer_list<const char*> texts)
    {
        return *(texts.begin() + pick(0, static_cast<int>(texts.size()) - 1));
    }
    std::string randomName()
    {
        std::string stem = oneOf({ "a", "A", "s", "S", "s0", "s1", "S1", "s2", "s3", "x", "xa",
            "xxa", "k", "\u212A", "\u03C2", "\u03A3", "\u00E9", "\u00C9", "shot00", "shot01",
            "\xff", "a\xfe", "n." });
        if (pick(0, 9) == 0)
            stem = std::string(static_cast<std::size_t>(pick(248, 253)), 'n') + stem;
        return stem + oneOf({ ".bmp", ".BMP", ".bmp", "" });
    }

    std::mt19937 m_random;
    int m_count = 0;
};

std::vector<VolumeRules> modelVolumes()
{
    VolumeRules fat = volumeOf(LetterCase::Ascii, true);
    fat.asciiOnly = true;
    VolumeRules exFat = volumeOf(LetterCase::Folded, true);
    exFat.trailingDotDropped = true;
    return { VolumeRules {}, volumeOf(LetterCase::Folded), exFat, fat };
}

TEST(PlanAgainstRun, ThousandsOfRandomFolders)
{
    RandomCases cases(20261220);
    for (const VolumeRules& volume : modelVolumes()) {
        for (int i = 0; i < 1000; ++i) {
            const RunCase c = cases.next(volume);
            expectPlanFollowsRun(c, volume);
            if (testing::Test::HasFailure())
                return;
        }
    }
}

// The real run in the working folder, every question answered "leave": each marked entry's
// state as the run met it.
std::vector<State> runForReal(const RunCase& c)
{
    std::vector<State> states;
    std::string oldName, newName;
    int answer = 0;
    renaming::RunSteps steps;
    steps.isMarked
        = [&](int index) { return c.folder.marks[static_cast<std::size_t>(index)] != 0; };
    steps.caption = [&](int index) { return c.folder.entries[static_cast<std::size_t>(index)]; };
    steps.renameOne = [&](const std::string& from, const std::string& to) {
        bool asked = false;
        const renaming::Outcome result
            = renaming::RenameOne(from, to, { oldName, newName, answer }, [&] {
                  asked = true;
                  answer = renaming::Left;
              });
        states.push_back(asked ? State::InUse : from == to ? State::Unchanged : State::Changed);
        return result;
    };
    names::NameCounters counters = c.start;
    renaming::RunRename(
        static_cast<int>(c.folder.entries.size()), *RuleOf(c.rule, c.options), counters, steps);
    return states;
}

// What the plan's states say of the run: renamed, unchanged or asked.
std::vector<State> asRunMeetsThem(const planning::Plan& plan)
{
    std::vector<State> states;
    for (const planning::PlannedName& planned : plan.names)
        states.push_back(planning::IsProblem(planned.state) ? State::InUse : planned.state);
    return states;
}

// Makes the case's folder in the working folder, runs it for real and compares.
void expectRunDoesWhatThePlanSays(const RunCase& c, const VolumeRules& volume)
{
    for (const std::string& entry : c.folder.entries) {
        const int fd = ::open(entry.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << entry << "; " << describe(c);
        ::close(fd);
    }
    for (const std::string& folder : c.folder.subfolders)
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
    const planning::Plan plan = planOf(c, volume);
    EXPECT_EQ(runForReal(c), asRunMeetsThem(plan)) << describe(c);
    std::vector<std::string> after = c.folder.entries;
    for (const planning::PlannedName& planned : plan.names) {
        if (planned.state == State::Changed)
            after[static_cast<std::size_t>(planned.entry)] = planned.newName;
    }
    after.insert(after.end(), c.folder.subfolders.begin(), c.folder.subfolders.end());
    EXPECT_EQ(EntriesOf("."), std::set<std::string>(after.begin(), after.end())) << describe(c);
}

TEST(PlanAgainstRun, TheRealRunOnATemporaryFolder)
{
    WorkingFolderGuard workingFolder;
    RandomCases cases(7);
    const VolumeRules exact;
    for (const SeenCase& seen : seenCases()) {
        if (seen.volume.letterCase != LetterCase::Exact || seen.volume.windowsNames)
            continue;
        TempFolder folder;
        ASSERT_FALSE(platform::ChDir(folder.bare()));
        expectRunDoesWhatThePlanSays(seen.run, exact);
    }
    for (int i = 0; i < 200 && !testing::Test::HasFailure(); ++i) {
        TempFolder folder;
        ASSERT_FALSE(platform::ChDir(folder.bare()));
        expectRunDoesWhatThePlanSays(cases.next(exact), exact);
    }
}

// The same on memory cards: the volume's rules as the listing learns them, the run for real.
class PlanOnCaseFreeVolume : public testing::TestWithParam<VolumeKind> {
protected:
    void SetUp() override
    {
        if (!volume.whyNot().empty())
            GTEST_SKIP() << volumeKindText(GetParam())
                         << " volume not available: " << volume.whyNot();
    }
    void TearDown() override { ::chdir("/"); }

    // A fresh folder on the volume for one case, made the working folder; its rules.
    VolumeRules enter(const std::string& name)
    {
        const std::string folder = volume / name;
        EXPECT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
        EXPECT_FALSE(platform::ChDir(folder));
        return platform::RulesOfVolume(folder);
    }

    WorkingFolderGuard workingFolder;
    CaseFreeVolume volume { GetParam() };
};

TEST_P(PlanOnCaseFreeVolume, PreviewStatesAreTheRunsOutcomes)
{
    int number = 0;
    for (const SeenCase& seen : seenCases()) {
        VolumeRules rules = enter("seen" + std::to_string(++number));
        bool fits = true;
        for (const std::string& name : seen.run.folder.entries)
            fits = fits && platform::FaultOfName(rules, name) == platform::NameFault::None;
        if (!fits)
            continue;
        SCOPED_TRACE(seen.run.name);
        // The listing's look at the folder decides the case, as the main window's does.
        for (const std::string& entry : seen.run.folder.entries)
            ::close(::open(entry.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        rules = platform::RulesOfFolder("./", seen.run.folder.entries, {});
        for (const std::string& entry : seen.run.folder.entries)
            ::unlink(entry.c_str());
        expectRunDoesWhatThePlanSays(seen.run, rules);
    }
    RandomCases cases(GetParam() == VolumeKind::ExFat ? 11 : 13);
    for (int i = 0; i < 60 && !testing::Test::HasFailure(); ++i) {
        VolumeRules rules = enter("random" + std::to_string(i));
        // Every volume of this kind folds; the listing of an empty folder cannot tell.
        rules.letterCase = GetParam() == VolumeKind::ExFat ? LetterCase::Folded : LetterCase::Ascii;
        expectRunDoesWhatThePlanSays(cases.next(rules), rules);
    }
}

// A time typed into the text: refused before any call on the file, for the reason it is.
TEST_P(PlanOnCaseFreeVolume, TheRunRefusesWhatTheVolumeRefusesBeforeAnyCall)
{
    enter("refused");
    ::close(::open("a.bmp", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    std::string oldName, newName;
    int answer = 0;
    std::error_code failure;
    int mode = -1;
    const int result
        = renaming::RenameOne("a.bmp", "12:30.bmp", { oldName, newName, answer, &failure }, [&] {
              mode = answer;
              answer = renaming::Left;
          });
    EXPECT_EQ(result, renaming::Left);
    EXPECT_EQ(mode, renaming::RenameFailed);
    EXPECT_EQ(failure, std::errc::invalid_argument);
    EXPECT_EQ(EntriesOf("."), std::set<std::string> { "a.bmp" });
}

INSTANTIATE_TEST_SUITE_P(Volumes, PlanOnCaseFreeVolume,
    testing::Values(VolumeKind::ExFat, VolumeKind::Fat),
    [](const testing::TestParamInfo<VolumeKind>& info) { return volumeKindText(info.param); });

} // namespace
