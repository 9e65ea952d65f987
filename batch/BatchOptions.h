#pragma once

// The command line of the batch mode: zezizuvoz rename [OPTIONS] FOLDER [-- NAME...],
// zezizuvoz undo [FOLDER] and zezizuvoz recover [--yes]. Read before anything else starts,
// so that a mistake is told in one line and nothing is touched.

#include "core/CaptureTime.h"
#include "core/DateNames.h"
#include "core/NameRules.h"
#include "core/SortKeys.h"
#include "core/VolumeRules.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace batch {

enum class Command { Rename, Undo, Recover };

/// The rule tab whose options the command line gives.
enum class RuleKind { KeepPart, Serial, Case, Date };

/// What zezizuvoz rename asks for, in the window's terms: its folder, the list as the window
/// would show it (order, filter), the marked files, and one rule tab's options.
struct RenameRequest {
    std::string folder; ///< absolute, without a final "/"
    std::string filter; ///< patterns as the window's filter takes them; empty shows all
    std::vector<std::string> names; ///< the files to rename, given after "--"; empty: all shown
    sorting::Key order = sorting::Key::Name;
    bool descending = false;
    RuleKind rule = RuleKind::Serial;
    names::NameOptions options;
    names::DateOptions date; ///< with RuleKind::Date
    names::NameCounters start; ///< the start numbers of the rule's spin fields
    bool json = false;
    bool apply = false;
    /// Chains and cycles of renames ordered so that each name is free at its turn, as the
    /// window's check box does.
    bool resolveChains = false;
};

/// The whole command line, judged.
struct Request {
    Command command = Command::Rename;
    bool help = false; ///< print the batch mode's help and nothing else
    RenameRequest rename;
    std::string undoFolder; ///< zezizuvoz undo FOLDER, absolute; empty: the newest run anywhere
    bool yes = false; ///< zezizuvoz recover --yes: undo what the cut-short run renamed
    /// Why the command line is refused, one line without the program's name; empty when not.
    std::string error;
};

/// True when the first argument names a batch command.
bool IsBatchCommand(std::string_view firstArgument);

/// The rule of one plan or run of request, made afresh for each; the date rule reads the
/// capture times through cache and takes names for one as letterCase does.
std::unique_ptr<names::NameRule> MakeRule(
    const RenameRequest& request, capture::Cache& cache, platform::LetterCase letterCase);

/// Reads the arguments after the program's name, the command first. Names and texts keep
/// their bytes, UTF-8 or not. A folder that does not exist or cannot be listed is refused here.
Request ReadRequest(const std::vector<std::string>& arguments);

/// The batch mode's help, ending in a line break.
std::string BatchHelpText();

} // namespace batch
