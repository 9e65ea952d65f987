#pragma once

// The pictures of the main window's speed buttons, drawn at run time.

#include <QIcon>

namespace pictures {

QIcon NameSort();
QIcon ExtensionSort();
/// Up (ascending) while the button is up, down (descending) while it is down, with its own
/// disabled and pressed looks.
QIcon Direction();
QIcon Refresh();
QIcon MarkAll();
QIcon InvertMarks();
/// A magnifying glass over a line of text.
QIcon Preview();
QIcon Undo();

} // namespace pictures
