/*
 * Turns the batch command line into a Request, and a filled RenameRequest into the naming rule
 * that serves it. ReadRequest picks the command and passes the remaining arguments to that
 * command's reader, which builds its own QCommandLineParser and answers help before it asks for
 * anything required. Mistakes travel as text: an empty string means success, and the first reason
 * found ends the reading and lands in the request's error. MakeRule comes afterwards and needs the
 * folder that the reading filled in.
 */
#include "batch/BatchOptions.h"

#include "core/OpenFolder.h"

#include <QCommandLineParser>

#include <charconv>
#include <optional>

namespace batch {

namespace {

// Each byte of an argument as one character, so that names and texts that are not UTF-8 come
// back from the parser byte for byte; option names are ASCII and read the same.
QString fromBytes(std::string_view bytes)
{
    // Latin-1 maps the bytes 0x00 to 0xFF onto U+0000 to U+00FF one for one: byte 0xE3 becomes
    // U+00E3, and toBytes turns it back into 0xE3.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Exact only for characters up to U+00FF, which is what fromBytes makes; text from elsewhere may
// lose characters.
std::string toBytes(const QString& text)
{
    return text.toLatin1().toStdString();
}

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// The options, each with the rule it belongs to ("" for options of every rule).
struct RenameOption {
    const char* name;
    // The text only tells addOption that a value is expected; the words allowed are checked in
    // RenameReader.
    const char* value; // empty: a flag
    const char* rule;
};

// The table both registers the options with the parser and lets RenameReader refuse an option
// given with another rule, so a new option needs its row here. The option that chooses a rule
// bears the rule's own name. "ext-start" is the one splitTwoValues makes out of the second value
// of --ext-number.
constexpr RenameOption kRenameOptions[] = {
    { "keep", "front|back", "keep" },
    { "chars", "N", "keep" },
    { "text", "TEXT", "keep" },
    { "serial", "TEXT", "serial" },
    { "digits", "N", "serial" },
    { "start", "N", "serial" },
    { "number-first", "", "serial" },
    { "no-number", "", "serial" },
    { "case", "upper|lower|keep", "case" },
    { "half-width-ascii", "", "case" },
    { "full-width-kana", "", "case" },
    { "nfc", "", "case" },
    { "from-shift-jis", "", "case" },
    { "date", "FORMAT", "date" },
    { "before", "TEXT", "date" },
    { "after", "TEXT", "date" },
    { "ties", "N", "date" },
    { "ext", "TEXT", "" },
    { "ext-number", "DIGITS", "" },
    { "ext-start", "START", "" },
    { "filter", "PATTERNS", "" },
    { "order", "name|natural|ext|mtime|capture", "" },
    { "descending", "", "" },
    { "json", "", "" },
    { "apply", "", "" },
    { "resolve-chains", "", "" },
};

// Each word is at once an option name and the value of the table's rule column. A new one also
// needs its branch in RenameReader::read, where the last branch takes whatever the others did not.
constexpr const char* kRules[] = { "keep", "serial", "case", "date" };

// "--ext-number DIGITS START" is the one option with two values: the parser takes one, so
// the second becomes an option of its own. Empty when START is missing.
std::optional<std::vector<std::string>> splitTwoValues(const std::vector<std::string>& arguments)
{
    std::vector<std::string> split;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        if (argument == "--ext-number") {
            // Two more arguments must follow. With three arguments in all and the option at index
            // 1, 1 + 2 is not below 3, so START is missing.
            if (at + 2 >= arguments.size())
                return std::nullopt;
            // "--ext-number 3 10" becomes "--ext-number=3" and "--ext-start=10". Joined by "=",
            // each value stays with its option.
            split.push_back("--ext-number=" + arguments[at + 1]);
            split.push_back("--ext-start=" + arguments[at + 2]);
            // Steps over the two values; the loop's own increment steps over the option.
            at += 2;
        } else if (argument.rfind("--ext-number=", 0) == 0) {
            // Here DIGITS is already joined to the option, so only START has to follow.
            if (at + 1 >= arguments.size())
                return std::nullopt;
            split.push_back(argument);
            split.push_back("--ext-start=" + arguments[++at]);
        } else {
            split.push_back(argument);
        }
    }
    return split;
}

// A whole number from low to high, or why not.
std::optional<long long> readNumber(const std::string& option, const std::string& text,
    long long low, long long high, std::string& error)
{
    // option is the option's name, and the value's own name for an option of two.

    long long number = 0;
    // The end pointer is needed again below, to see whether the whole text was read.
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, number);
    // The number must fill the whole text: "12a" stops at the "a", and "+5" fails because
    // from_chars takes no plus sign. A number too large for long long sets the failure code, so it
    // is refused like one outside the range.
    if (text.empty() || failure != std::errc() || stop != end || number < low || number > high) {
        error = "--" + option + " is a whole number from " + std::to_string(low) + " to "
            + std::to_string(high) + ", not " + quoted(text);
        return std::nullopt;
    }
    return number;
}

// The one word of choices that text is, or why not.
std::optional<std::size_t> readChoice(const std::string& option, const std::string& text,
    const std::vector<std::string_view>& choices, std::string& error)
{
    // The match is exact, letter case included. The index that comes back follows the caller's
    // list, so callers depend on the order of the words they pass.
    for (std::size_t at = 0; at < choices.size(); ++at)
        if (text == choices[at])
            return at;
    // The reason names every choice, as in "--keep takes one of front, back, not 'top'".
    std::string list;
    for (const std::string_view choice : choices)
        list += (list.empty() ? "" : ", ") + std::string(choice);
    error = "--" + option + " takes one of " + list + ", not " + quoted(text);
    return std::nullopt;
}

// The folder the command works in, or why there is none; a file is no folder here.
std::string readFolder(const std::string& given, std::string& folder)
{
    // The result is the reason, empty on success, and folder is written only then. The caller can
    // therefore store the result directly as the request's error.
    const platform::FolderToOpen open = platform::FolderToOpenFor(given);
    if (open.error) {
        // A path that does not exist and one that leads through a file get the same plain words;
        // other errors keep the system's message.
        const bool missing = open.error == std::errc::no_such_file_or_directory
            || open.error == std::errc::not_a_directory;
        return given + ": " + (missing ? "no such folder" : open.error.message());
    }
    // A path to a file is resolved without an error and is told apart only by this flag.
    if (open.fromFile)
        return given + ": not a folder";
    folder = open.folder;
    return {};
}

// Why the date rule's options make no names, in the terminal's words; empty when they make them.
std::string dateFault(const names::DateCheck& check)
{
    // NotRead and None share the empty answer, so neither stops the command.
    switch (check.fault) {
    case names::DateFault::UnknownField:
        return "--date: " + check.field + " is no field of a date";
    case names::DateFault::UnfinishedField:
        return "--date: a '%' ends the format (write %% for a percent sign)";
    case names::DateFault::EmptyName:
        return "--date: no field and no text: the names would be their extensions alone";
    case names::DateFault::NotAName:
        return "--date: a name cannot hold '/' or NUL";
    case names::DateFault::TooLong:
        return "--date: the names would be too long";
    case names::DateFault::NotRead:
    case names::DateFault::None:
        break;
    }
    return {};
}

// Checks the parsed options against each other and fills a RenameRequest from them. It keeps only
// a reference to the parser, which must outlive it and must have parsed already. When read returns
// a reason, the request may be partly filled and is not to be used.
class RenameReader {
public:
    explicit RenameReader(QCommandLineParser& parser)
        : m_parser(parser)
    {
    }

