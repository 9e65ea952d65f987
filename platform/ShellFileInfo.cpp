#include "platform/Shell.h"
#include "platform/ShellItems.h"
#include "platform/Text.h"

#include <QApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QStyle>
#include <QXmlStreamReader>

#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace platform {

using namespace shellitems;

namespace {

// What an image list entry shows: the theme's icons by name, first found wins, else a
// standard icon of the style.
struct IconSource {
    QStringList themeNames;
    QStyle::StandardPixmap fallback = QStyle::SP_FileIcon;
    QIcon icon;
    bool loaded = false;
};

// The kind of a file as its name gives it: icon, type name, and whether the name decided
// (the MIME database knew the name; otherwise the file itself must be looked at).
struct NameKind {
    int icon = 0;
    std::string typeName;
    bool decided = false;
};

// A glob that is neither "*.ext" nor "*.ext.ext" nor a plain name: matched with fnmatch, but
// only when the name's first and last bytes and the glob's longest literal part allow it.
struct OtherGlob {
    QByteArray pattern;
    std::bitset<256> first, last;
    std::string literal; // lower case
};

// The longest run of the glob that matches only itself.
std::string LongestLiteral(const QByteArray& glob)
{
    std::string longest, current;
    bool inBracket = false;
    for (const char c : glob) {
        if (inBracket) {
            inBracket = c != ']';
            continue;
        }
        if (c == '*' || c == '?' || c == '[') {
            inBracket = c == '[';
            if (current.size() > longest.size())
                longest = current;
            current.clear();
            continue;
        }
        current += c;
    }
    return current.size() > longest.size() ? current : longest;
}

std::string LowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The bytes of a plain bracket set such as "[1-9j]", or none when the set is negated, holds a
// character class, an escape or a character beyond ASCII, or is empty: such a set is left to
// fnmatch.
std::optional<std::bitset<256>> BracketBytes(std::string_view set)
{
    std::bitset<256> bytes;
    const bool beyondAscii = std::any_of(
        set.begin(), set.end(), [](char c) { return static_cast<unsigned char>(c) >= 128; });
    if (set.empty() || set.front() == '!' || set.front() == '^' || beyondAscii
        || set.find_first_of("[\\") != std::string_view::npos)
        return std::nullopt;
    for (std::size_t i = 0; i < set.size(); ++i) {
        auto from = static_cast<unsigned char>(set[i]);
        auto to = from;
        if (i + 2 < set.size() && set[i + 1] == '-') {
            to = static_cast<unsigned char>(set[i + 2]);
            i += 2;
        }
        for (unsigned c = from; c <= to; ++c) {
            bytes.set(c);
            if (c < 128 && std::isalpha(static_cast<int>(c))) {
                bytes.set(static_cast<unsigned char>(std::tolower(static_cast<int>(c))));
                bytes.set(static_cast<unsigned char>(std::toupper(static_cast<int>(c))));
            }
        }
    }
    if (bytes.none())
        return std::nullopt;
    return bytes;
}

// The bytes that one end of a glob can match: a literal letter in both cases, a bracket's
// set, or everything for a wildcard. Globs such as "*.[1-9]" contain a dot, so without the
// bracket's own set nearly every name would reach fnmatch.
std::bitset<256> EndBytes(const QByteArray& glob, bool atStart)
{
    std::bitset<256> bytes;
    if (glob.isEmpty())
        return bytes.set();
    const std::string_view text(glob.constData(), static_cast<std::size_t>(glob.size()));
    const char end = atStart ? text.front() : text.back();
    if (end == '*' || end == '?')
        return bytes.set();
    if (atStart ? end == '[' : end == ']') {
        const std::size_t open = atStart ? 0 : text.rfind('[');
        const std::size_t close = atStart ? text.find(']', 1) : text.size() - 1;
        if (open == std::string_view::npos || close == std::string_view::npos || close <= open)
            return bytes.set();
        return BracketBytes(text.substr(open + 1, close - open - 1)).value_or(bytes.set());
    }
    const auto c = static_cast<unsigned char>(end);
    bytes.set(c);
    if (c < 128 && std::isalpha(c)) {
        bytes.set(static_cast<unsigned char>(std::tolower(c)));
        bytes.set(static_cast<unsigned char>(std::toupper(c)));
    }
    return bytes;
}

// The type's comment in the UI language, Japanese, whatever the user's locale is, else its
// untranslated comment. Read from the type's own file of shared-mime-info rather than by
// switching the default locale, which the collation and other threads rely on.
std::string TypeNameOf(const QMimeType& type)
{
    const QString file = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("mime/%1.xml").arg(type.name()));
    QFile input(file);
    if (file.isEmpty() || !input.open(QIODevice::ReadOnly))
        return platform::NameFromText(type.comment());
    QString japanese, untranslated;
    QXmlStreamReader xml(&input);
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("mime-type"))
            continue; // its children are read next
        if (xml.name() != QLatin1String("comment")) {
            xml.skipCurrentElement();
            continue;
        }
        const QString language = xml.attributes().value(QLatin1String("xml:lang")).toString();
        const QString text = xml.readElementText();
        if (language.isEmpty())
            untranslated = text;
        else if (language == QLatin1String("ja") || language.startsWith(QLatin1String("ja_")))
            japanese = text;
    }
    if (!japanese.isEmpty())
        return platform::NameFromText(japanese);
    return platform::NameFromText(untranslated.isEmpty() ? type.comment() : untranslated);
}

