// The settings file: where it is kept, and the reads and writes of the main window's
// settings.

#include "app/renfile.h"

#include "app/CheckList.h"
#include "app/ExtensionPanel.h"
#include "app/PreviewWindow.h"
#include "app/RuleTab.h"
#include "app/SettingsSection.h"
#include "core/Profile.h"
#include "core/Text.h"
#include "shell/FolderTreeView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QToolButton>

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace {

const std::string kSection = "Position & Size Seting";
// The preview window's keys are the main window's, in a section of their own.
const std::string kPreviewSection = "Preview";
// The check list's order and filter, and the rename tabs' options with the extension panel
// (each tab's keys are its unit's).
const std::string kListSection = "List";
const std::string kRuleSection = "Rules";
const std::string kTreeSection = "Tree";
const std::string kOptionsSection = "Options";
// The stored order: a number, so that orders added later take numbers of their own. A number
// this version does not know reads as the name order.
enum StoredOrder : int {
    FolderOrder = 0,
    NameOrder = 1,
    ExtensionOrder = 2,
    NaturalNameOrder = 3,
    ModifiedOrder = 4,
    CapturedOrder = 5,
};

// The stored numbers of the list's orders; the folder's own order has no key.
constexpr std::pair<StoredOrder, sorting::Key> kStoredOrders[] = {
    { NameOrder, sorting::Key::Name },
    { ExtensionOrder, sorting::Key::Extension },
    { NaturalNameOrder, sorting::Key::NaturalName },
    { ModifiedOrder, sorting::Key::Modified },
    { CapturedOrder, sorting::Key::Captured },
};
constexpr std::size_t kIniPathBytes = 513;
constexpr std::size_t kStartPathBytes = 512;
// Places beyond this cannot be on any screen, and stay clear of overflow in the geometry.
constexpr int kPlaceLimit = 1 << 24;

std::string g_programFolder;
std::string g_fallbackFolder;

char SharedNumberBuffer[12];

bool fileExists(const std::string& path)
{
    return !path.empty() && QFileInfo::exists(QString::fromStdString(path));
}

bool isWritableFolder(const std::string& folder)
{
    const QFileInfo info(QString::fromStdString(folder));
    return info.isDir() && info.isWritable();
}

// The size of all screens together, and never more than a widget can have.
QSize largestWindowSize()
{
    QSize largest(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        largest = largest.boundedTo(screen->virtualSize());
    return largest;
}

// A window's bounds moved and shrunk as little as they must to lie whole within area.
QRect fitOnScreen(const QRect& wanted, const QRect& area)
{
    const QSize size = wanted.size().boundedTo(area.size());
    const int left = std::clamp(wanted.x(), area.left(), area.left() + area.width() - size.width());
    const int top = std::clamp(wanted.y(), area.top(), area.top() + area.height() - size.height());
    return { QPoint(left, top), size };
}

std::string configFolder()
{
    if (!g_fallbackFolder.empty())
        return g_fallbackFolder;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty())
        return {};
    return folder.toStdString() + "/";
}

bool writeSetting(const std::string& file, const std::string& key, const char* value,
    const std::string& section = kSection)
{
    if (file.empty())
        return false;
    return platform::WritePrivateProfileString(section, key, value, file);
}

} // namespace

const char* IntToPChar(std::int32_t value)
{
    const auto result = std::to_chars(
        SharedNumberBuffer, SharedNumberBuffer + sizeof SharedNumberBuffer - 1, value);
    *result.ptr = '\0';
    return SharedNumberBuffer;
}

void TSekvaname::SetSettingsFolders(
    const std::string& programFolder, const std::string& fallbackFolder)
{
    g_programFolder = programFolder;
    g_fallbackFolder = fallbackFolder;
}

void TSekvaname::ChooseSettingsFile()
{
    // The settings file lives beside the program.
    ExeDir = g_programFolder;
    if (ExeDir.empty())
        ExeDir = QCoreApplication::applicationDirPath().toStdString();
    if (ExeDir.empty() || ExeDir.back() != '/')
        ExeDir += '/';
    // A path that cannot hold the whole file name would name another file, so the settings
    // then go to the configuration folder, as they do when the program's folder is read-only.
    const std::string fileName = "Sekvan.INI";
    std::string folder = ExeDir;
    if (folder.size() + fileName.size() > kIniPathBytes || !isWritableFolder(folder))
        folder = configFolder();
    IniPath.clear();
    if (!folder.empty() && folder.size() + fileName.size() <= kIniPathBytes)
        IniPath = folder + fileName;
    // A file beside a read-only program folder is still the user's settings: it is read until
    // the first write makes the one in the configuration folder from it.
    m_programSettings.clear();
    if (folder != ExeDir && ExeDir.size() + fileName.size() <= kIniPathBytes)
        m_programSettings = ExeDir + fileName;
}