    bool set(const char* name) const { return m_parser.isSet(QLatin1String(name)); }
    std::string value(const char* name) const
    {
        return toBytes(m_parser.value(QLatin1String(name)));
    }

    // Fills request from the parsed options; the reason when they do not make one rule.
    std::string read(RenameRequest& request)
    {
        // readNumber and readChoice write their reason here, and it is returned as soon as one of
        // them gives no value.
        std::string error;
        const char* rule = nullptr;
        // The loop does not stop at the first rule found, because a second one has to be noticed
        // and named in the message.
        for (const char* candidate : kRules) {
            if (!set(candidate))
                continue;
            if (rule)
                return std::string("one rule at a time: --") + rule + " or --" + candidate;
            rule = candidate;
        }
        if (!rule)
            return "choose a rule: --keep, --serial, --case or --date";
        for (const RenameOption& option : kRenameOptions) {
            // Options with an empty rule column go with every rule at this point. "--keep front
            // --digits 3" stops here with "--digits belongs to --serial, not to --keep".
            if (*option.rule && std::string_view(option.rule) != rule && set(option.name))
                return std::string("--") + option.name + " belongs to --" + option.rule
                    + ", not to --" + rule;
        }
        names::NameOptions& options = request.options;
        if (std::string_view(rule) == "keep") {
            request.rule = RuleKind::KeepPart;
            const auto side = readChoice("keep", value("keep"), { "front", "back" }, error);
            if (!side)
                return error;
            // Index 0 is "front" in the list passed above.
            options.keepFromFront = *side == 0;
            // The test is whether the option was given, not whether it has text: --text '' is set
            // with an empty value and passes, while leaving it out is refused.
            if (!set("text"))
                return "--keep needs --text TEXT, the new text beside the kept piece "
                       "(--text '' for none)";
            options.keepText = value("text");
            // Without the option, the value that RenameRequest starts with stays. The other
            // optional numbers work the same way.
            if (set("chars")) {
                const auto chars = readNumber("chars", value("chars"), 1, 256, error);
                if (!chars)
                    return error;
                options.keepPlaces = static_cast<int>(*chars);
            }
        } else if (std::string_view(rule) == "serial") {
            request.rule = RuleKind::Serial;
            options.serialText = value("serial");
            // Both flags are named for the opposite of their option, so giving the option switches
            // them off.
            options.attachNumber = !set("no-number");
            options.textInFront = !set("number-first");
            if (set("digits")) {
                const auto digits = readNumber("digits", value("digits"), 1, 8, error);
                if (!digits)
                    return error;
                options.numberDigits = static_cast<int>(*digits);
            }
            if (set("start")) {
                // The upper limit is the largest number of eight digits, matching the eight that
                // --digits allows at most.
                const auto start = readNumber("start", value("start"), 0, 99999999, error);
                if (!start)
                    return error;
                request.start.name = *start;
            }
        } else if (std::string_view(rule) == "date") {
            request.rule = RuleKind::Date;
            // The fields are filled by position: format, text before, text after, and no tie
            // digits unless --ties sets them below.
            request.date = { value("date"), value("before"), value("after"), 0 };
            if (set("ties")) {
                const auto ties = readNumber("ties", value("ties"), 0, 8, error);
                if (!ties)
                    return error;
                request.date.tieDigits = static_cast<int>(*ties);
            }
            // Checked only after --ties is read, so that the check sees the date options complete.
            if (std::string why = dateFault(names::CheckDateOptions(request.date)); !why.empty())
                return why;
        } else {
            request.rule = RuleKind::Case;
            const auto letterCase
                = readChoice("case", value("case"), { "upper", "lower", "keep" }, error);
            if (!letterCase)
                return error;
            // The indexes are 0 for upper, 1 for lower and 2 for keep. Lower has no flag of its
            // own: it is the case where both of these are false.
            options.upperCase = *letterCase == 0;
            options.keepCase = *letterCase == 2;
            // Filled by position, so these four must stay in the order of the fields of forms.
            options.forms = { set("half-width-ascii"), set("full-width-kana"), set("nfc"),
                set("from-shift-jis") };
            // The window's case tab says the extension settings do not apply to it.
            for (const char* extension : { "ext", "ext-number" })
                if (set(extension))
                    return std::string("--") + extension + " does not apply to --case";
        }
        // Each of the two sets the same extension options in its own way, so only one can hold.
        if (set("ext") && set("ext-number"))
            return "--ext or --ext-number, not both";
        if (set("ext")) {
            options.changeExtension = true;
            // True gives all files the one extension text; the numbered extension below sets it to
            // false.
            options.sameExtension = true;
            options.extensionText = value("ext");
        }
        if (set("ext-number")) {
            // The value's name goes along with the option's, so the message can tell which of the
            // two is wrong: "--ext-number DIGITS is a whole number from 1 to 8, not '9'".
            const auto digits = readNumber("ext-number DIGITS", value("ext-number"), 1, 8, error);
            if (!digits)
                return error;
            // The start is present whenever --ext-number is, because splitTwoValues adds the two
            // together.
            const auto start
                = readNumber("ext-number START", value("ext-start"), 0, 99999999, error);
            if (!start)
                return error;
            options.changeExtension = true;
            options.sameExtension = false;
            options.extensionDigits = static_cast<int>(*digits);
            request.start.extension = *start;
        }
        if (set("order")) {
            // This array and the words below run in parallel: "ext" is index 2 in both and gives
            // Extension. A new order has to go into both at the same place.
            constexpr sorting::Key keys[] = { sorting::Key::Name, sorting::Key::NaturalName,
                sorting::Key::Extension, sorting::Key::Modified, sorting::Key::Captured };
            const auto order = readChoice(
                "order", value("order"), { "name", "natural", "ext", "mtime", "capture" }, error);
            if (!order)
                return error;
            request.order = keys[*order];
        }
        request.descending = set("descending");
        // Without --filter the parser gives an empty string.
        request.filter = value("filter");
        request.json = set("json");
        request.apply = set("apply");
        request.resolveChains = set("resolve-chains");
        return {};
    }

private:
    QCommandLineParser& m_parser;
};

// The parser's reason for refusing the arguments, as the user wrote the option.
std::string parseError(const QCommandLineParser& parser)
{
    // An unknown name comes without its dashes. One letter gets one dash and a longer name two, so
    // "x" is told as "-x" and "foo" as "--foo".
    if (!parser.unknownOptionNames().isEmpty()) {
        const std::string name = toBytes(parser.unknownOptionNames().front());
        return "unknown option " + std::string(name.size() == 1 ? "-" : "--") + name;
    }
    // The full stop is dropped first, because the test below looks for the closing quote at the
    // very end.
    std::string text = toBytes(parser.errorText());
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    // Qt's "Missing value after '--text'", in the words of the other messages.
    constexpr std::string_view missing = "Missing value after '";
    // For --text the message has 28 characters, 21 of them before the option. Taking 28 - 21 - 1 =
    // 6 characters from place 21 leaves "--text" without its quotes.
    if (text.rfind(missing, 0) == 0 && text.back() == '\'')
        return "missing value after "
            + text.substr(missing.size(), text.size() - missing.size() - 1);
    return text;
}

void addOption(QCommandLineParser& parser, const char* name, const char* value)
{
    QCommandLineOption option { QLatin1String(name) };
    // In Qt an option without a value name is a flag, and one with a value name takes a value.
    if (*value)
        option.setValueName(QLatin1String(value));
    parser.addOption(option);
}

// Parses arguments (the command's own, its name left out); false with error set when refused.
bool parse(
    QCommandLineParser& parser, const std::vector<std::string>& arguments, std::string& error)
{
    // A word after a single dash is read as a long option: "-text" means --text, not a row of
    // one-letter flags.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(
        QCommandLineOption(QStringList { QStringLiteral("h"), QStringLiteral("help") }));
    // QCommandLineParser takes the first entry for the program's name and skips it, so one is put
    // in front; without it the first real argument would be lost.
    QStringList texts { QStringLiteral("zezizuvoz") };
    for (const std::string& argument : arguments)
        texts << fromBytes(argument);
    if (parser.parse(texts))
        return true;
    error = parseError(parser);
    return false;
}

