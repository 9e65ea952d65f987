/*
 * Turns the arguments after the program's name into a CommandLine that says whether to start, show
 * a text or refuse. Qt's parser splits them as strings that hold one byte per character, and names
 * taken from it go back to bytes before they reach the folder lookup or a message. Help is judged
 * first, then version, then faults, then the folder, and the first that applies returns. Nothing
 * is printed here: messages and texts are handed back as strings.
 */
#include "app/CommandLine.h"

#include "app/ProgramVersion.h"
#include "core/OpenFolder.h"

#include <QCommandLineParser>

namespace {

// Has no line break at its end, so refusal() and HelpText() each add their own before the text
// that follows.
constexpr const char* kUsageLine = "Usage: zezizuvoz [OPTION]... [FOLDER]";

// Qt takes these out of the arguments when the application starts, which is after the command
// line has been judged; the values of those that take one are not folders.
constexpr const char* kQtOptionsWithValue[] = { "platform", "platformpluginpath", "platformtheme",
    "plugin", "qmljsdebugger", "qwindowgeometry", "geometry", "qwindowicon", "icon", "qwindowtitle",
    "title", "session", "smsession", "display", "name", "visual", "style", "stylesheet" };
// Registered without a value, so the argument after one of these stays a folder: "-reverse pics"
// starts in pics, while "-style fusion pics" gives fusion to the option and pics to the folder.
constexpr const char* kQtFlags[]
    = { "reverse", "testability", "sync", "nograb", "dograb", "widgetcount" };

// Each byte of an argument as one character, so that a folder name that is not UTF-8 comes
// back from the parser byte for byte; options are ASCII and read the same.
QString fromBytes(const std::string& bytes)
{
    // The length is passed along with the data, so the conversion does not depend on a terminating
    // null.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Undoes fromBytes: byte 0xE3 went in as U+00E3 and comes out as 0xE3. This is exact only up to
// U+00FF, so text from elsewhere keeps its characters only within that range.
std::string toBytes(const QString& text)
{
    return text.toLatin1().toStdString();
}

// The first argument before "--" that spells the option the parser names without its dashes
// and value.
std::string asWritten(const std::vector<std::string>& arguments, const std::string& name)
{
    for (const std::string& argument : arguments) {
        // What follows "--" is a folder even when it begins with a dash, so it cannot be the
        // option looked for.
        if (argument == "--")
            break;
        // For "--colour=red" the cut at '=' leaves "--colour", and dropping the dashes leaves
        // "colour", the form the parser reports. Without '=' find gives npos and substr keeps the
        // whole argument.
        std::string bare = argument.substr(0, argument.find('='));
        bare.erase(0, bare.find_first_not_of('-'));
        if (argument.size() > 1 && argument.front() == '-' && bare == name)
            return argument;
    }
    // With no match the message still names the option, only without its dashes.
    return name;
}

std::string refusal(const std::string& why)
{
    // No line break ends the message, in contrast to the help and version texts.
    return "zezizuvoz: " + why + "\n" + kUsageLine
        + "\nTry 'zezizuvoz --help' for more information.";
}

std::string cannotOpen(const std::string& folder, std::error_code error)
{
    // not_a_directory comes up when a part of the path before the last is a file, as in
    // "notes.txt/sub", so for the user the folder is just as absent.
    const bool missing
        = error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
    const char* reason = missing                ? "no such folder"
        : error == std::errc::permission_denied ? "permission denied"
                                                : "cannot be read";
    return "zezizuvoz: " + folder + ": " + reason + "; starting without it";
}

} // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& arguments)
{
    QCommandLineParser parser;
    // Qt's own options are single-dash words (-platform, -style).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Help and version are ordinary options here, so finding one only sets a flag that is looked
    // at below.
    const QCommandLineOption help(QStringList { QStringLiteral("h"), QStringLiteral("help") });
    const QCommandLineOption version(
        QStringList { QStringLiteral("v"), QStringLiteral("version") });
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : kQtOptionsWithValue)
        parser.addOption(QCommandLineOption(QLatin1String(name), {}, QStringLiteral("value")));
    for (const char* name : kQtFlags)
        parser.addOption(QCommandLineOption(QLatin1String(name)));

    // The parser takes the first string for the program's name and skips it; without this entry
    // the first real argument would be lost.
    QStringList texts { QStringLiteral("zezizuvoz") };
    for (const std::string& argument : arguments)
        texts << fromBytes(argument);
    // parse() only reports a fault, where process() would show it and end the program. The result
    // is kept for later because help and version count even when another argument is wrong:
    // "--help --colour" shows the help.
    const bool parsed = parser.parse(texts);

    CommandLine line;
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::ShowHelp;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::ShowVersion;
        return line;
    }
    const QStringList folders = parser.positionalArguments();
    // The order below picks one message when several faults meet: "--colour a b" is refused for
    // --colour, not for the second folder. A known option that lacks its value, such as a final
    // "-style", has no unknown name and gets the parser's own text.
    if (!parsed || folders.size() > 1) {
        line.action = CommandLine::Action::Refuse;
        if (!parser.unknownOptionNames().isEmpty())
            line.message = refusal("unknown option "
                + asWritten(arguments, toBytes(parser.unknownOptionNames().front())));
        else if (!parsed)
            line.message = refusal(toBytes(parser.errorText()));
        else
            line.message = refusal("one folder at most, not " + toBytes(folders[1]));
        return line;
    }
    // The action is still Start and the folder empty, which leaves the choice to the settings.
    if (folders.empty())
        return line;
    const std::string given = toBytes(folders.front());
    const platform::FolderToOpen open = platform::FolderToOpenFor(given);
    // A folder that cannot be opened is no refusal: the action stays Start, and message and
    // folderError carry the reason.
    if (open.error)
        line.message = cannotOpen(given, open.error);
    line.folder = open.folder;
    line.folderError = open.error;
    line.given = given;
    return line;
}

std::string HelpText()
{
    return std::string(kUsageLine)
        + "\n"
          "Rename many files of one folder in one run (the window is in Japanese).\n"
          "\n"
          "Starts in FOLDER, for this start only, instead of the start folder of the\n"
          "settings. A relative FOLDER is taken from the working folder; a file opens\n"
          "the folder it is in.\n"
          "\n"
          "  -h, --help     show this help and exit\n"
          "  -v, --version  show the version and exit\n"
          "\n"
          "zezizuvoz rename, undo and recover do the same from a terminal or a script,\n"
          "without a display: see 'zezizuvoz rename --help'.\n"
          "\n"
          "Settings: $XDG_CONFIG_HOME/zezizuvoz/Sekvan.INI (~/.config when unset),\n"
          "or beside the program when its folder can be written.\n"
          "See zezizuvoz(1) for more.\n";
}

std::string VersionText()
{
    return std::string("zezizuvoz ") + kProgramVersion + "\n";
}
