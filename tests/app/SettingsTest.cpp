/*
 * Starts the window with prepared settings files, works its controls, closes it and compares the
 * file or a second window with what is expected. Two paths write the file: closing stores the
 * geometry, the options, the list order and the rules, while the save button is needed for the
 * start folder and its flag. Reading happens when a window opens, so a test that writes the file
 * itself must do so before Open(), and window.reset() clears the old window before the next case.
 * The file is looked for in the program folder, with the configuration folder as the fallback, and
 * comparisons of whole sections also fix the order of the keys.
 */
#include "MainWindowFixture.h"

#include "app/SpinEdit.h"
#include "app/SplitterBar.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

class SettingsTest : public MainWindowFixture {
protected:
    // Closes the window but does not destroy it; tests that need a clean start call window.reset()
    // as well.
    void Close() { window->close(); }
    void Save() { QTest::mouseClick(window->svbtn, Qt::LeftButton); }
};

// The lines of one section, with its header, as the file holds them.
std::string SectionOf(const std::string& content, const std::string& section)
{
    // The newline belongs to the search text, so the header must fill its line to the end. A
    // section that is missing gives an empty string.
    const std::size_t start = content.find("[" + section + "]\n");
    if (start == std::string::npos)
        return {};
    const std::size_t end = content.find("\n[", start);
    // The newline before the next header is kept, hence the + 1. For "[A]\nx=1\n[B]\n" and "A",
    // start is 0 and end is 7, so eight characters come back: "[A]\nx=1\n". The last section runs
    // to the end of the file.
    return content.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

// The section name exactly as the file spells it; another spelling here would make SectionOf()
// find nothing.
const std::string kMain = "Position & Size Seting";

// What closing an untouched first window writes, in the order of writing. The start folder's two
// keys are absent because closing does not write them.
const char* const kGeometryKeys = "[Position & Size Seting]\n"
                                  "WinPosX=0\n"
                                  "WinPosY=0\n"
                                  "WinPosW=540\n"
                                  "WinPosH=420\n"
                                  "TreeWidth=200\n";

TEST_F(SettingsTest, FirstStartHasTheDefaultsAndWritesNothing)
{
    Open();
    EXPECT_EQ(window->frameGeometry(), QRect(0, 0, 540, 420));
    EXPECT_EQ(window->SysTree->width(), 200);
    EXPECT_TRUE(window->defpath->text().isEmpty());
    EXPECT_FALSE(window->chk1->isChecked());
    EXPECT_EQ(window->listview->Count(), 0);
    EXPECT_EQ(window->SettingsPath(), SettingsFile());
    // Opening only reads: neither folder has a settings file until the window is closed or saved.
    EXPECT_FALSE(temp.exists("program/Sekvan.INI"));
    EXPECT_FALSE(temp.exists("config/Sekvan.INI"));
}

TEST_F(SettingsTest, TheChainOptionIsOffAtFirstAndKeptInTheOptions)
{
    Open();
    EXPECT_EQ(window->chainchk->text(), "連鎖・入れ替えを自動で解決する");
    EXPECT_FALSE(window->chainchk->toolTip().isEmpty());
    EXPECT_FALSE(window->chainchk->toolTip().contains(QLatin1Char('\n')));
    EXPECT_FALSE(window->chainchk->isChecked());
    window->PageControl1->setCurrentWidget(window->TabSheet4);
    // The click goes to the left end, where the box is. A check box reacts only over its box and
    // text, so a click at the centre of a wide one could miss.
    QTest::mouseClick(
        window->chainchk, Qt::LeftButton, {}, QPoint(8, window->chainchk->height() / 2));
    EXPECT_TRUE(window->chainchk->isChecked());
    Close();
    // Closing is enough for this option; the save button is not pressed.
    EXPECT_EQ(
        SectionOf(temp.read("program/Sekvan.INI"), "Options"), "[Options]\nResolveChains=1\n");
    Open();
    EXPECT_TRUE(window->chainchk->isChecked());
}

TEST_F(SettingsTest, CloseWritesTheGeometryAndSaveTheStartFolder)
{
    Open();
    Close();
    EXPECT_EQ(SectionOf(temp.read("program/Sekvan.INI"), kMain), kGeometryKeys);

    Open();
    window->defpath->setText(QString::fromStdString(temp / "desk"));
    window->chk1->setChecked(true);
    Save();
    // The geometry from the earlier close stays, and the two new keys are added behind it in the
    // same section.
    EXPECT_EQ(SectionOf(temp.read("program/Sekvan.INI"), kMain),
        std::string(kGeometryKeys) + "DefaultDir=" + (temp / "desk") + "\nDefDirFlg=1\n");
    // After saving, the focus goes to the file list.
    EXPECT_EQ(window->focusWidget(), window->listview);
}

TEST_F(SettingsTest, KeysStandInTheOrderOfTheirFirstWrites)
{
    Open();
    Save();
    // Saving comes first here, so the start folder's keys lead the section. Closing then adds the
    // geometry behind them, the reverse of the test above.
    EXPECT_EQ(SectionOf(temp.read("program/Sekvan.INI"), kMain),
        "[Position & Size Seting]\nDefaultDir=\nDefDirFlg=0\n");
    window->move(-50, 30);
    window->resize(700, 500);
    window->SysTree->resize(150, window->SysTree->height());
    // The stored size includes the window frame, which resize() does not count, so the expected
    // numbers are measured instead of taken as 700 and 500. They must be read before the window
    // closes.
    const QSize outside = window->frameGeometry().size();
    Close();
    EXPECT_EQ(SectionOf(temp.read("program/Sekvan.INI"), kMain),
        "[Position & Size Seting]\nDefaultDir=\nDefDirFlg=0\nWinPosX=-50\nWinPosY=30\n"
            + ("WinPosW=" + std::to_string(outside.width()) + "\nWinPosH=")
            + std::to_string(outside.height()) + "\nTreeWidth=150\n");
}

TEST_F(SettingsTest, StoredBoundsAreAppliedAsRead)
{
    // The lower-case section and first key show that names are matched without regard to case. The
    // start folder does not exist, yet its text is still shown, since the flag that would select
    // it is not set.
    WriteSettings("[position & size seting]\nwinposx=-20\nWinPosY=10\nWinPosW=300\n"
                  "WinPosH=250\nTreeWidth=90\nDefaultDir=/nowhere\n");
    Open();
    EXPECT_EQ(window->frameGeometry(), QRect(-20, 10, 300, 250));
    EXPECT_EQ(window->SysTree->width(), 90);
    EXPECT_EQ(window->defpath->text(), "/nowhere");
}

TEST_F(SettingsTest, StartFlagLooksAtTheLowEightBits)
{
    // The number is reduced to its low byte and any bit left means on: 256 is 0x100 and leaves 0,
    // 257 is 0x101 and leaves 1. A text that is no number counts as 0.
    const std::pair<const char*, bool> cases[] = { { "0", false }, { "1", true }, { "2", true },
        { "256", false }, { "257", true }, { "x", false } };
    for (const auto& [value, checked] : cases) {
        WriteSettings(std::string("[Position & Size Seting]\nDefDirFlg=") + value + "\n");
        Open();
        EXPECT_EQ(window->chk1->isChecked(), checked) << value;
        // Each case needs a new window, because the flag is read while opening.
        window.reset();
    }
}

TEST_F(SettingsTest, ChangesWithoutSaveAreLost)
{
    Open();
    window->defpath->setText("/elsewhere");
    window->chk1->setChecked(true);
    // Closing writes the geometry but not the start folder, so the two changes above end with this
    // window.
    Close();
    Open();
    EXPECT_TRUE(window->defpath->text().isEmpty());
    EXPECT_FALSE(window->chk1->isChecked());
}

TEST_F(SettingsTest, LongStartPathIsCutAtACharacterBoundary)
{
    Open();
    // 200 characters of three bytes each: 512 bytes would end inside the 171st.
    QString path;
    for (int i = 0; i < 200; ++i)
        path += QChar(0x3042);
    window->defpath->setText(path);
    Save();
    const std::string content = temp.read("program/Sekvan.INI");
    // 170 characters take 510 bytes and one more would need 513, so the cut falls after the 170th
    // and no half character is stored.
    const std::string saved = std::string(path.left(170).toUtf8());
    EXPECT_NE(content.find("DefaultDir=" + saved + "\n"), std::string::npos);
    Open();
    EXPECT_EQ(window->defpath->text(), path.left(170));
}

TEST_F(SettingsTest, SavedStartFolderIsListedBeforeTheWindowShows)
{
    temp.makeFolder("desk/shots");
    temp.makeFile("desk/shots/a.bmp");
    temp.makeFile("desk/shots/b.bmp");
    WriteSettings(
        "[Position & Size Seting]\nDefaultDir=" + (temp / "desk/shots") + "\nDefDirFlg=1\n");

    // Counts the list's entries at the moment the window is shown.
    struct ShowWatcher : QObject {
        // Stays at -1 if the show event never comes, which tells that failure from an empty list's
        // 0.
        int countAtShow = -1;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // A local struct cannot reach the fixture's members, so the list is read through the
            // global Sekvaname. The object name keeps the show events of child widgets out.
            if (event->type() == QEvent::Show && watched->objectName() == "Sekvaname")
                countAtShow = Sekvaname->listview->Count();
            return false;
        }
    } watcher;
    // Installed before Open(), since the event to be caught happens inside it.
    qApp->installEventFilter(&watcher);
    Open();
    qApp->removeEventFilter(&watcher);

    EXPECT_EQ(watcher.countAtShow, 2);
    EXPECT_EQ(window->SysTree->Directory(), temp / "desk/shots");
    // CurPath ends in a slash, while the tree's Directory() does not.
    EXPECT_EQ(CurPath, temp / "desk/shots/");
    EXPECT_EQ(window->StatusText(0), "Files: 2");
    EXPECT_EQ(window->focusWidget(), window->SysTree);
}