// Mistakes are looked for in a fixed order: the two values of --ext-number, the parser's own
// findings, the rule and its options, then the folder. Only the first is reported.
void readRename(const std::vector<std::string>& arguments, Request& request)
{
    // What follows "--" is the files to rename, never options nor the folder.
    const auto end = std::find(arguments.begin(), arguments.end(), std::string("--"));
    // Only the part before "--" is split and parsed, so a file called "--apply" or "--ext-number"
    // can be named after it.
    const std::optional<std::vector<std::string>> options
        = splitTwoValues(std::vector<std::string>(arguments.begin(), end));
    if (!options) {
        request.error = "--ext-number needs two values: DIGITS and START";
        return;
    }
    QCommandLineParser parser;
    for (const RenameOption& option : kRenameOptions)
        addOption(parser, option.name, option.value);
    if (!parse(parser, *options, request.error))
        return;
    // Asked before the rule and the folder are checked, so --help works without either.
    if (parser.isSet(QStringLiteral("help"))) {
        request.help = true;
        return;
    }
    RenameRequest& rename = request.rename;
    if (std::string why = RenameReader(parser).read(rename); !why.empty()) {
        request.error = why;
        return;
    }
    const QStringList folders = parser.positionalArguments();
    if (folders.isEmpty()) {
        request.error = "missing FOLDER";
        return;
    }
    // A second folder is most easily a file name without "--" before it, hence the hint in the
    // message.
    if (folders.size() > 1) {
        request.error = "one FOLDER only, not also " + toBytes(folders[1])
            + " (names of files to rename go after --)";
        return;
    }
    // The names are copied from the arguments as they came, without passing through the parser.
    // end itself points at "--", so they start one further on.
    if (end != arguments.end())
        rename.names.assign(end + 1, arguments.end());
    // The folder is looked up last, when the options are known to be in order.
    request.error = readFolder(toBytes(folders.front()), rename.folder);
}