class FileKinds {
public:
    static FileKinds& instance()
    {
        static FileKinds kinds;
        return kinds;
    }

    std::mutex mutex;
    std::vector<IconSource> icons;
    std::unordered_map<std::string, int> iconIndex; // by icon key
    std::unordered_map<std::string, NameKind> byMimeType; // by MIME type name
    std::unordered_map<std::string, NameKind> byNameKey; // by extension key
    std::unordered_set<std::string> multiDotSuffixes; // "tar.gz", lower case
    std::unordered_set<std::string> exactNames; // "makefile", lower case
    std::vector<OtherGlob> otherGlobs;
    std::size_t mimeLookups = 0;
    QMimeDatabase database;

    int folderIcon = 0, openFolderIcon = 0, desktopIcon = 0, computerIcon = 0, homeIcon = 0,
        driveIcon = 0, removableIcon = 0;
    std::string folderTypeName, driveTypeName;

    int addIcon(const std::string& key, QStringList themeNames, QStyle::StandardPixmap fallback)
    {
        if (const auto found = iconIndex.find(key); found != iconIndex.end())
            return found->second;
        icons.push_back({ std::move(themeNames), fallback, {}, false });
        const int index = static_cast<int>(icons.size()) - 1;
        iconIndex.emplace(key, index);
        return index;
    }

    const NameKind& kindOfMimeType(const QMimeType& type)
    {
        const std::string name = platform::NameFromText(type.name());
        if (const auto found = byMimeType.find(name); found != byMimeType.end())
            return found->second;
        NameKind kind;
        kind.decided = type.isValid() && !type.isDefault();
        if (kind.decided) {
            kind.typeName = TypeNameOf(type);
            kind.icon = addIcon(
                "mime:" + name, { type.iconName(), type.genericIconName() }, QStyle::SP_FileIcon);
        } else {
            // A type the database does not know: the generic icon, not a text document's.
            kind.icon = addIcon("file",
                { QStringLiteral("application-x-generic"), QStringLiteral("unknown") },
                QStyle::SP_FileIcon);
        }
        return byMimeType.emplace(name, std::move(kind)).first->second;
    }

    // What decides the kind of a file by its name: the last extension, or the longest suffix
    // of several extensions that a pattern names (tar.gz), or the whole plain name that a
    // pattern names (Makefile). Nothing for the few names that other patterns decide
    // (README*...): the whole name goes to the MIME database. Reads only what the
    // constructor built, so it needs no lock.
    std::optional<std::string> nameKey(std::string_view name) const
    {
        const std::string lower = LowerAscii(name);
        for (const OtherGlob& glob : otherGlobs) {
            if (name.empty())
                break;
            if (glob.first[static_cast<unsigned char>(name.front())]
                && glob.last[static_cast<unsigned char>(name.back())]
                && lower.find(glob.literal) != std::string::npos) {
                const std::string terminated(name);
                if (::fnmatch(glob.pattern.constData(), terminated.c_str(), FNM_CASEFOLD) == 0)
                    return std::nullopt;
            }
        }
        if (exactNames.count(lower))
            return "=" + lower;
        const std::size_t lastDot = name.rfind('.');
        if (lastDot == std::string_view::npos)
            return std::string();
        for (std::size_t dot = name.find('.'); dot < lastDot; dot = name.find('.', dot + 1)) {
            const std::string suffix = lower.substr(dot + 1);
            if (multiDotSuffixes.count(suffix))
                return ":" + suffix;
        }
        return "." + std::string(name.substr(lastDot + 1));
    }