TEST_F(SettingsTest, UncheckedStartFolderIsNotSelected)
{
    temp.makeFolder("desk/shots");
    temp.makeFile("desk/shots/a.bmp");
    // The folder exists and has a file, so the empty list below comes from the flag alone.
    WriteSettings(
        "[Position & Size Seting]\nDefaultDir=" + (temp / "desk/shots") + "\nDefDirFlg=0\n");
    Open();
    EXPECT_EQ(window->listview->Count(), 0);
    EXPECT_TRUE(CurDir.empty());
}

TEST_F(SettingsTest, StartUpWithoutAStartFolderSelectsNothingWhenTheWindowIsActive)
{
    // The tree's focus must not make a node current: that would list the desktop, and mark
    // all then a run would rename the files there.
    temp.makeFile("desk/a.bmp");
    temp.makeFile("desk/b.bmp");
    // Two ways to have no usable start folder: no settings file at all, and a relative path with
    // the flag on. The first must run before the second, which leaves a file behind.
    for (const std::string& settings : { std::string(),
             std::string("[Position & Size Seting]\n"
                         "DefaultDir=relative/path\n"
                         "DefDirFlg=1\n") }) {
        if (!settings.empty())
            WriteSettings(settings);
        Open();
        window->activateWindow();
        // The tree receives the real keyboard focus only once the window is active, so the checks
        // wait for that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Lets anything that the focus put in the queue happen before the checks, so that a late
        // selection would be seen.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), window->SysTree);
        EXPECT_EQ(window->SysTree->currentItem(), nullptr);
        EXPECT_EQ(window->listview->Count(), 0);
        EXPECT_TRUE(CurDir.empty());
        window.reset();
    }
}

