#pragma once

// What the two forms share in building their controls: the forms' font and placing a control
// at the form's pixel bounds under the name it has in the form.

#include "app/Application.h"

#include <QLabel>
#include <QString>

class QPushButton;
class TSpinEdit;

/// Names widget and gives it the bounds in its parent; returns it.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

/// A label at left, top, as large as its text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top);

/// A spin field at the bounds, with its range and its value.
TSpinEdit* MakeSpin(QWidget* parent, const char* name, int left, int top, int width, int minimum,
    int maximum, int value);

/// A tab's button at the form's place at the foot of the page ("実行", "設定保存").
QPushButton* MakePageButton(QWidget* parent, const char* name, const QString& text);

/// Widens every check box, radio button and push button under form whose text needs more room
/// than the form gives it, by just that much; the form's bounds hold wherever the text fits.
void GrowToFitTexts(QWidget* form);
