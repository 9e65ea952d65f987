#include "app/FormControls.h"

#include <QAbstractButton>
#include <QToolButton>

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

void GrowToFitTexts(QWidget* form)
{
    for (QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        // Speed buttons show pictures; their texts are tooltips.
        if (qobject_cast<QToolButton*>(button) || button->text().isEmpty())
            continue;
        const int needed = button->sizeHint().width();
        if (button->width() < needed)
            button->resize(needed, button->height());
    }
}