TEST_F(SettingsTest, BadFilesGiveDefaultsAndKeepTheirBytes)
{
    // A value of 100,000 characters followed by 20,000 keys. The section is well formed but holds
    // none of the geometry keys, so the defaults are still expected.
    std::string huge = "[Position & Size Seting]\nDefaultDir=";
    huge.append(100000, 'x');
    huge += "\n";
    for (int i = 0; i < 20000; ++i)
        huge += "Key" + std::to_string(i) + "=value\n";
    // The binary case gives its length of 8, because a string built from the literal alone would
    // end at the first zero byte. In the last case a word, an empty value and a lone minus each
    // give the key's default, not 0: the width is 540 and the tree 200.
    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "binary", std::string("\x00\xff\x01[\x00=\n\xfe", 8) },
        { "huge", huge },
        { "no section", "WinPosX=100\nWinPosW=900\n" },
        { "other section", "[Other]\nWinPosX=100\n" },
        { "not numbers", "[Position & Size Seting]\nWinPosX=abc\nWinPosW=\nTreeWidth=-\n" },
    };
    for (const auto& [name, content] : cases) {
        WriteSettings(content);
        Open();
        EXPECT_EQ(window->frameGeometry(), QRect(0, 0, 540, 420)) << name;
        EXPECT_EQ(window->SysTree->width(), 200) << name;
        Close();
        window.reset();
        const std::string after = temp.read("program/Sekvan.INI");
        // Closing writes its geometry into the same file, so the total must not shrink. A shorter
        // file would mean that the old content was dropped in the rewrite.
        EXPECT_GE(after.size(), content.size()) << name << ": the old file was cut";
    }
}

