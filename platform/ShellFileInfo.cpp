#include "core/Text.h"
#include "platform/Shell.h"
#include "platform/ShellItems.h"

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
std::string longestLiteral(const QByteArray& glob)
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

std::string lowerAscii(std::string_view text)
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
std::optional<std::bitset<256>> bracketBytes(std::string_view set)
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
std::bitset<256> endBytes(const QByteArray& glob, bool atStart)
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
        return bracketBytes(text.substr(open + 1, close - open - 1)).value_or(bytes.set());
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
std::string typeNameOf(const QMimeType& type)
{
    const QString file = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("mime/%1.xml").arg(type.name()));
    QFile input(file);
    if (file.isEmpty() || !input.open(QIODevice::ReadOnly))
        return NameFromText(type.comment());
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
        return NameFromText(japanese);
    return NameFromText(untranslated.isEmpty() ? type.comment() : untranslated);
}

void useIconThemeOnce()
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

// What the shell knows of kinds of files: the image list's icons, and each kind's icon and
// type name, looked up in the MIME database once per kind. Built on first use; safe to use
// from any thread.
class FileKinds {
public:
    static FileKinds& instance()
    {
        static FileKinds kinds;
        return kinds;
    }

    // The icons and type names of the namespace's own objects; fixed once built.
    struct Special {
        int folder = 0, openFolder = 0, desktop = 0, computer = 0, home = 0, drive = 0,
            removable = 0;
        std::string folderTypeName, driveTypeName;
    };
    const Special& special() const { return m_special; }

    // The icon at index, loaded from the theme on first use; null outside the list or without
    // a GUI application.
    QIcon icon(int index)
    {
        std::lock_guard lock(m_mutex);
        if (index < 0 || index >= static_cast<int>(m_icons.size())
            || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return {};
        IconSource& source = m_icons[static_cast<std::size_t>(index)];
        if (!source.loaded) {
            useIconThemeOnce();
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

    int iconCount()
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_icons.size());
    }

    std::size_t mimeLookups()
    {
        std::lock_guard lock(m_mutex);
        return m_mimeLookups;
    }

    // What decides the kind of a file by its name: the last extension, or the longest suffix
    // of several extensions that a pattern names (tar.gz), or the whole plain name that a
    // pattern names (Makefile). Nothing for the few names that other patterns decide
    // (README*...): the whole name goes to the MIME database. Reads only what the
    // constructor built, so it needs no lock.
    std::optional<std::string> nameKey(std::string_view name) const
    {
        const std::string lower = lowerAscii(name);
        for (const OtherGlob& glob : m_otherGlobs) {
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
        if (m_exactNames.count(lower))
            return "=" + lower;
        const std::size_t lastDot = name.rfind('.');
        if (lastDot == std::string_view::npos)
            return std::string();
        for (std::size_t dot = name.find('.'); dot < lastDot; dot = name.find('.', dot + 1)) {
            const std::string suffix = lower.substr(dot + 1);
            if (m_multiDotSuffixes.count(suffix))
                return ":" + suffix;
        }
        return "." + std::string(name.substr(lastDot + 1));
    }

    // The kind of a file by its name alone.
    NameKind kindOfName(std::string_view name)
    {
        const std::optional<std::string> key = nameKey(name);
        std::lock_guard lock(m_mutex);
        if (key) {
            if (const auto found = m_byNameKey.find(*key); found != m_byNameKey.end())
                return found->second;
        }
        ++m_mimeLookups;
        const QMimeType type = m_database.mimeTypeForFile(
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())),
            QMimeDatabase::MatchExtension);
        if (!key)
            return kindOfMimeType(type);
        return m_byNameKey.emplace(*key, kindOfMimeType(type)).first->second;
    }

private:
    FileKinds()
    {
        m_special.folder
            = addIcon("folder", { QStringLiteral("folder") }, QStyle::SP_DirClosedIcon);
        m_special.openFolder = addIcon("folder-open",
            { QStringLiteral("folder-open"), QStringLiteral("folder") }, QStyle::SP_DirOpenIcon);
        m_special.desktop
            = addIcon("desktop", { QStringLiteral("user-desktop") }, QStyle::SP_DesktopIcon);
        m_special.computer
            = addIcon("computer", { QStringLiteral("computer") }, QStyle::SP_ComputerIcon);
        m_special.home = addIcon("home", { QStringLiteral("user-home") }, QStyle::SP_DirHomeIcon);
        m_special.drive
            = addIcon("drive", { QStringLiteral("drive-harddisk") }, QStyle::SP_DriveHDIcon);
        m_special.removable = addIcon("removable",
            { QStringLiteral("drive-removable-media"), QStringLiteral("drive-harddisk") },
            QStyle::SP_DriveHDIcon);
        m_special.folderTypeName
            = typeNameOf(m_database.mimeTypeForName(QStringLiteral("inode/directory")));
        m_special.driveTypeName
            = typeNameOf(m_database.mimeTypeForName(QStringLiteral("inode/mount-point")));
        if (m_special.driveTypeName.empty())
            m_special.driveTypeName = m_special.folderTypeName;
        for (const QString& glob : allGlobs())
            addGlob(glob);
    }

