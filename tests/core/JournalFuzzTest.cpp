// A short fuzzer of the journal: the kept seeds, changed at random (bytes, lines, records that
// are sealed again so that their checksums pass), go through everything that reads a journal
// at start and at undo. Whatever the journal says, no file is lost, none is emptied, nothing
// leaves the folder, and where the checksums do not pass no name is made that the seed did not
// hold. Run under ASan in the suite; a fixed seed, so that a failure comes back.

#include "JournalTestRun.h"

#include <dirent.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

using namespace platform;

namespace {

std::vector<std::string> seedFiles()
{
    std::vector<std::string> names;
    DIR* folder = ::opendir(ZEZ_JOURNAL_CORPUS);
    while (const dirent* entry = folder ? ::readdir(folder) : nullptr) {
        const std::string name = entry->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".txt")
            names.push_back(std::string(ZEZ_JOURNAL_CORPUS) + "/" + name);
    }
    if (folder)
        ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// The folder as the seeds know it: a renamed file, one under its temporary name beside an
// empty placeholder, one under two names.
void makeFolder(const std::string& folder)
{
    for (const std::string& name : EntriesOf(folder))
        ::unlink((folder + "/" + name).c_str());
    WriteText(folder + "/new1", "picture one");
    WriteText(folder + "/tmp2", "picture two");
    WriteText(folder + "/new2", "");
    WriteText(folder + "/old3", "picture three");
    ASSERT_EQ(::link((folder + "/old3").c_str(), (folder + "/new3").c_str()), 0);
}

std::string identityFields(const std::string& path, bool versionOne)
{
    const std::optional<FileIdentity> identity = [&] {
        WorkingFolderGuard here;
        return IdentityOf(path);
    }();
    if (!identity)
        return "0 0 0 0 0";
    std::string fields = std::to_string(DeviceOf(path)) + " " + std::to_string(identity->inode);
    if (!versionOne)
        fields += " " + std::to_string(identity->size) + " " + std::to_string(identity->modified)
            + " " + std::to_string(identity->born);
    return fields;
}

// The seed's records with the folder's real identities in place of its marks.
std::vector<std::string> recordsOf(const std::string& seed, const std::string& folder)
{
    std::ifstream in(seed);
    std::vector<std::string> records;
    const bool versionOne = [&] {
        std::string first;
        std::getline(in, first);
        records.push_back(first);
        return first == "zezizuvoz-journal 1";
    }();
    for (std::string line; std::getline(in, line);) {
        for (std::size_t at; (at = line.find("@FOLDER@")) != std::string::npos;)
            line.replace(at, 8,
                EscapeJournalField(folder) + " " + std::to_string(DeviceOf(folder)) + " "
                    + std::to_string(InodeOf(folder))
                    + (versionOne ? "" : " 0 " + std::string(HasStableInodes(folder) ? "1" : "0")));
        for (std::size_t at; (at = line.find("@ID")) != std::string::npos;) {
            const bool one = line.compare(at, 5, "@ID1:") == 0;
            const std::size_t start = at + (one ? 5 : 4);
            const std::size_t end = line.find('@', start);
            line.replace(at, end + 1 - at,
                identityFields(folder + "/" + line.substr(start, end - start), one));
        }
        records.push_back(line);
    }
    return records;
}

std::string textOf(const std::vector<std::string>& records)
{
    if (records.empty() || records[0] != "zezizuvoz-journal 1")
        return JoinJournal(records);
    std::string text;
    for (const std::string& record : records)
        text += record + "\n";
    return text;
}

// One change of the kind a damaged disk or a careless hand makes.
class Mutator {
public:
    explicit Mutator(unsigned seed)
        : m_random(seed)
    {
    }

    std::string bytes(std::string text)
    {
        if (text.empty())
            return text;
        const std::size_t at = pick(text.size());
        switch (pick(5)) {
        case 0:
            text[at] = static_cast<char>(text[at] ^ (1 << pick(8)));
            break;
        case 1:
            text.insert(at, 1, interesting());
            break;
        case 2:
            text.erase(at, 1 + pick(16));
            break;
        case 3:
            text.resize(at);
            break;
        default:
            text.insert(at, text.substr(pick(text.size()), pick(64)));
            break;
        }
        return text;
    }