TEST_F(SettingsTest, ExtremeBoundsDoNotBreakTheWindow)
{
    // The place covers the lowest 32-bit integer and a number above the highest; the sizes cover
    // negative and zero. The resulting place is not checked, only the sizes and that closing still
    // writes the file.
    WriteSettings("[Position & Size Seting]\nWinPosX=-2147483648\nWinPosY=99999999999\n"
                  "WinPosW=-5\nWinPosH=0\nTreeWidth=-300\n");
    Open();
    // A negative size is applied as none: the window, its tree and its list have no width.
    EXPECT_EQ(window->size(), QSize(0, 0));
    EXPECT_EQ(window->SysTree->width(), 0);
    EXPECT_EQ(window->listview->width(), 0);
    Close();
    EXPECT_TRUE(temp.exists("program/Sekvan.INI"));
}

TEST_F(SettingsTest, HugeSizesAreCutToTheScreens)
{
    // The virtual size spans all screens together, so a window may be as large as the whole
    // desktop and not just the primary screen.
    const QSize screens = QGuiApplication::primaryScreen()->virtualSize();
    // 16777215 is the largest size Qt allows a widget, the next value is one above it, and the
    // last is the highest 32-bit integer.
    for (const char* size : { "16777215", "16777216", "2147483647" }) {
        WriteSettings(std::string("[Position & Size Seting]\nWinPosW=") + size + "\nWinPosH=" + size
            + "\nTreeWidth=" + size + "\n");
        Open();
        EXPECT_EQ(window->frameGeometry().size(), screens) << size;
        // The tree lies inside the window, so its width is only bounded by the screens and need
        // not equal them.
        EXPECT_LE(window->SysTree->width(), screens.width()) << size;
        window.reset();
    }
}

TEST_F(SettingsTest, BoundedSizesAreKeptAsReadUntilTheUserChangesThem)
{
    // Made on a screen far larger than this one.
    WriteSettings("[Position & Size Seting]\nWinPosX=10\nWinPosY=20\nWinPosW=9000\n"
                  "WinPosH=7000\nTreeWidth=8000\n");
    Open();
    // The window shown is smaller than the stored size, yet the close below writes 9000, 7000 and
    // 8000 again. A visit to a small screen therefore does not spoil the settings of a large one.
    EXPECT_LT(window->frameGeometry().width(), 9000);
    Close();
    EXPECT_EQ(SectionOf(temp.read("program/Sekvan.INI"), kMain),
        "[Position & Size Seting]\nWinPosX=10\nWinPosY=20\nWinPosW=9000\nWinPosH=7000\n"
        "TreeWidth=8000\n");
    window.reset();

    // Once the user sizes the window and drags the splitter, their sizes are kept.
    Open();
    window->resize(500, 400);
    const QSize outside = window->frameGeometry().size();
    QWidget* splitter = window->Splitter1;
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(1, 50));
    // From x = 1 to x = -99 is a drag of 100 pixels to the left. The move is built by hand so that
    // it states the left button as held down, and goes straight to the splitter although the
    // pointer is outside it.
    QMouseEvent move(QEvent::MouseMove, QPointF(-99, 50), splitter->mapToGlobal(QPointF(-99, 50)),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(splitter, &move);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(-99, 50));
    // The splitter decides the final width, so it is read back, before the close, instead of being
    // worked out here.
    const int tree = window->SysTree->width();
    EXPECT_LT(tree, 500);
    Close();
    // The place was not touched and keeps its stored 10 and 20, while the sizes now follow the
    // user.
    EXPECT_EQ(SectionOf(temp.read("program/Sekvan.INI"), kMain),
        "[Position & Size Seting]\nWinPosX=10\nWinPosY=20\nWinPosW="
            + std::to_string(outside.width()) + "\nWinPosH=" + std::to_string(outside.height())
            + "\nTreeWidth=" + std::to_string(tree) + "\n");
}