void readUndo(const std::vector<std::string>& arguments, Request& request)
{
    QCommandLineParser parser;
    if (!parse(parser, arguments, request.error))
        return;
    if (parser.isSet(QStringLiteral("help"))) {
        request.help = true;
        return;
    }
    // The folder may be left out here: undoFolder then stays as the request began.
    const QStringList folders = parser.positionalArguments();
    if (folders.size() > 1) {
        request.error = "one FOLDER at most, not also " + toBytes(folders[1]);
        return;
    }
    if (!folders.isEmpty())
        request.error = readFolder(toBytes(folders.front()), request.undoFolder);
}

void readRecover(const std::vector<std::string>& arguments, Request& request)
{
    QCommandLineParser parser;
    addOption(parser, "yes", "");
    if (!parse(parser, arguments, request.error))
        return;
    if (parser.isSet(QStringLiteral("help"))) {
        request.help = true;
        return;
    }
    // A folder is refused rather than ignored, since recover has no use for one.
    if (!parser.positionalArguments().isEmpty()) {
        request.error = "recover takes no FOLDER, not " + toBytes(parser.positionalArguments()[0]);
        return;
    }
    request.yes = parser.isSet(QStringLiteral("yes"));
}

} // namespace

// Makes the rule object for a request whose folder is filled in; an empty folder would break the
// look at its last character. The date rule keeps a reference to cache and reads capture times
// through it, so cache must outlive the returned rule. Only that rule uses letterCase.
std::unique_ptr<names::NameRule> MakeRule(
    const RenameRequest& request, capture::Cache& cache, platform::LetterCase letterCase)
{
    // The reader gets the folder with exactly one "/" added when it has none at the end: "/a"
    // becomes "/a/", and "/" stays as it is.
    const std::string folder = request.folder.back() == '/' ? request.folder : request.folder + "/";
    switch (request.rule) {
    case RuleKind::Date:
        // The folder goes into the function by copy, so the rule does not depend on this local
        // string, while the cache goes in by reference to be shared.
        return std::make_unique<names::DateRule>(
            request.options, request.date,
            [folder, &cache](const std::vector<std::string>& names)
                -> std::optional<std::vector<capture::CaptureTime>> {
                return capture::ReadCaptureTimes(folder, names, cache, {});
            },
            letterCase);
    case RuleKind::KeepPart:
        return std::make_unique<names::KeepPartRule>(request.options);
    case RuleKind::Serial:
        return std::make_unique<names::SerialRule>(request.options);
    case RuleKind::Case:
        // Case leaves the switch for the return below it, which gives the function a result on
        // every path.
        break;
    }
    return std::make_unique<names::CaseRule>(request.options);
}

