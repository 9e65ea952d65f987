#include "app/Application.h"

#include "app/ProgramVersion.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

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
}