TEST_F(SettingsTest, ATreeSqueezedByANarrowWindowKeepsItsWidth)
{
    // The window is narrower than its own tree, so the tree has to be shown smaller than the 200
    // it was given. Only a width set by the user may replace the stored one.
    WriteSettings("[Position & Size Seting]\nWinPosW=150\nTreeWidth=200\n");
    Open();
    EXPECT_LT(window->SysTree->width(), 200);
    Close();
    EXPECT_NE(temp.read("program/Sekvan.INI").find("\nTreeWidth=200\n"), std::string::npos);
}

TEST_F(SettingsTest, ANewListingComesInTheOrderLastChosen)
{
    temp.makeFolder("desk/shots");
    // The names are picked so that the orders differ. By name, case is ignored and digits compare
    // as characters, which puts CAP10 before CAP9.
    for (const char* name : { "b.txt", "a.png", "c.bmp", "CAP10.BMP", "CAP9.BMP" })
        temp.makeFile(std::string("desk/shots/") + name);
    const std::string start
        = "[Position & Size Seting]\nDefaultDir=" + (temp / "desk/shots") + "\nDefDirFlg=1\n";
    WriteSettings(start);
    // Never chosen: name order, ascending.
    Open();
    EXPECT_TRUE(window->spbtn1->isChecked());
    EXPECT_EQ(
        Names(), (std::vector<std::string> { "a.png", "b.txt", "c.bmp", "CAP10.BMP", "CAP9.BMP" }));

    QTest::mouseClick(window->spbtn2, Qt::LeftButton);
    QTest::mouseClick(window->spbtn3, Qt::LeftButton);
    Close();
    // Closing stores the chosen order and direction, and the filter too, although it is empty.
    EXPECT_EQ(SectionOf(temp.read("program/Sekvan.INI"), "List"),
        "[List]\nSortOrder=2\nSortDescending=1\nFilter=\n");
    window.reset();
    Open();
    EXPECT_FALSE(window->spbtn1->isChecked());
    EXPECT_TRUE(window->spbtn2->isChecked());
    EXPECT_TRUE(window->spbtn3->isChecked());
    // Descending by extension gives txt, png, bmp. The three bmp files share one, and their name
    // order is turned round as well: CAP9, CAP10, c.
    EXPECT_EQ(
        Names(), (std::vector<std::string> { "b.txt", "a.png", "CAP9.BMP", "CAP10.BMP", "c.bmp" }));

    // No key at all is a choice too, and saving the settings keeps it.
    QTest::mouseClick(window->spbtn2, Qt::LeftButton);
    // The second click on spbtn2 released it, so neither order is chosen. That must be written as
    // 0, since a missing key would bring back name order at the next start.
    Save();
    EXPECT_NE(temp.read("program/Sekvan.INI").find("\nSortOrder=0\n"), std::string::npos);
    window.reset();
    Open();
    EXPECT_FALSE(window->spbtn1->isChecked());
    EXPECT_FALSE(window->spbtn2->isChecked());
    EXPECT_EQ(window->listview->Count(), 5);
}

