// The check list's filter: which of the folder's files the list shows, and the counts of the
// status bar.

#include "app/renfile.h"

#include "app/CheckList.h"
#include "app/PreviewWindow.h"
#include "core/FolderListing.h"
#include "core/Text.h"

#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

void TSekvaname::flteditChange()
{
    m_filterTimer->start();
}

void TSekvaname::imgbtnClick()
{
    listview->setFocus();
    fltedit->setText(QString::fromUtf8(
        filtering::kImagePatterns.data(), static_cast<int>(filtering::kImagePatterns.size())));
    ApplyFilter();
}

void TSekvaname::ApplyFilter()
{
    m_filterTimer->stop();
    std::string text = platform::NameFromText(fltedit->text());
    if (text == m_filterText)
        return;
    m_filterText = std::move(text);
    m_filter = filtering::NameFilter(m_filterText);
    if (CurPath.empty())
        return;
    // The listed files, shown and hidden, split again: no read of the folder, so a filter
    // typed over a slow card answers at once.
    TCheckListModel* items = listview->Items();
    std::vector<std::string> names = items->Captions();
    names.insert(names.end(), m_hiddenFiles.begin(), m_hiddenFiles.end());
    m_hiddenFiles = filtering::SplitOffHidden(names, m_filter);
    // The entries that stay keep their order, those that come join at the end; the sort key
    // then puts them in their places.
    const std::size_t count = names.size();
    const listing::ListChange change = listing::CompareLists(items->Captions(), names);
    listview->BeginUpdate();
    listview->ShowNames(std::move(names), change);
    ApplySortKey();
    listview->EndUpdate();
    ShowFileCount(count);
    // The hidden files hold names the run meets.
    if (m_preview)
        m_preview->Invalidate();
}

void TSekvaname::ShowMarkedCount()
{
    const std::vector<char>& marks = listview->Items()->Marks();
    const auto marked = std::count(marks.begin(), marks.end(), char(1));
    m_statusPanels[2]->setText(QStringLiteral("ﾏｰｸ: ") + QString::number(marked));
}

void TSekvaname::ShowOutcome(const QString& text)
{
    m_statusPanels[3]->setText(text);
    m_statusPanels[3]->setToolTip(text);
    m_statusPanels[3]->setVisible(!text.isEmpty());
}
