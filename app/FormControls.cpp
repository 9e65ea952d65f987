/*
 * Creates the forms' labels, spin fields and page buttons at fixed pixel positions, then widens
 * buttons whose text does not fit.
 */
#include "app/FormControls.h"

#include "app/SpinEdit.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QToolButton>

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    // No layout sizes the label, so it takes its size from its text here.
    label->adjustSize();
    return label;
}

TSpinEdit* MakeSpin(QWidget* parent, const char* name, int left, int top, int width, int minimum,
    int maximum, int value)
{
    auto* spin = Place(new TSpinEdit(parent), name, left, top, width, 21);
    // The range goes first so that the value is set within the field's own limits.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}

QPushButton* MakePageButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = Place(new QPushButton(text, parent), name, 10, 114, 80, 25);
    // Otherwise Enter in a dialog's field could press the button.
    button->setAutoDefault(false);
    return button;
}

void GrowToFitTexts(QWidget* form)
{
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        // Speed buttons show pictures; their texts are tooltips.
        if (qobject_cast<QToolButton*>(button) || button->text().isEmpty())
            continue;
        // A button 80 wide that needs 96 becomes 96; one of 100 that needs 90 stays as it is.
        const int needed = button->sizeHint().width();
        if (button->width() < needed)
            button->resize(needed, button->height());
    }
}