TEST_F(SettingsTest, TheRuleSettingsAreKeptAcrossARestart)
{
    Open();
    QTest::keyClicks(window->fedit1, "scene ");
    QTest::mouseClick(window->fchk1, Qt::LeftButton);
    window->zcnt1->setValue(5);
    window->fedit2->setText(QStringLiteral("画像"));
    QTest::mouseClick(window->fchk4, Qt::LeftButton);
    window->zcnt2->setValue(4);
    window->zcnt3->setValue(12);
    QTest::mouseClick(window->nochk, Qt::LeftButton);
    QTest::mouseClick(window->cchk1, Qt::LeftButton);
    QTest::mouseClick(window->wchk2, Qt::LeftButton);
    QTest::mouseClick(window->wchk4, Qt::LeftButton);
    QTest::mouseClick(window->exchk1, Qt::LeftButton);
    QTest::mouseClick(window->exsel2, Qt::LeftButton);
    window->exedit1->setText("png");
    window->excnt1->setValue(6);
    window->exno1->setValue(7);
    // These fields are found by object name. The search runs at each call on the current window,
    // so the same lambda serves the window opened after the reset below.
    const auto dateField
        = [this](const char* name) { return window->findChild<QLineEdit*>(QLatin1String(name)); };
    // The format starts as the default, and an empty text is kept as empty.
    EXPECT_EQ(dateField("dedit1")->text(), "%Y%m%d_%H%M%S");
    dateField("dedit1")->setText(QStringLiteral("%y年%m月"));
    dateField("dedit0")->setText(QStringLiteral("shot "));
    window->findChild<TSpinEdit*>(QStringLiteral("dcnt1"))->setValue(3);
    Close();
    // A text that ends in a space is written in quotes, so that "scene " comes back with its
    // space; the others stand bare. Rules the test did not touch are written with their present
    // values too, such as DateAfter, which is empty.
    EXPECT_EQ(SectionOf(temp.read("program/Sekvan.INI"), "Rules"),
        "[Rules]\nKeepText=\"scene \"\nKeepFront=1\nKeepPlaces=5\nSerialText=画像\n"
        "NumberFlg=0\nTextFront=0\nNumberDigits=4\nStartNumber=12\nUpperCase=1\nKeepCase=0\n"
        "HalfWidthAscii=0\nFullWidthKana=1\nComposedForm=0\nFromShiftJis=1\n"
        "DateFormat=%y年%m月\nDateBefore=\"shot \"\nDateAfter=\nDateTieDigits=3\nExtFlg=1\n"
        "SameExt=0\nExtText=png\nExtDigits=6\nExtStartNumber=7\n");
    // Without the reset the second half could be reading controls that still hold the typed
    // values.
    window.reset();

    Open();
    EXPECT_EQ(window->fedit1->text(), "scene ");
    EXPECT_TRUE(window->fchk1->isChecked());
    EXPECT_EQ(window->zcnt1->value(), 5);
    EXPECT_EQ(window->fedit2->text(), QStringLiteral("画像"));
    EXPECT_TRUE(window->fchk4->isChecked());
    EXPECT_EQ(window->zcnt2->value(), 4);
    EXPECT_EQ(window->zcnt3->value(), 12);
    EXPECT_FALSE(window->nochk->isChecked());
    EXPECT_TRUE(window->cchk1->isChecked());
    EXPECT_FALSE(window->wchk1->isChecked());
    EXPECT_TRUE(window->wchk2->isChecked());
    EXPECT_FALSE(window->wchk3->isChecked());
    EXPECT_TRUE(window->wchk4->isChecked());
    EXPECT_TRUE(window->exchk1->isChecked());
    EXPECT_TRUE(window->exsel2->isChecked());
    EXPECT_EQ(window->exedit1->text(), "png");
    EXPECT_EQ(window->excnt1->value(), 6);
    EXPECT_EQ(window->exno1->value(), 7);
    EXPECT_EQ(dateField("dedit1")->text(), QStringLiteral("%y年%m月"));
    EXPECT_EQ(dateField("dedit0")->text(), "shot ");
    // Never filled in above: an empty value is read back as empty.
    EXPECT_EQ(dateField("dedit2")->text(), "");
    EXPECT_EQ(window->findChild<TSpinEdit*>(QStringLiteral("dcnt1"))->value(), 3);
    // The controls that the choices enable are as a click leaves them.
    EXPECT_FALSE(window->base2->isEnabled());
    EXPECT_TRUE(window->Panel2->isEnabled());
    // exsel2 is the choice in force, so the text field of the other choice is disabled although it
    // still holds "png", and the number fields are enabled.
    EXPECT_FALSE(window->exedit1->isEnabled());
    EXPECT_TRUE(window->excnt1->isEnabled());
}

