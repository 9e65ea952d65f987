// The check list's marks: range marking with Shift, the Space key and the two mark buttons.

#include "app/renfile.h"

#include "app/CheckList.h"

#include <algorithm>

// Marks rows by Shift range, by button and by the Space key. The handlers hold MarkLock at 1
// around their own SetChecked calls, so a change reported meanwhile returns at once here, starting
// no range and leaving LastIndex alone. LastIndex is the range's other end: with 5 stored and row
// 2 changed under Shift, rows 2 to 5 are each flipped, both ends included.
void TSekvaname::listviewChange(int item)
{
    if (MarkLock != 0)
        return;
    if (item != listview->Focused())
        return;
    if (listview->ShiftDown()) {
        const int low = std::min(item, LastIndex);
        const int high = std::max(item, LastIndex);
        for (int index = low; index <= high; ++index) {
            if (index < 0 || index > listview->Count() - 1)
                break;
            MarkLock = 1;
            listview->SetChecked(index, !listview->Checked(index));
            MarkLock = 0;
        }
    }
    LastIndex = item;
}

void TSekvaname::mkbtn1Click()
{
    listview->setFocus();
    const int count = listview->Count();
    bool anyMarked = false;
    // One marked row decides it: marks 0, 1, 0 are all cleared, and only a list without marks is
    // marked whole.
    for (int index = 0; index < count && !anyMarked; ++index)
        anyMarked = listview->Checked(index);
    MarkLock = 1;
    listview->Items()->BeginBulkMarks();
    for (int index = 0; index < count; ++index)
        listview->SetChecked(index, !anyMarked);
    listview->Items()->EndBulkMarks();
    MarkLock = 0;
}

void TSekvaname::mkbtn2Click()
{
    listview->setFocus();
    const int count = listview->Count();
    MarkLock = 1;
    listview->Items()->BeginBulkMarks();
    for (int index = 0; index < count; ++index)
        listview->SetChecked(index, !listview->Checked(index));
    listview->Items()->EndBulkMarks();
    MarkLock = 0;
}

void TSekvaname::listviewKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    static_cast<void>(shift);
    const int selected = listview->Selected();
    if (selected < 0 || key != Qt::Key_Space)
        return;
    MarkLock = 1;
    listview->SetChecked(selected, !listview->Checked(selected));
    MarkLock = 0;
    // The key is a reference, so the caller gets Down in place of Space, after the mark has
    // flipped.
    key = Qt::Key_Down;
}

void TSekvaname::listviewKeyPress(char32_t& key)
{
    if (key == U' ')
        key = 0;
}

void TSekvaname::listviewKeyUp(int& key, Qt::KeyboardModifiers shift)
{
    static_cast<void>(shift);
    // Matches the press, which was also turned into Down.
    if (key == Qt::Key_Space)
        key = Qt::Key_Down;
}