    std::vector<std::string> records(std::vector<std::string> records)
    {
        if (records.size() < 2)
            return records;
        const std::size_t at = 1 + pick(records.size() - 1);
        switch (pick(5)) {
        case 0:
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 1:
            records.insert(records.begin() + static_cast<std::ptrdiff_t>(at),
                records[1 + pick(records.size() - 1)]);
            break;
        case 2:
            std::swap(records[at], records[1 + pick(records.size() - 1)]);
            break;
        default: {
            std::string& record = records[at];
            const char* pieces[] = { "%00", "%2F", "..", " ", "%", "%zz", "-1",
                "99999999999999999999", "R", "T", "L", "P", "N", "end", "undoes", "folder /" };
            record.insert(
                record.empty() ? 0 : pick(record.size()), pieces[pick(std::size(pieces))]);
            break;
        }
        }
        return records;
    }

private:
    std::size_t pick(std::size_t below)
    {
        return below == 0 ? 0 : static_cast<std::size_t>(m_random() % below);
    }
    char interesting()
    {
        const char bytes[] = { '\0', '\n', ' ', '%', '/', '\xFF', 'R', '0' };
        return bytes[pick(sizeof bytes)];
    }

    std::mt19937 m_random;
};

std::map<std::string, std::string> contentsOf(const std::string& folder)
{
    std::map<std::string, std::string> contents;
    for (const std::string& name : EntriesOf(folder))
        contents[name] = ReadText(folder + "/" + name);
    return contents;
}

} // namespace

TEST(JournalFuzz, NoJournalLosesAFile)
{
    WorkingFolderGuard workingFolder;
    TempFolder state;
    const StateFolderGuard stateGuard(state.bare());
    // The run's folder inside one of the test's own, so that a name with "/" would show.
    TempFolder parent;
    parent.makeFolder("folder");
    const std::string folder = parent / "folder";
    const std::vector<std::string> seeds = seedFiles();
    ASSERT_GE(seeds.size(), 4u) << ZEZ_JOURNAL_CORPUS;
    ASSERT_EQ(::mkdir(JournalFolder().substr(0, JournalFolder().rfind('/')).c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(JournalFolder().c_str(), 0700), 0);
    const std::string journal = JournalFolder() + "/1700000000000000001-4242.journal";

    Mutator mutate(27);
    constexpr int rounds = 500;
    for (int round = 0; round < rounds; ++round) {
        makeFolder(folder);
        const std::map<std::string, std::string> before = contentsOf(folder);
        std::vector<std::string> records
            = recordsOf(seeds[static_cast<std::size_t>(round) % seeds.size()], folder);
        // Half the changes are sealed again: the parser meets records whose checksums pass.
        const bool sealed = round % 2 == 0;
        const bool versionOne = records[0] == "zezizuvoz-journal 1";
        const std::string text
            = sealed ? textOf(mutate.records(records)) : mutate.bytes(textOf(records));
        for (const std::string& name : EntriesOf(JournalFolder()))
            ::unlink((JournalFolder() + "/" + name).c_str());
        WriteText(journal, text);

        if (const std::optional<JournalContents> unfinished = UnfinishedJournal(true)) {
            RepairUnfinishedRun(*unfinished);
            if (RenamesInPlace(*unfinished) > 0)
                UndoRun(*unfinished, {});
        }
        if (const UndoOffer offer = FindRunToUndo(true); offer.run)
            UndoRun(*offer.run, {});

        const std::map<std::string, std::string> after = contentsOf(folder);
        std::multiset<std::string> wanted, found;
        for (const auto& [name, content] : before)
            if (!content.empty())
                wanted.insert(content);
        for (const auto& [name, content] : after)
            if (!content.empty())
                found.insert(content);
        // A second name of one file may go; a picture never.
        for (const std::string& content : wanted)
            ASSERT_TRUE(found.count(content) != 0) << round << " lost " << content << "\n" << text;
        ASSERT_LE(after.size(), before.size() + 1) << round << "\n" << text;
        ASSERT_EQ(EntriesOf(parent.bare()), std::set<std::string> { "folder" }) << round;
        if (!sealed && !versionOne) {
            // Only the seed's own names, and the old names its records give back.
            for (const auto& [name, content] : after)
                ASSERT_TRUE(before.count(name) || name.rfind("old", 0) == 0 || name == "OLD3"
                    || name == "NEW1")
                    << round << " made " << name << "\n"
                    << text;
        }
    }
}