    // Every file-name pattern of the MIME database. The database's glob lists are read
    // directly: asking Qt for all types reads every type's file, which cost most of the
    // program's start-up.
    QStringList allGlobs()
    {
        QStringList globs;
        const QStringList lists = QStandardPaths::locateAll(
            QStandardPaths::GenericDataLocation, QStringLiteral("mime/globs2"));
        for (const QString& path : lists) {
            QFile list(path);
            if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            // Lines read "weight:type:glob" with optional flags after a further colon.
            while (!list.atEnd()) {
                const QByteArray line = list.readLine().trimmed();
                if (line.isEmpty() || line.startsWith('#'))
                    continue;
                const QList<QByteArray> fields = line.split(':');
                if (fields.size() >= 3 && !fields[2].isEmpty())
                    globs.append(QString::fromUtf8(fields[2]));
            }
        }
        if (!globs.isEmpty())
            return globs;
        for (const QMimeType& type : m_database.allMimeTypes())
            globs.append(type.globPatterns());
        return globs;
    }

    void addGlob(const QString& glob)
    {
        const bool wildcard = glob.contains(u'*') || glob.contains(u'?') || glob.contains(u'[');
        if (glob.startsWith(QLatin1String("*.")) && !glob.mid(2).contains(u'*')
            && !glob.mid(2).contains(u'?') && !glob.mid(2).contains(u'[')) {
            if (glob.mid(2).contains(u'.'))
                m_multiDotSuffixes.insert(lowerAscii(NameFromText(glob.mid(2))));
        } else if (!wildcard) {
            m_exactNames.insert(lowerAscii(NameFromText(glob)));
        } else {
            const QByteArray pattern = glob.toUtf8();
            m_otherGlobs.push_back({ pattern, endBytes(pattern, true), endBytes(pattern, false),
                lowerAscii(longestLiteral(pattern)) });
        }
    }

    int addIcon(const std::string& key, QStringList themeNames, QStyle::StandardPixmap fallback)
    {
        if (const auto found = m_iconIndex.find(key); found != m_iconIndex.end())
            return found->second;
        m_icons.push_back({ std::move(themeNames), fallback, {}, false });
        const int index = static_cast<int>(m_icons.size()) - 1;
        m_iconIndex.emplace(key, index);
        return index;
    }

    // Called with the mutex held.
    const NameKind& kindOfMimeType(const QMimeType& type)
    {
        const std::string name = NameFromText(type.name());
        if (const auto found = m_byMimeType.find(name); found != m_byMimeType.end())
            return found->second;
        NameKind kind;
        kind.decided = type.isValid() && !type.isDefault();
        if (kind.decided) {
            kind.typeName = typeNameOf(type);
            kind.icon = addIcon(
                "mime:" + name, { type.iconName(), type.genericIconName() }, QStyle::SP_FileIcon);
        } else {
            // A type the database does not know: the generic icon, not a text document's.
            kind.icon = addIcon("file",
                { QStringLiteral("application-x-generic"), QStringLiteral("unknown") },
                QStyle::SP_FileIcon);
        }
        return m_byMimeType.emplace(name, std::move(kind)).first->second;
    }

