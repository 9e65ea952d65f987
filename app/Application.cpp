#include "app/Application.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

void SetUpApplication(QApplication& application)
{
    auto* translator = new QTranslator(&application);
    if (translator->load(
            QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);

    // No font configuration here knows the form's font family; without the mapping it would
    // resolve to a Latin font with kana from whatever font covers them.
    const QStringList families = QFontDatabase::families();
    const QString japanese = families.contains(QStringLiteral("IPAPGothic"))
        ? QStringLiteral("IPAPGothic")
        : QStringLiteral("Noto Sans CJK JP");
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), japanese);
}