// ReadRequest tells the commands apart by the same words and takes the last of them without a
// test, so a new command must be added in both places.
bool IsBatchCommand(std::string_view firstArgument)
{
    return firstArgument == "rename" || firstArgument == "undo" || firstArgument == "recover";
}

// The caller has to look at help and error before it uses the rest of the request, which may be
// incomplete when either is set.
Request ReadRequest(const std::vector<std::string>& arguments)
{
    Request request;
    if (arguments.empty() || !IsBatchCommand(arguments.front())) {
        request.error = "no command";
        return request;
    }
    // The readers get the arguments without the command's name, which the parser would otherwise
    // count as a folder.
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (arguments.front() == "rename") {
        request.command = Command::Rename;
        readRename(rest, request);
    } else if (arguments.front() == "undo") {
        request.command = Command::Undo;
        readUndo(rest, request);
    } else {
        request.command = Command::Recover;
        readRecover(rest, request);
    }
    return request;
}

std::string BatchHelpText()
{
    // The limits repeat those that RenameReader checks, 1-256 for --chars, 1-8 for --digits and
    // 0-8 for --ties, so a change to one needs the other.
    return "Usage: zezizuvoz rename [OPTION]... FOLDER [-- NAME...]\n"
           "       zezizuvoz undo [FOLDER]\n"
           "       zezizuvoz recover [--yes]\n"
           "Rename files from a terminal or a script with the window's rules, plan, journal\n"
           "and undo; no display is needed.\n"
           "\n"
           "rename plans a run over the files of FOLDER (all, those --filter shows, or the\n"
           "NAMEs after --) and prints one line a file: old name, new name, and the state\n"
           "the preview shows (変更, 変更なし, 重複, 使用中, 順序待ち, 使えない名前).\n"
           "Nothing is renamed without --apply. One rule:\n"
           "  --keep front|back --text TEXT [--chars N]\n"
           "                        keep N characters (1-256, default 8) of each name's\n"
           "                        front or back beside TEXT\n"
           "  --serial TEXT [--digits N] [--start N] [--number-first] [--no-number]\n"
           "                        TEXT and a running number of N digits (1-8, default 2)\n"
           "                        from --start (default 0)\n"
           "  --case upper|lower|keep [--half-width-ascii] [--full-width-kana] [--nfc]\n"
           "                        [--from-shift-jis]\n"
           "                        the letter case and the character forms of the name\n"
           "  --date FORMAT [--before TEXT] [--after TEXT] [--ties N]\n"
           "                        the time the picture was taken in strftime's %Y %m %d\n"
           "                        %H %M %S fields, between the texts; files of one name\n"
           "                        numbered with N digits (0-8, default 0: none)\n"
           "The extension, with --keep, --serial and --date:\n"
           "  --ext TEXT            one extension for all (--ext '' for none)\n"
           "  --ext-number DIGITS START\n"
           "                        a numbered extension\n"
           "The list:\n"
           "  --filter PATTERNS     only names matching PATTERNS, such as '*.png;*.jpg'\n"
           "  --order name|natural|ext|mtime|capture\n"
           "                        the order the numbers follow (default name)\n"
           "  --descending          the order turned round\n"
           "Output and the run:\n"
           "  --json                one JSON object a line instead of the table\n"
           "  --apply               rename, with the journal that undo reads; a file with a\n"
           "                        problem is left as it is and reported\n"
           "  --resolve-chains      rename chains and swaps of names in an order that frees\n"
           "                        each name before its turn (a cycle through a temporary\n"
           "                        name)\n"
           "\n"
           "undo undoes the newest run (of FOLDER, when given). recover settles a run that\n"
           "was cut short, as the window does when it starts; --yes also undoes it.\n"
           "\n"
           "Exit status: 0 when every file is renamed or unchanged (or would be), 1 when a\n"
           "file has a problem or a rename or undo failed, 2 for a mistake on the command\n"
           "line. See zezizuvoz(1) for more.\n";
}

} // namespace batch