    // The kind of a file by its name alone, looked up in the MIME database once per key.
    const NameKind& kindOfName(std::string_view name)
    {
        const std::optional<std::string> key = nameKey(name);
        if (key) {
            if (const auto found = byNameKey.find(*key); found != byNameKey.end())
                return found->second;
        }
        ++mimeLookups;
        const QMimeType type = database.mimeTypeForFile(
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
            QMimeDatabase::MatchExtension);
        if (!key)
            return kindOfMimeType(type);
        return byNameKey.emplace(*key, kindOfMimeType(type)).first->second;
    }

private:
    FileKinds()
    {
        folderIcon = addIcon("folder", { QStringLiteral("folder") }, QStyle::SP_DirClosedIcon);
        openFolderIcon = addIcon("folder-open",
            { QStringLiteral("folder-open"), QStringLiteral("folder") }, QStyle::SP_DirOpenIcon);
        desktopIcon
            = addIcon("desktop", { QStringLiteral("user-desktop") }, QStyle::SP_DesktopIcon);
        computerIcon = addIcon("computer", { QStringLiteral("computer") }, QStyle::SP_ComputerIcon);
        homeIcon = addIcon("home", { QStringLiteral("user-home") }, QStyle::SP_DirHomeIcon);
        driveIcon = addIcon("drive", { QStringLiteral("drive-harddisk") }, QStyle::SP_DriveHDIcon);
        removableIcon = addIcon("removable",
            { QStringLiteral("drive-removable-media"), QStringLiteral("drive-harddisk") },
            QStyle::SP_DriveHDIcon);
        folderTypeName = TypeNameOf(database.mimeTypeForName(QStringLiteral("inode/directory")));
        driveTypeName = TypeNameOf(database.mimeTypeForName(QStringLiteral("inode/mount-point")));
        if (driveTypeName.empty())
            driveTypeName = folderTypeName;

        for (const QMimeType& type : database.allMimeTypes()) {
            for (const QString& glob : type.globPatterns()) {
                const bool wildcard
                    = glob.contains(u'*') || glob.contains(u'?') || glob.contains(u'[');
                if (glob.startsWith(QLatin1String("*.")) && !glob.mid(2).contains(u'*')
                    && !glob.mid(2).contains(u'?') && !glob.mid(2).contains(u'[')) {
                    if (glob.mid(2).contains(u'.'))
                        multiDotSuffixes.insert(LowerAscii(platform::NameFromText(glob.mid(2))));
                } else if (!wildcard) {
                    exactNames.insert(LowerAscii(platform::NameFromText(glob)));
                } else {
                    const QByteArray pattern = glob.toUtf8();
                    otherGlobs.push_back({ pattern, EndBytes(pattern, true),
                        EndBytes(pattern, false), LowerAscii(LongestLiteral(pattern)) });
                }
            }
        }
    }
};

SystemImageList smallImageList(16);
SystemImageList largeImageList(32);

std::uintptr_t ImageListHandle(unsigned flags)
{
    return reinterpret_cast<std::uintptr_t>(
        (flags & SHGFI_SMALLICON) ? &smallImageList : &largeImageList);
}

void UseIconThemeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Without a desktop session (or under the offscreen platform) Qt knows no theme.
        if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor"))
            return;
        QStringList paths = QIcon::themeSearchPaths();
        if (!paths.contains(QLatin1String("/usr/share/icons")))
            paths.append(QStringLiteral("/usr/share/icons"));
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    });
}

std::string LastElement(const std::string& path)
{
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const std::size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos || end == 1)
        return path.substr(0, end);
    return path.substr(slash + 1, end - slash - 1);
}

} // namespace

QIcon SystemImageList::icon(int index) const
{
    FileKinds& kinds = FileKinds::instance();
    std::lock_guard lock(kinds.mutex);
    if (index < 0 || index >= static_cast<int>(kinds.icons.size())
        || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    IconSource& source = kinds.icons[static_cast<std::size_t>(index)];
    if (!source.loaded) {
        UseIconThemeOnce();
        for (const QString& name : source.themeNames) {
            if (!name.isEmpty() && QIcon::hasThemeIcon(name)) {
                source.icon = QIcon::fromTheme(name);
                break;
            }
        }
        if (source.icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()))
            source.icon = QApplication::style()->standardIcon(source.fallback);
        source.loaded = true;
    }
    return source.icon;
}

int SystemImageList::count() const
{
    FileKinds& kinds = FileKinds::instance();
    std::lock_guard lock(kinds.mutex);
    return static_cast<int>(kinds.icons.size());
}