TEST_F(SettingsTest, TheCaseKeptAndTheFormsAreRead)
{
    // Both case keys are set, which the controls could not show together: KeepCase wins and
    // UpperCase is not shown.
    WriteSettings("[Rules]\nUpperCase=1\nKeepCase=1\nComposedForm=1\n");
    Open();
    EXPECT_TRUE(window->cchk3->isChecked());
    EXPECT_FALSE(window->cchk1->isChecked());
    EXPECT_FALSE(window->cchk2->isChecked());
    EXPECT_FALSE(window->wchk1->isChecked());
    EXPECT_FALSE(window->wchk2->isChecked());
    EXPECT_TRUE(window->wchk3->isChecked());
    EXPECT_FALSE(window->wchk4->isChecked());
    Close();
    EXPECT_NE(SectionOf(temp.read("program/Sekvan.INI"), "Rules").find("KeepCase=1\n"),
        std::string::npos);
}

TEST_F(SettingsTest, StoredRuleNumbersTakeTheBoundsOfTypedOnes)
{
    struct Case {
        const char* line;
        // A pointer to member and not to a widget, because each row opens a window of its own and
        // the field is looked up in that one.
        TSpinEdit* TSekvaname::*field;
        int value;
    };
    // Numbers out of range go to the nearest bound: 999 places become 256, 9 digits become 8, and
    // 123456789 becomes 99999999. A text that is no number gives 0 for the start number, and an
    // empty value gives 3 for the extension's digits.
    const Case cases[] = {
        { "KeepPlaces=999", &TSekvaname::zcnt1, 256 },
        { "KeepPlaces=0", &TSekvaname::zcnt1, 1 },
        { "NumberDigits=9", &TSekvaname::zcnt2, 8 },
        { "NumberDigits=-3", &TSekvaname::zcnt2, 1 },
        { "StartNumber=123456789", &TSekvaname::zcnt3, 99999999 },
        { "StartNumber=x", &TSekvaname::zcnt3, 0 },
        { "ExtDigits=", &TSekvaname::excnt1, 3 },
        { "ExtStartNumber=-1", &TSekvaname::exno1, 0 },
    };
    for (const Case& row : cases) {
        WriteSettings(std::string("[Rules]\n") + row.line + "\n");
        Open();
        EXPECT_EQ((window.get()->*row.field)->value(), row.value) << row.line;
        window.reset();
    }
    // Flags read as the start flag is: the low eight bits.
    WriteSettings("[Rules]\nNumberFlg=256\nExtFlg=2\n");
    Open();
    EXPECT_FALSE(window->nochk->isChecked());
    EXPECT_TRUE(window->exchk1->isChecked());
}

TEST_F(SettingsTest, KeyTwiceReadsOneOfThemAndStaysReadable)
{
    WriteSettings("[Position & Size Seting]\nWinPosW=600\nWinPosW=700\n");
    Open();
    const int width = window->frameGeometry().width();
    // Which of the two lines wins is left open. What matters is that the width does not change
    // once the window has been closed and opened again.
    EXPECT_TRUE(width == 600 || width == 700) << width;
    Close();
    Open();
    EXPECT_EQ(window->frameGeometry().width(), width);
}

TEST_F(SettingsTest, UnwritableProgramFolderUsesTheConfigurationFolder)
{
    // A folder under a regular file cannot exist, even for root.
    temp.makeFile("plain");
    // The program folder cannot be made, so the settings path already names the configuration
    // folder after opening, before anything is written.
    TSekvaname::SetSettingsFolders(temp / "plain/program/", temp / "config/");
    Open();
    EXPECT_EQ(window->SettingsPath(), temp / "config/Sekvan.INI");
    Close();
    EXPECT_EQ(SectionOf(temp.read("config/Sekvan.INI"), kMain), kGeometryKeys);
}

// Carries the shared folder's path to the child process. Where it is not set, the child's test
// skips itself.
const char* const kSharedFolderVariable = "ZEZ_SETTINGS_SHARED_FOLDER";
const char* const kProgramFolderSettings = "[Position & Size Seting]\n"
                                           "WinPosW=600\n"
                                           "DefaultDir=/nowhere\n"
                                           "DefDirFlg=0\n";