std::string TSekvaname::SettingsToRead() const
{
    if (m_programSettings.empty() || fileExists(IniPath))
        return IniPath;
    return m_programSettings;
}

void TSekvaname::PrepareSettingsWrite()
{
    QDir().mkpath(QFileInfo(QString::fromStdString(IniPath)).absolutePath());
    if (m_programSettings.empty() || fileExists(IniPath) || !fileExists(m_programSettings))
        return;
    // The copy starts the file the writes then change, so the keys that they leave alone keep
    // the program folder's values, byte for byte. Its own mode is not copied: a read-only file
    // there must not make the user's copy read-only.
    QFile source(QString::fromStdString(m_programSettings));
    if (!source.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = source.readAll();
    QSaveFile copy(QString::fromStdString(IniPath));
    if (copy.open(QIODevice::WriteOnly) && copy.write(content) == content.size())
        copy.commit();
}

void TSekvaname::ReadSettings()
{
    const std::string file = SettingsToRead();
    const auto readInt = [&file](const char* key, int fallback) {
        if (file.empty())
            return fallback;
        return platform::GetPrivateProfileInt(kSection, key, fallback, file);
    };
    // Values are applied as read, within what window geometry can hold: a window larger than
    // every screen together would only need a backing store that cannot be allocated. They
    // are kept as read, to be written back while the user leaves them as applied.
    m_storedBounds = { readInt("WinPosX", 0), readInt("WinPosY", 0), readInt("WinPosW", 540),
        readInt("WinPosH", 420) };
    const auto place = [](int value) { return std::clamp(value, -kPlaceLimit, kPlaceLimit); };
    const QSize largest = largestWindowSize();
    m_appliedBounds = QRect(place(m_storedBounds.left), place(m_storedBounds.top),
        std::clamp(m_storedBounds.width, 0, largest.width()),
        std::clamp(m_storedBounds.height, 0, largest.height()));
    m_outsideSize = m_appliedBounds.size();
    move(m_appliedBounds.topLeft());
    resize(m_outsideSize);
    FitFrameToBounds();
    m_storedTreeWidth = readInt("TreeWidth", 200);
    SetTreeWidth(std::clamp(m_storedTreeWidth, 0, largest.width()));
    m_appliedTreeWidth = m_treeWidth;

    char buffer[kIniPathBytes] = {};
    const int copied = file.empty() ? 0
                                    : platform::GetPrivateProfileString(
                                        kSection, "DefaultDir", "", buffer, sizeof buffer, file);
    if (copied > 0)
        defpath->setText(
            platform::DisplayName(std::string_view(buffer, static_cast<size_t>(copied))));
    else
        defpath->clear();

    chk1->setChecked((readInt("DefDirFlg", 0) & 0xFF) != 0);
    ReadListAndRuleSettings();
}

void TSekvaname::WriteWindowSettings()
{
    if (IniPath.empty())
        return;
    PrepareSettingsWrite();
    const QRect bounds = frameGeometry();
    // What the user did not change is written as it was read, not as it was bounded.
    const auto kept
        = [](int now, int applied, int stored) { return now == applied ? stored : now; };
    writeSetting(
        IniPath, "WinPosX", IntToPChar(kept(bounds.x(), m_appliedBounds.x(), m_storedBounds.left)));
    writeSetting(
        IniPath, "WinPosY", IntToPChar(kept(bounds.y(), m_appliedBounds.y(), m_storedBounds.top)));
    writeSetting(IniPath, "WinPosW",
        IntToPChar(kept(bounds.width(), m_appliedBounds.width(), m_storedBounds.width)));
    writeSetting(IniPath, "WinPosH",
        IntToPChar(kept(bounds.height(), m_appliedBounds.height(), m_storedBounds.height)));
    // The tree is squeezed in a narrow window; its width is the user's once the splitter moved.
    const bool treeAsApplied
        = m_treeWidth == m_appliedTreeWidth && SysTree->width() == ArrangedTreeWidth();
    writeSetting(
        IniPath, "TreeWidth", IntToPChar(treeAsApplied ? m_storedTreeWidth : SysTree->width()));
    WriteListAndRuleSettings();
    if (m_preview)
        WritePreviewSettings();
}

void TSekvaname::ReadListAndRuleSettings()
{
    const std::string file = SettingsToRead();
    const SectionReader list(file, kListSection);
    // Never chosen, a new listing comes in name order, ascending: the folder's own order is a
    // hash order on Linux, and the numbers follow the list.
    // A number this version does not know is the name order, as before.
    const int order = list.Int("SortOrder", NameOrder);
    std::optional<sorting::Key> key = sorting::Key::Name;
    for (const auto& [stored, storedKey] : kStoredOrders)
        if (order == stored)
            key = storedKey;
    if (order == FolderOrder)
        key.reset();
    spbtn1->setChecked(key == sorting::Key::Name);
    spbtn2->setChecked(key == sorting::Key::Extension);
    ShowSortChoice(key);
    spbtn3->setChecked(list.Flag("SortDescending", false));
    // Before the first listing, which it filters.
    fltedit->setText(list.Text("Filter"));
    ApplyFilter();
    // Before the start folder is selected, so that the tree is built once.
    hidchk->setChecked(SectionReader(file, kTreeSection).Flag("ShowHidden", false));
    SysTree->setShowHidden(hidchk->isChecked());
    chainchk->setChecked(SectionReader(file, kOptionsSection).Flag("ResolveChains", false));

    const SectionReader rules(file, kRuleSection);
    for (const std::unique_ptr<TRuleTab>& tab : m_ruleTabs)
        tab->ReadSettings(rules);
    m_extension->ReadSettings(rules);
}

void TSekvaname::WriteListAndRuleSettings()
{
    if (IniPath.empty())
        return;
    PrepareSettingsWrite();
    int order = FolderOrder;
    for (const auto& [stored, storedKey] : kStoredOrders)
        if (ShownSortKey() == storedKey)
            order = stored;
    const SectionWriter list(IniPath, kListSection);
    list.Int("SortOrder", order);
    list.Flag("SortDescending", spbtn3->isChecked());
    list.Text("Filter", fltedit->text());
    SectionWriter(IniPath, kTreeSection).Flag("ShowHidden", hidchk->isChecked());
    SectionWriter(IniPath, kOptionsSection).Flag("ResolveChains", chainchk->isChecked());

    // The spin fields are written as the run would read them.
    const SectionWriter rules(IniPath, kRuleSection);
    for (const std::unique_ptr<TRuleTab>& tab : m_ruleTabs)
        tab->WriteSettings(rules);
    m_extension->WriteSettings(rules);
}

void TSekvaname::ReadPreviewSettings()
{
    if (!m_preview)
        return;
    const std::string file = SettingsToRead();
    const auto readInt = [&file](const char* key, int fallback) {
        if (file.empty())
            return fallback;
        return platform::GetPrivateProfileInt(kPreviewSection, key, fallback, file);
    };
    // Beside the main window until the user puts it elsewhere; applied on the screen it opens
    // on, whole, and kept as read.
    const QRect main = frameGeometry();
    m_previewStored = QRect(readInt("WinPosX", main.right() + 1), readInt("WinPosY", main.top()),
        readInt("WinPosW", 480), readInt("WinPosH", 360));
    const auto place = [](int value) { return std::clamp(value, -kPlaceLimit, kPlaceLimit); };
    const QRect wanted(place(m_previewStored.x()), place(m_previewStored.y()),
        std::clamp(m_previewStored.width(), 0, kPlaceLimit),
        std::clamp(m_previewStored.height(), 0, kPlaceLimit));
    const QScreen* onScreen = QGuiApplication::screenAt(wanted.center());
    if (!onScreen)
        onScreen = screen();
    m_previewApplied = onScreen ? fitOnScreen(wanted, onScreen->availableGeometry()) : wanted;
    m_preview->move(m_previewApplied.topLeft());
    m_preview->resize(m_previewApplied.size());
    m_previewOutside = m_previewApplied.size();
}

void TSekvaname::WritePreviewSettings()
{
    if (IniPath.empty() || !m_preview)
        return;
    PrepareSettingsWrite();
    // Where the user left the window as it was applied, what was stored stays.
    const QRect bounds = m_preview->frameGeometry();
    const auto kept
        = [](int now, int applied, int stored) { return now == applied ? stored : now; };
    const QRect& applied = m_previewApplied;
    const QRect& stored = m_previewStored;
    writeSetting(
        IniPath, "WinPosX", IntToPChar(kept(bounds.x(), applied.x(), stored.x())), kPreviewSection);
    writeSetting(
        IniPath, "WinPosY", IntToPChar(kept(bounds.y(), applied.y(), stored.y())), kPreviewSection);
    writeSetting(IniPath, "WinPosW",
        IntToPChar(kept(bounds.width(), applied.width(), stored.width())), kPreviewSection);
    writeSetting(IniPath, "WinPosH",
        IntToPChar(kept(bounds.height(), applied.height(), stored.height())), kPreviewSection);
}

void TSekvaname::svbtnClick()
{
    listview->setFocus();
    if (IniPath.empty())
        return;
    PrepareSettingsWrite();
    // Cut at a character boundary: a split character would corrupt the saved path.
    const std::string startPath
        = platform::CutToBytes(platform::NameFromText(defpath->text()), kStartPathBytes);
    writeSetting(IniPath, "DefaultDir", startPath.c_str());
    writeSetting(IniPath, "DefDirFlg", IntToPChar(chk1->isChecked() ? 1 : 0));
    WriteListAndRuleSettings();
}
