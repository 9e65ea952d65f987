#include "app/Application.h"

#include "app/ProgramVersion.h"
#include "core/Text.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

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

// Message boxes are windows of their own and take the application's font, not their
// parent's: under a Japanese locale that falls back to a fixed-pitch face. Their labels wrap
// long Japanese text at any character, inside words too, unless told where phrases end; the
// box measures its label when it shows, so the text is set just before.
class MessageBoxLook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched))
            for (QLabel* label : watched->findChildren<QLabel*>()) {
                const QString text = label->text();
                const bool plain = label->textFormat() == Qt::PlainText
                    || (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text));
                if (plain && !text.isEmpty())
                    label->setText(platform::KeepPhrasesWhole(text));
            }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QFont FormFont(int pixels)
{
    static const bool mapped = (mapFormFamily(), true);
    static_cast<void>(mapped);
    QFont font(kFormFamily);
    font.setPixelSize(pixels);
    return font;
}

void SetUpApplication(QApplication& application)
{
    // Fixed rather than taken from the executable's name, so that a renamed copy or a link
    // keeps the same settings folder.
    QApplication::setApplicationName(QStringLiteral("zezizuvoz"));
    QApplication::setApplicationVersion(QString::fromLatin1(kProgramVersion));
    // Desktops match the windows to the menu entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("zezizuvoz"));
    // Found once installed in the hicolor theme; a run from the build folder goes without.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("zezizuvoz")));

    auto* translator = new QTranslator(&application);
    if (translator->load(
            QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);

    QApplication::setFont(FormFont(12), "QMessageBox");
    QApplication::setFont(FormFont(12), "QProgressDialog");
    application.installEventFilter(new MessageBoxLook(&application));
}