const SystemImageList* SystemImageListFromHandle(std::uintptr_t handle)
{
    if (handle == reinterpret_cast<std::uintptr_t>(&smallImageList))
        return &smallImageList;
    if (handle == reinterpret_cast<std::uintptr_t>(&largeImageList))
        return &largeImageList;
    return nullptr;
}

std::optional<std::string> ShellFileKindKey(std::string_view name)
{
    return FileKinds::instance().nameKey(name);
}

std::size_t ShellMimeLookupCount()
{
    FileKinds& kinds = FileKinds::instance();
    std::lock_guard lock(kinds.mutex);
    return kinds.mimeLookups;
}

std::uintptr_t SHGetFileInfo(LPCITEMIDLIST list, std::uint32_t, SHFILEINFO& info, unsigned flags)
{
    ShellObject object;
    if (!(flags & SHGFI_PIDL) || !ResolveList(list, object))
        return 0;
    FileKinds& kinds = FileKinds::instance();
    if (flags & SHGFI_ATTRIBUTES)
        info.dwAttributes = ObjectAttributes(object);
    if (flags & SHGFI_DISPLAYNAME)
        info.szDisplayName = object.displayName;
    std::lock_guard lock(kinds.mutex);
    int icon = kinds.folderIcon;
    std::string typeName = kinds.folderTypeName;
    switch (object.kind) {
    case ShellObject::Kind::Desktop:
        icon = kinds.desktopIcon;
        break;
    case ShellObject::Kind::Computer:
        icon = kinds.computerIcon;
        break;
    case ShellObject::Kind::Home:
        icon = kinds.homeIcon;
        break;
    case ShellObject::Kind::Drive:
        icon = object.removable ? kinds.removableIcon : kinds.driveIcon;
        typeName = kinds.driveTypeName;
        break;
    case ShellObject::Kind::Folder:
        icon = (flags & SHGFI_OPENICON) ? kinds.openFolderIcon : kinds.folderIcon;
        break;
    case ShellObject::Kind::File: {
        const NameKind& kind = kinds.kindOfName(object.displayName);
        icon = kind.icon;
        typeName = kind.typeName;
        break;
    }
    }
    if (flags & SHGFI_SYSICONINDEX)
        info.iIcon = icon;
    if (flags & SHGFI_TYPENAME)
        info.szTypeName = typeName;
    return (flags & SHGFI_SYSICONINDEX) ? ImageListHandle(flags) : 1;
}

std::uintptr_t SHGetFileInfo(
    const std::string& path, std::uint32_t attributes, SHFILEINFO& info, unsigned flags)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return 0;
    if (flags & SHGFI_DISPLAYNAME)
        info.szDisplayName = LastElement(path);
    const bool wantKind = flags & (SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_ATTRIBUTES);
    if (!wantKind)
        return 1;

    FileKinds& kinds = FileKinds::instance();
    std::optional<bool> isFolder;
    if (flags & SHGFI_USEFILEATTRIBUTES)
        isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    NameKind kind;
    {
        std::lock_guard lock(kinds.mutex);
        kind = kinds.kindOfName(LastElement(path));
    }
    // A name whose extension the MIME database knows is taken for a file without a look at
    // the disk: listing a folder of many files must not cost a second stat per file.
    if (!isFolder && (!kind.decided || (flags & SHGFI_ATTRIBUTES))) {
        struct stat status { };
        if (::stat(path.c_str(), &status) != 0)
            return 0;
        isFolder = S_ISDIR(status.st_mode);
    }
    if (flags & SHGFI_ATTRIBUTES) {
        ShellObject object;
        object.kind = *isFolder ? ShellObject::Kind::Folder : ShellObject::Kind::File;
        object.path = path;
        object.displayName = LastElement(path);
        if (object.displayName.empty())
            object.displayName = path;
        info.dwAttributes = ObjectAttributes(object);
    }
    if (isFolder.value_or(false)) {
        std::lock_guard lock(kinds.mutex);
        kind.icon = (flags & SHGFI_OPENICON) ? kinds.openFolderIcon : kinds.folderIcon;
        kind.typeName = kinds.folderTypeName;
    }
    if (flags & SHGFI_SYSICONINDEX)
        info.iIcon = kind.icon;
    if (flags & SHGFI_TYPENAME)
        info.szTypeName = kind.typeName;
    return (flags & SHGFI_SYSICONINDEX) ? ImageListHandle(flags) : 1;
}

} // namespace platform
