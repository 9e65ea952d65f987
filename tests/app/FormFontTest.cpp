/*
 * Starts the test program again as a child process under three locales and checks in the children
 * that the form font comes out as the proportional IPA face. The parent test marks the child's
 * environment with a variable; the two fixture tests skip themselves when it is absent, so they do
 * their work in a child and not in an ordinary run. The parent then judges the child by its exit
 * code and by the summary it prints.
 */
#include "app/FormControls.h"
#include "app/rendialog.h"

#include "MainWindowFixture.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const char* const kChildVariable = "ZEZ_FORM_FONT_CHILD";

// Fontconfig reads the language once, when the process starts, so each locale is tried in a
// process of its own that runs the check below.
TEST(FormFont, ResolvesToTheProportionalFaceInEveryLocale)
{
    if (!QFontDatabase::hasFamily(QStringLiteral("IPAPGothic")))
        GTEST_SKIP() << "the proportional IPA font is not installed";
    for (const char* language : { "C.UTF-8", "en_US.UTF-8", "ja_JP.UTF-8" }) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The value does not matter, since the child tests check just that the variable exists.
        environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("LANG"), QString::fromLatin1(language));
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(language));
        // Fontconfig prefers FC_LANG to the locale, so an inherited value would give all three
        // children the same language.
        environment.remove(QStringLiteral("FC_LANG"));
        QProcess child;
        child.setProcessEnvironment(environment);
        // The filter leaves out the FormFont suite, otherwise the child would start children of
        // its own.
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=FormFontInThisProcess.*") });
        ASSERT_TRUE(child.waitForFinished(30000)) << language;
        const QByteArray output = child.readAllStandardOutput();
        EXPECT_EQ(child.exitCode(), 0) << language << "\n" << output.toStdString();
        // Skipped tests also exit with 0, but they are not counted as passed, so this line proves
        // that the checks ran. The 2 has to follow the number of FormFontInThisProcess tests.
        EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << language << "\n"
                                                             << output.toStdString();
    }
}

using FormFontInThisProcess = MainWindowFixture;

TEST_F(FormFontInThisProcess, IsTheProportionalIpaFace)
{
    if (!std::getenv(kChildVariable))
        GTEST_SKIP() << "run by FormFont.ResolvesToTheProportionalFaceInEveryLocale";
    // What the family resolves to, not its name: the name depends on the locale.
    const QString proportional = QFontInfo(QFont(QStringLiteral("IPAPGothic"))).family();
    const QFont font = FormFont(12);
    EXPECT_EQ(QFontInfo(font).family().toStdString(), proportional.toStdString());
    EXPECT_EQ(QFontInfo(font).pixelSize(), 12);
    const QFontMetrics metrics(font);
    // A fixed-pitch face would give both letters the same advance.
    EXPECT_LT(
        metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
    Trendiag dialog;
    EXPECT_EQ(QFontInfo(dialog.font()).family().toStdString(), proportional.toStdString());
    EXPECT_EQ(QFontInfo(dialog.Label1->font()).family().toStdString(), proportional.toStdString());
}

// A message box is a window of its own: it takes the application's font, not the main
// window's, unless the application says so.
TEST_F(FormFontInThisProcess, MessageBoxesUseTheFormsFaceAndKeepJapanesePhrasesWhole)
{
    if (!std::getenv(kChildVariable))
        GTEST_SKIP() << "run by FormFont.ResolvesToTheProportionalFaceInEveryLocale";
    SetUpApplication(*qApp);
    const QString proportional = QFontInfo(QFont(QStringLiteral("IPAPGothic"))).family();
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QString family;
    QString shown;
    // Armed before the key press, because the modal box can hold up keyClick until something
    // accepts it.
    AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        family = QFontInfo(label->font()).family();
        shown = label->text();
        box->accept();
    });
    QTest::keyClick(window->listview, Qt::Key_F1);
    EXPECT_EQ(family.toStdString(), proportional.toStdString());
    EXPECT_EQ(family, QFontInfo(window->font()).family());
    // U+2060 is the word joiner, which forbids a line break where it stands. With one between each
    // pair of letters the word cannot be split over two lines.
    EXPECT_TRUE(shown.contains(QStringLiteral("フ\u2060ァ\u2060イ\u2060ル")))
        << shown.toStdString();
}

} // namespace