    std::mutex m_mutex;
    std::vector<IconSource> m_icons;
    std::unordered_map<std::string, int> m_iconIndex; // by icon key
    std::unordered_map<std::string, NameKind> m_byMimeType; // by MIME type name
    std::unordered_map<std::string, NameKind> m_byNameKey; // by extension key
    std::unordered_set<std::string> m_multiDotSuffixes; // "tar.gz", lower case
    std::unordered_set<std::string> m_exactNames; // "makefile", lower case
    std::vector<OtherGlob> m_otherGlobs;
    std::size_t m_mimeLookups = 0;
    QMimeDatabase m_database;
    Special m_special;
};

SystemImageList smallImageList(16);
SystemImageList largeImageList(32);

std::uintptr_t imageListHandle(unsigned flags)
{
    return reinterpret_cast<std::uintptr_t>(
        (flags & SHGFI_SMALLICON) ? &smallImageList : &largeImageList);
}

std::string lastElement(const std::string& path)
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
    return FileKinds::instance().icon(index);
}

int SystemImageList::count() const
{
    return FileKinds::instance().iconCount();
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
    return FileKinds::instance().mimeLookups();
}

std::uintptr_t SHGetFileInfo(LPCITEMIDLIST list, std::uint32_t, SHFILEINFO& info, unsigned flags)
{
    ShellObject object;
    if (!(flags & SHGFI_PIDL) || !ResolveList(list, object))
        return 0;
    FileKinds& kinds = FileKinds::instance();
    const FileKinds::Special& special = kinds.special();
    if (flags & SHGFI_ATTRIBUTES)
        info.dwAttributes = ObjectAttributes(object);
    if (flags & SHGFI_DISPLAYNAME)
        info.szDisplayName = object.displayName;
    int icon = special.folder;
    std::string typeName = special.folderTypeName;
    switch (object.kind) {
    case ShellObject::Kind::Desktop:
        icon = special.desktop;
        break;
    case ShellObject::Kind::Computer:
        icon = special.computer;
        break;
    case ShellObject::Kind::Home:
        icon = special.home;
        break;
    case ShellObject::Kind::Drive:
        icon = object.removable ? special.removable : special.drive;
        typeName = special.driveTypeName;
        break;
    case ShellObject::Kind::Folder:
        icon = (flags & SHGFI_OPENICON) ? special.openFolder : special.folder;
        break;
    case ShellObject::Kind::File: {
        const NameKind kind = kinds.kindOfName(object.displayName);
        icon = kind.icon;
        typeName = kind.typeName;
        break;
    }
    }
    if (flags & SHGFI_SYSICONINDEX)
        info.iIcon = icon;
    if (flags & SHGFI_TYPENAME)
        info.szTypeName = typeName;
    return (flags & SHGFI_SYSICONINDEX) ? imageListHandle(flags) : 1;
}

std::uintptr_t SHGetFileInfo(
    const std::string& path, std::uint32_t attributes, SHFILEINFO& info, unsigned flags)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return 0;
    if (flags & SHGFI_DISPLAYNAME)
        info.szDisplayName = lastElement(path);
    const bool wantKind = flags & (SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_ATTRIBUTES);
    if (!wantKind)
        return 1;

    FileKinds& kinds = FileKinds::instance();
    std::optional<bool> isFolder;
    if (flags & SHGFI_USEFILEATTRIBUTES)
        isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    NameKind kind = kinds.kindOfName(lastElement(path));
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
        object.displayName = lastElement(path);
        if (object.displayName.empty())
            object.displayName = path;
        info.dwAttributes = ObjectAttributes(object);
    }
    if (isFolder.value_or(false)) {
        kind.icon = (flags & SHGFI_OPENICON) ? kinds.special().openFolder : kinds.special().folder;
        kind.typeName = kinds.special().folderTypeName;
    }
    if (flags & SHGFI_SYSICONINDEX)
        info.iIcon = kind.icon;
    if (flags & SHGFI_TYPENAME)
        info.szTypeName = kind.typeName;
    return (flags & SHGFI_SYSICONINDEX) ? imageListHandle(flags) : 1;
}

} // namespace platform
