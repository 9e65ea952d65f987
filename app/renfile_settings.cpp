// The settings file: where it is kept, and the reads and writes of the main window's
// settings.

#include "app/renfile.h"

#include "app/CheckList.h"
#include "app/PreviewWindow.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "shell/FolderTreeView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>

#include <algorithm>
#include <charconv>

namespace {

const std::string kSection = "Position & Size Seting";
// The preview window's keys are the main window's, in a section of their own.
const std::string kPreviewSection = "Preview";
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
    // every screen together would only need a backing store that cannot be allocated.
    const auto place = [](int value) { return std::clamp(value, -kPlaceLimit, kPlaceLimit); };
    const QSize largest = largestWindowSize();
    const int left = place(readInt("WinPosX", 0));
    const int top = place(readInt("WinPosY", 0));
    const int width = std::clamp(readInt("WinPosW", 540), 0, largest.width());
    const int height = std::clamp(readInt("WinPosH", 420), 0, largest.height());
    m_outsideSize = QSize(width, height);
    move(left, top);
    resize(m_outsideSize);
    FitFrameToBounds();
    SetTreeWidth(std::clamp(readInt("TreeWidth", 200), 0, largest.width()));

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
}

void TSekvaname::WriteWindowSettings()
{
    if (IniPath.empty())
        return;
    PrepareSettingsWrite();
    const QRect bounds = frameGeometry();
    writeSetting(IniPath, "WinPosX", IntToPChar(bounds.x()));
    writeSetting(IniPath, "WinPosY", IntToPChar(bounds.y()));
    writeSetting(IniPath, "WinPosW", IntToPChar(bounds.width()));
    writeSetting(IniPath, "WinPosH", IntToPChar(bounds.height()));
    writeSetting(IniPath, "TreeWidth", IntToPChar(SysTree->width()));
    if (m_preview)
        WritePreviewSettings();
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
    // Beside the main window until the user puts it elsewhere.
    const QRect main = frameGeometry();
    const QSize largest = largestWindowSize();
    const int left = std::clamp(readInt("WinPosX", main.right() + 1), -kPlaceLimit, kPlaceLimit);
    const int top = std::clamp(readInt("WinPosY", main.top()), -kPlaceLimit, kPlaceLimit);
    const int width = std::clamp(readInt("WinPosW", 480), 0, largest.width());
    const int height = std::clamp(readInt("WinPosH", 360), 0, largest.height());
    m_preview->move(left, top);
    m_preview->resize(width, height);
    m_previewOutside = QSize(width, height);
}

void TSekvaname::WritePreviewSettings()
{
    if (IniPath.empty() || !m_preview)
        return;
    PrepareSettingsWrite();
    const QRect bounds = m_preview->frameGeometry();
    writeSetting(IniPath, "WinPosX", IntToPChar(bounds.x()), kPreviewSection);
    writeSetting(IniPath, "WinPosY", IntToPChar(bounds.y()), kPreviewSection);
    writeSetting(IniPath, "WinPosW", IntToPChar(bounds.width()), kPreviewSection);
    writeSetting(IniPath, "WinPosH", IntToPChar(bounds.height()), kPreviewSection);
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
}
