// The check list's listing: the folder the tree reports, its files in the list, the count and
// the folder in the status bar.

#include "app/renfile.h"

#include "app/CheckList.h"
#include "platform/FileRename.h"
#include "platform/FileSearch.h"
#include "platform/Memory.h"
#include "platform/Text.h"
#include "platform/WaitCursor.h"
#include "shell/FolderTreeView.h"

#include <QLabel>
#include <QToolButton>

void TSekvaname::SysTreeChange()
{
    SysTree->repaint();
    CurDir = SysTree->Directory();
    CurPath = CurDir;
    if (!CurPath.empty() && CurPath.back() != '/')
        CurPath += '/';
    RefreshList();
}

void TSekvaname::RefreshList()
{
    if (CurPath.empty()) {
        listview->Items()->Clear();
        m_subfolders.clear();
        m_letterCase = planning::LetterCase::Exact;
        return;
    }
    ListFolderFiles(CurPath);
}

void TSekvaname::ListFolderFiles(const std::string& folderPath)
{
    platform::WaitCursor hourglass;
    m_statusPanels[1]->setText(platform::DisplayName(folderPath));
    listview->BeginUpdate();
    listview->Items()->Clear();

    std::vector<std::string> names;
    std::vector<std::string> subfolders;
    // An empty path would list the process's working folder, which is not the selected one.
    if (!folderPath.empty()) {
        names.reserve(1024);
        platform::TSearchRec found;
        for (int result = platform::FindFirst(folderPath + "*.*", platform::faAnyFile, found,
                 platform::SearchDetail::NameAndKind);
             result == 0; result = platform::FindNext(found)) {
            // The subfolders' names are what the preview's taken test needs beyond the list.
            if ((found.Attr & platform::faDirectory) == 0)
                names.push_back(std::move(found.Name));
            else if (found.Name != "." && found.Name != "..")
                subfolders.push_back(std::move(found.Name));
        }
        platform::FindClose(found);
    }
    // One look at the folder decides how the preview compares names, as the run will meet them.
    m_letterCase = platform::FoldsLetterCase(folderPath, names, subfolders)
        ? planning::LetterCase::Folded
        : planning::LetterCase::Exact;
    m_subfolders = std::move(subfolders);
    const std::size_t count = names.size();
    listview->Items()->Append(std::move(names));
    m_statusPanels[0]->setText(QStringLiteral("Files: ") + QString::number(count));

    ApplySortKey();
    listview->EndUpdate();
    // The list before this one freed its names; a big folder listed again and again would
    // otherwise keep them all.
    platform::ReturnFreedMemory();
}

void TSekvaname::ApplySortKey()
{
    if (spbtn1->isChecked())
        SortByName();
    else if (spbtn2->isChecked())
        SortByExt();
}

void TSekvaname::rfbtnClick()
{
    listview->setFocus();
    ListFolderFiles(CurPath);
}
