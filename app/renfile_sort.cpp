// The check list's sort order: the two key buttons and the direction button.

#include "app/renfile.h"

#include "app/CheckList.h"
#include "core/Memory.h"
#include "core/SortKeys.h"

#include <QToolButton>

namespace {

bool descending()
{
    return Sekvaname && Sekvaname->spbtn3->isChecked();
}

void sortList(TCheckListView* list, sorting::Key key)
{
    TCheckListModel* items = list->Items();
    if (items->Count() < 2)
        return;
    items->Reorder(sorting::SortOrder(items->Captions(), key, descending()));
    // The sort's keys and the list's old order are freed now.
    platform::ReturnFreedMemory();
}

} // namespace

void TSekvaname::SortByName()
{
    sortList(listview, sorting::Key::Name);
}

void TSekvaname::SortByExt()
{
    sortList(listview, sorting::Key::Extension);
}

void TSekvaname::spbtn1MouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        NameSortWasDown = spbtn1->isChecked();
}

void TSekvaname::spbtn2MouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        ExtSortWasDown = spbtn2->isChecked();
}

void TSekvaname::spbtn1Click()
{
    listview->setFocus();
    listview->BeginUpdate();
    if (NameSortWasDown) {
        spbtn1->setChecked(false);
        RefreshList();
    } else {
        spbtn1->setChecked(true);
        spbtn2->setChecked(false);
        SortByName();
    }
    listview->EndUpdate();
    listview->setFocus();
}

void TSekvaname::spbtn2Click()
{
    listview->setFocus();
    listview->BeginUpdate();
    if (ExtSortWasDown) {
        spbtn2->setChecked(false);
        RefreshList();
    } else {
        spbtn2->setChecked(true);
        spbtn1->setChecked(false);
        SortByExt();
    }
    listview->EndUpdate();
    listview->setFocus();
}

void TSekvaname::spbtn3Click()
{
    listview->setFocus();
    listview->BeginUpdate();
    ApplySortKey();
    listview->EndUpdate();
    listview->setFocus();
}
