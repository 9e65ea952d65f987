#include "app/FormControls.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QToolButton>

namespace {

const QString kFormFamily = QStringLiteral("ＭＳ Ｐゴシック");

// Fontconfig names a family in the user's language ("IPA Pゴシック" under a Japanese locale),
// so the faces are looked for by every name they go by; the fixed-pitch "IPAゴシック" is what a
// failed look-up would fall back to, and its even widths make the captions too wide.
void mapFormFamily()
{
    const QString proportionalFaces[] = { QStringLiteral("IPAPGothic"),
        QStringLiteral("IPA Pゴシック"), QStringLiteral("Noto Sans CJK JP") };
    for (const QString& face : proportionalFaces) {
        if (QFontDatabase::hasFamily(face)) {
            QFont::insertSubstitution(kFormFamily, face);
            return;
        }
    }
}

} // namespace

QFont FormFont(int pixels)
{
    static const bool mapped = (mapFormFamily(), true);
    static_cast<void>(mapped);
    QFont font(kFormFamily);
    font.setPixelSize(pixels);
    return font;
}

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