// Root may write into any folder, so the window runs as another user, in a process of its own
// that runs the test below.
TEST_F(SettingsTest, AFileBesideAReadOnlyProgramFolderIsStillRead)
{
    // Changing the user and group needs root, and setpriv does the change; without either the test
    // is skipped, not failed.
    if (::getuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "needs root and setpriv to run the window as another user";
    temp.makeFolder("shared");
    temp.makeFolder("shared/program");
    temp.makeFolder("shared/config");
    // The modes set below let another user enter the folders and read this file. The program
    // folder allows no writing, and the configuration folder is open to all, because the child has
    // to create its file there.
    temp.makeFile("shared/program/Sekvan.INI", kProgramFolderSettings);
    ::chmod(temp.path().c_str(), 0755);
    ::chmod((temp / "shared").c_str(), 0755);
    ::chmod((temp / "shared/program/Sekvan.INI").c_str(), 0644);
    ::chmod((temp / "shared/program").c_str(), 0555);
    ::chmod((temp / "shared/config").c_str(), 0777);

    // Starts from a copy of this process's environment, so that the child keeps what Qt needs to
    // open a window.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        QString::fromLatin1(kSharedFolderVariable), QString::fromStdString(temp / "shared"));
    QProcess child;
    child.setProcessEnvironment(environment);
    // setpriv starts this same test program again under user and group 65534 and without root's
    // extra groups. The filter picks the one test meant for the child.
    child.start(QStringLiteral("setpriv"),
        { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=SettingsAsAnotherUser.*") });
    ASSERT_TRUE(child.waitForFinished(30000));
    const std::string output = child.readAllStandardOutput().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    // The exit code is 0 as well when the child skips its test or the filter matches none, so the
    // output must also say that one test passed.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    // The file in the read-only folder must be left exactly as it was.
    EXPECT_EQ(temp.read("shared/program/Sekvan.INI"), kProgramFolderSettings);
    // The keys taken over come first, in their old order, and the geometry that was missing
    // follows. WinPosW is already there with 600 and so is not added again.
    EXPECT_EQ(SectionOf(temp.read("shared/config/Sekvan.INI"), kMain),
        "[Position & Size Seting]\nWinPosW=600\nDefaultDir=/nowhere\nDefDirFlg=0\n"
        "WinPosX=0\nWinPosY=0\nWinPosH=420\nTreeWidth=200\n");
}

using SettingsAsAnotherUser = SettingsTest;

// The alias gives this test a suite name of its own, which lets the child's filter select it apart
// from the other tests of the same fixture.
TEST_F(SettingsAsAnotherUser, ReadsTheProgramFolderAndWritesTheConfigurationFolder)
{
    const char* shared = std::getenv(kSharedFolderVariable);
    if (!shared)
        GTEST_SKIP() << "run by SettingsTest.AFileBesideAReadOnlyProgramFolderIsStillRead";
    const std::string folder = shared;
    TSekvaname::SetSettingsFolders(folder + "/program/", folder + "/config/");
    Open();
    // Reading and writing go to different places here: the path names the configuration folder
    // while the values shown come from the program folder.
    EXPECT_EQ(window->SettingsPath(), folder + "/config/Sekvan.INI");
    EXPECT_EQ(window->frameGeometry().width(), 600);
    EXPECT_EQ(window->defpath->text(), "/nowhere");
    Close();
    // Now the user's own file is read, with the keys it took over.
    Open();
    EXPECT_EQ(window->frameGeometry().width(), 600);
    EXPECT_EQ(window->defpath->text(), "/nowhere");
}

TEST_F(SettingsTest, NoWritableFolderKeepsNothingAndComplainsNot)
{
    temp.makeFile("plain");
    // Both folders lie under a regular file, so neither can be created and there is nowhere to
    // write.
    TSekvaname::SetSettingsFolders(temp / "plain/program/", temp / "plain/config/");
    Open();
    EXPECT_EQ(window->frameGeometry(), QRect(0, 0, 540, 420));
    Save();
    Close();
    // Saving and closing must get through without a modal window, which would block the test, and
    // leave the regular file empty.
    EXPECT_EQ(temp.read("plain"), "");
}

TEST(SettingsNumberText, IntToPCharWritesPlainDecimal)
{
    EXPECT_STREQ(IntToPChar(0), "0");
    EXPECT_STREQ(IntToPChar(-50), "-50");
    EXPECT_STREQ(IntToPChar(2147483647), "2147483647");
    // The lowest integer is written as a subtraction because 2147483648 does not fit an int, so
    // its negation would have a wider type. It is also the longest text, with eleven characters.
    EXPECT_STREQ(IntToPChar(-2147483647 - 1), "-2147483648");
}

} // namespace
