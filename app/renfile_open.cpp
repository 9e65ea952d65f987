// Folders opened from outside the tree: the command line's folder and folders dropped from a
// file manager, hidden or not; the box that says why one cannot be opened; hidden folders in
// the tree.

#include "app/renfile.h"

#include "core/ErrorText.h"
#include "core/Text.h"
#include "platform/Shell.h"
#include "shell/FolderTreeView.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QTimer>

namespace {

std::string g_startFolder;
std::error_code g_startFolderError;
// Whether the window made last reached the command line's folder.
bool g_startFolderReached = false;

// A folder that exists and can be listed, but whose path the tree cannot walk (a name with a
// line break, which the path's elements are cut at).
QString unreachableText()
{
    return QStringLiteral("フォルダのツリーでたどれません。");
}

} // namespace

void TSekvaname::SetStartFolder(const std::string& folder, std::error_code error)
{
    g_startFolder = folder;
    g_startFolderError = error;
}

bool TSekvaname::OpenStartFolder()
{
    g_startFolderReached = false;
    if (g_startFolder.empty() || g_startFolderError)
        return false;
    SysTree->setDirectory(g_startFolder);
    g_startFolderReached = TreeSelects(g_startFolder);
    return g_startFolderReached;
}

void TSekvaname::ReportStartFolder()
{
    if (g_startFolder.empty() || g_startFolderReached)
        return;
    if (g_startFolderError)
        ShowFolderProblem(g_startFolder, errors::ReasonText(g_startFolderError));
    else
        ShowFolderProblem(g_startFolder, unreachableText());
}

void TSekvaname::OpenFolder(const std::string& folder, std::error_code error)
{
    if (!error)
        SysTree->setDirectory(folder);
    if (!error && TreeSelects(folder))
        return;
    const QString reason = error ? errors::ReasonText(error) : unreachableText();
    // A drop ends only when its event returns: the file manager is not kept waiting while the
    // box is open.
    QTimer::singleShot(0, this, [this, folder, reason] { ShowFolderProblem(folder, reason); });
}

bool TSekvaname::TreeSelects(const std::string& folder) const
{
    const std::string selected = SysTree->SelectedPath();
    return !selected.empty()
        && (selected == folder || platform::FindsFolderAsWritten(folder, selected));
}

void TSekvaname::ShowFolderProblem(const std::string& folder, const QString& reason)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("フォルダを開く"),
        QStringLiteral("%1 を開けません。\n%2").arg(platform::DisplayName(folder), reason),
        QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("folderProblem"));
    box.exec();
}

void TSekvaname::hidchkClick()
{
    SysTree->setShowHidden(hidchk->isChecked());
}
