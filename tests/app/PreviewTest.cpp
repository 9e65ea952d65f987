/*
 * These tests drive the preview window from the main window, and the table model behind it on its
 * own. The fixture fills a temporary folder, opens the main window and lists the folder. A test
 * then sets marks, fields and tabs, opens the preview and compares its rows as text or reads its
 * model by column and role. The last two tests need no window: they judge a plan with
 * planning::JudgeNames and give it to a TPreviewModel. There the order matters, since the model
 * shows the states that the judging wrote into the plan.
 */
#include "ImageFiles.h"
#include "MainWindowFixture.h"

#include "app/CheckList.h"
#include "app/PreviewWindow.h"
#include "core/Profile.h"
#include "core/Text.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <map>

namespace {

// Every test starts with a.bmp, b.bmp and c.bmp listed, none of them renamed yet, and the preview
// not yet asked for. The expected rows and numbers below build on these three names.
class PreviewTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        // The base's set-up comes first, because the temporary folder and Open() used below belong
        // to it.
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/shots");
        for (const char* name : { "a.bmp", "b.bmp", "c.bmp" })
            temp.makeFile(std::string("desk/shots/") + name);
        // The window opens after the files are made, so that the listing below finds them.
        Open();
        window->activateWindow();
        // Key clicks and focus checks need an active window. A fatal failure in SetUp keeps Google
        // Test from running the test body, so no test runs against an inactive window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // A new listing comes in name order.
        ListFolder("desk/shots");
    }
    // Clicks the button and hands back the window's preview. Its checks are EXPECT, since ASSERT
    // cannot be used in a function that returns a value. A failure therefore does not stop the
    // caller, which has to test the pointer for null itself.
    TPreview* OpenPreview()
    {
        QTest::mouseClick(window->pvbtn, Qt::LeftButton);
        TPreview* preview = window->Preview();
        EXPECT_NE(preview, nullptr);
        if (preview) {
            // Waiting for exposure lets the window be laid out and painted before a test measures
            // or grabs it.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(preview));
        }
        return preview;
    }
    // One string for a row, in the form "old -> new : state", which the expected lists below spell
    // out.
    static QStringList Rows(TPreview* preview) { return PreviewRows(preview); }
    // Marks the entries listed at this moment. Files made after the fixture's listing need a click
    // on rfbtn first, as the tests that add files do.
    void MarkAll() { QTest::mouseClick(window->mkbtn1, Qt::LeftButton); }
};

// Five files, each with a different origin for its time: EXIF without a zone, EXIF with one, a PNG
// time chunk, the file name, and the modification time. The word after the time names the source
// that was used.
TEST_F(PreviewTest, TheTimeColumnShowsEachFilesCaptureTimeAndItsSource)
{
    temp.makeFile(
        "desk/shots/exif.jpg", images::Jpeg(images::ExifBlock({ "2023:10:01 03:01:18", "", "" })));
    // Shown as the clock where it was taken, in any time zone, as the date tab names it.
    temp.makeFile("desk/shots/zoned.jpg",
        images::Jpeg(images::ExifBlock({ "2023:10:01 03:01:18", "551", "+09:00" })));
    temp.makeFile(
        "desk/shots/time.png", images::Png({ { "tIME", images::PngTime(2022, 6, 30, 12, 0, 0) } }));
    temp.makeFile("desk/shots/VRChat_2023-10-01_03-01-18.551_2560x1440.png");
    temp.makeFile("desk/shots/plain.bmp");
    // Set in local time, so that the expected 05:06:07 holds in whatever zone the test runs.
    SetModificationTime(temp / "desk/shots/plain.bmp", LocalSeconds(2021, 3, 4, 5, 6, 7));
    // These files were made after the fixture listed the folder. Without a new listing they could
    // be neither marked nor previewed.
    QTest::mouseClick(window->rfbtn, Qt::LeftButton);
    MarkAll();
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    const QAbstractItemModel* model = preview->list->model();
    EXPECT_EQ(model->headerData(TPreviewModel::TimeColumn, Qt::Horizontal).toString(), "日時");
    // A PNG tIME chunk holds UTC, so the expected text is computed for the zone of the machine:
    // 12:00 becomes 21:00 at UTC+9. The EXIF and file name times are compared as written.
    const QString pngTime = QDateTime(QDate(2022, 6, 30), QTime(12, 0), Qt::UTC)
                                .toLocalTime()
                                .toString("yyyy/MM/dd HH:mm:ss");
    const std::map<QString, QString> expected = {
        { "exif.jpg", "2023/10/01 03:01:18 EXIF" },
        { "zoned.jpg", "2023/10/01 03:01:18 EXIF" },
        { "time.png", pngTime + " PNG" },
        { "VRChat_2023-10-01_03-01-18.551_2560x1440.png", "2023/10/01 03:01:18 名前" },
        { "plain.bmp", "2021/03/04 05:06:07 更新" },
    };
    PreviewRows(preview);
    std::map<QString, QString> shown;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString name = model->index(row, TPreviewModel::OldNameColumn).data().toString();
        // The fixture's three files are listed too, but their time is the moment the test made
        // them, so they are left out of the comparison.
        if (expected.count(name))
            shown[name] = model->index(row, TPreviewModel::TimeColumn).data().toString();
    }
    // Comparing whole maps also catches a file that has no row at all, which a check inside the
    // loop would miss.
    EXPECT_EQ(shown, expected);
}

// The button and the shortcut must lead to one and the same window, which closing hides but does
// not destroy.
TEST_F(PreviewTest, TheButtonAndCtrlPOpenIt)
{
    ASSERT_NE(window->pvbtn, nullptr);
    // The geometry is relative to the parent, so it says where the button stands only together
    // with the check of Panel3 below.
    EXPECT_EQ(window->pvbtn->geometry(), QRect(5, 133, 22, 22));
    EXPECT_EQ(window->pvbtn->toolTip(), "ﾌﾟﾚﾋﾞｭｰ");
    EXPECT_EQ(window->pvbtn->parentWidget(), window->Panel3);
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->objectName(), "preview");
    EXPECT_EQ(preview->windowTitle(), "プレビュー");
    EXPECT_TRUE(preview->isWindow());
    // Not modal, so the main window goes on taking clicks and keys while the preview is open. The
    // tests that type with the preview open depend on it.
    EXPECT_FALSE(preview->isModal());
    EXPECT_EQ(preview->list->model()->headerData(0, Qt::Horizontal).toString(), "元のファイル名");
    EXPECT_EQ(
        preview->list->model()->headerData(1, Qt::Horizontal).toString(), "変更後のファイル名");
    EXPECT_EQ(preview->list->model()->headerData(2, Qt::Horizontal).toString(), "状態");
    preview->close();
    // The pointer is used again after the close, so closing must not delete the window.
    EXPECT_FALSE(preview->isVisible());

    // The preview may have been the active window, so the main window is made active again before
    // the shortcut is sent to its list.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->listview, Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(window->Preview(), preview);
}

// The open preview has to follow each change made in the main window without being opened again:
// typed text, a mark taken off, and another tab.
TEST_F(PreviewTest, FollowsTypingMarksAndTheTab)
{
    MarkAll();
    window->PageControl1->setCurrentIndex(1);
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    // The list is written with 重複 in its first row, and replaceInStrings then turns that ending
    // into 変更. What is compared is therefore three rows that all say 変更, numbered 00 to 02.
    EXPECT_EQ(Rows(preview),
        QStringList(
            { "a.bmp -> 00.bmp : 重複", "b.bmp -> 01.bmp : 変更", "c.bmp -> 02.bmp : 変更" })
            .replaceInStrings("00.bmp : 重複", "00.bmp : 変更"));

    window->fedit2->setFocus();
    QTest::keyClicks(window->fedit2, "shot");
    // The rows may lag behind the typing, so the test polls for up to five seconds. value(0) gives
    // an empty string while there are no rows, where indexing would be out of range.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Rows(preview).value(0) == "a.bmp -> shot00.bmp : 変更"; }, 5000));
    EXPECT_EQ(preview->summary->text(), "変更 3 件　問題 0 件");

    // Row 1 is b.bmp. Numbers go to marked entries alone, so c.bmp moves up from shot02 to shot01
    // and leaves no gap.
    window->listview->SetChecked(1, false);
    EXPECT_EQ(
        Rows(preview), QStringList({ "a.bmp -> shot00.bmp : 変更", "c.bmp -> shot01.bmp : 変更" }));

    // With this tab in front there is no new name to show, so the rows go, and the summary carries
    // no count instead of a count of zero.
    window->PageControl1->setCurrentWidget(window->TabSheet4);
    EXPECT_TRUE(Rows(preview).isEmpty());
    EXPECT_FALSE(preview->summary->text().contains("件"));
}

// Every planned name collides here, so the summary must count three problems and no change.
TEST_F(PreviewTest, CountsTheProblemsInTheSummary)
{
    temp.makeFile("desk/shots/pic.bmp");
    temp.makeFolder("desk/shots/pic01.bmp");
    window->rfbtn->click();
    MarkAll();
    // In name order the rows are a, b, c and pic.bmp, so row 3 is pic.bmp.
    window->listview->SetChecked(3, false); // pic.bmp stays as it is
    window->PageControl1->setCurrentIndex(1);
    window->fedit2->setText("pic");
    window->nochk->click(); // no number: every marked entry gets pic.bmp
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    const QStringList rows = Rows(preview);
    // Four files less the unmarked one leave three rows, so the folder pic01.bmp has none. The
    // check is fatal because the loop below would pass without testing anything on an empty list.
    ASSERT_EQ(rows.size(), 3);
    // The unmarked pic.bmp stays, so every marked entry meets it.
    for (const QString& row : rows)
        EXPECT_TRUE(row.endsWith("-> pic.bmp : 使用中")) << row.toStdString();
    EXPECT_EQ(preview->summary->text(), "変更 0 件　問題 3 件");
    // Column 2 is the state. A problem brings its own text colour, so the foreground role must
    // hold a value.
    const QModelIndex first = preview->list->model()->index(0, 2);
    EXPECT_TRUE(first.data(Qt::ForegroundRole).isValid());
}

// Without numbers all three files plan pic.bmp. The first can have it, the other two cannot, so
// the confirmation speaks of two names and not of three.
TEST_F(PreviewTest, TheConfirmationSaysHowManyNamesHaveProblems)
{
    MarkAll();
    window->PageControl1->setCurrentIndex(1);
    window->fedit2->setText("pic");
    window->nochk->click();
    QString text;
    QString informative;
    // Set up before the button is clicked, since the confirmation is modal and the click does not
    // return until it has been answered. A failed ASSERT leaves just the lambda; the texts then
    // stay empty and the checks below fail as well.
    AnswerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        text = box->text();
        informative = box->informativeText();
        // No ends it before any file is touched; the test is about the wording alone.
        box->button(QMessageBox::No)->click();
    });
    window->goren2->click();
    EXPECT_EQ(text, "実行しますか？。");
    // The run renames a.bmp to pic.bmp and asks for the other two.
    EXPECT_EQ(informative, "問題のある名前が 2 件あります。");
}

TEST_F(PreviewTest, ItsPlaceAndSizeAreKeptInASectionOfTheirOwn)
{
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    preview->move(40, 50);
    preview->resize(500, 400);
    // resize() sets the size without the frame, while the stored values are those of the frame.
    // The expected numbers are therefore read from the window and not taken from the 500 by 400
    // above.
    const QRect bounds = preview->frameGeometry();
    window->close();
    const std::string content = temp.read("program/Sekvan.INI");
    // Found at position 0, so the main window's section must stay first in the file, with its own
    // values untouched by the preview's.
    EXPECT_EQ(content.find("[Position & Size Seting]\nWinPosX=0\nWinPosY=0\nWinPosW=540\n"), 0u)
        << content;
    EXPECT_NE(content.find("[Preview]\nWinPosX=" + std::to_string(bounds.x()) + "\nWinPosY="
                  + std::to_string(bounds.y()) + "\nWinPosW=" + std::to_string(bounds.width())
                  + "\nWinPosH=" + std::to_string(bounds.height()) + "\n"),
        std::string::npos)
        << content;
    // The old window has to be gone before a new one opens, so that the new one takes the place
    // from the settings file and not from a window still alive.
    window.reset();
    Open();
    QTest::mouseClick(window->pvbtn, Qt::LeftButton);
    ASSERT_NE(window->Preview(), nullptr);
    EXPECT_EQ(window->Preview()->frameGeometry(), bounds);
}

TEST_F(PreviewTest, CtrlPOpensItWithoutTakingTheKeyboardFromTheField)
{
    MarkAll();
    window->PageControl1->setCurrentIndex(1);
    QTest::mouseClick(window->fedit2, Qt::LeftButton);
    ASSERT_TRUE(window->fedit2->hasFocus());
    QTest::keyClick(window->fedit2, Qt::Key_P, Qt::ControlModifier);
    TPreview* preview = window->Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    // Both checks are needed: the field must keep the focus, and the main window must remain the
    // active one.
    EXPECT_EQ(QApplication::focusWidget(), window->fedit2);
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    // The keys go to whatever holds the focus, not to fedit2 by name, so the text arrives in the
    // field just when Ctrl+P left the focus alone.
    QTest::keyClicks(QApplication::focusWidget(), "pic");
    EXPECT_EQ(window->fedit2->text(), "pic");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Rows(preview).value(0) == "a.bmp -> pic00.bmp : 変更"; }, 5000));

    // The button gives the keyboard to the check list, as every button does.
    QTest::mouseClick(window->pvbtn, Qt::LeftButton);
    // window->focusWidget() is the main window's own focus child, and it holds even if the preview
    // is now the active window. QApplication::focusWidget() would not do here.
    EXPECT_EQ(window->focusWidget(), window->listview);
}

// What is applied and what is stored may differ: the window is fitted to the screen for showing,
// but the settings keep the numbers they had.
TEST_F(PreviewTest, AStoredPlaceOffTheScreenIsAppliedOnItAndKeptAsStored)
{
    // Written before the preview is opened. The position lies beyond the right and top edges and
    // the width is larger than usual screens, while the height of 300 fits and has to be used as
    // it is.
    platform::WritePrivateProfileString("Preview", "WinPosX", "5000", SettingsFile());
    platform::WritePrivateProfileString("Preview", "WinPosY", "-3000", SettingsFile());
    platform::WritePrivateProfileString("Preview", "WinPosW", "9000", SettingsFile());
    platform::WritePrivateProfileString("Preview", "WinPosH", "300", SettingsFile());
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    const QRect screen = preview->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(preview->frameGeometry()))
        << preview->frameGeometry().x() << "," << preview->frameGeometry().y() << " "
        << preview->frameGeometry().width() << "x" << preview->frameGeometry().height();
    EXPECT_EQ(preview->frameGeometry().height(), 300);
    window->close();
    const std::string content = temp.read("program/Sekvan.INI");
    // The preview was not moved, so closing must write back 5000, -3000 and 9000 and not the
    // fitted values on the screen.
    EXPECT_NE(content.find("[Preview]\nWinPosX=5000\nWinPosY=-3000\nWinPosW=9000\nWinPosH=300\n"),
        std::string::npos)
        << content;
}

// Names in full-width, half-width and code page forms go through the case tab. Each must come out
// in its new form, as unchanged, or as a clash, like the names of any other tab.
TEST_F(PreviewTest, TheCaseTabsFormsShowLikeAnyChange)
{
    // The list mixes UTF-8 names with names of raw bytes. The bytes of "\x89\xe6\x91\x9c" read as
    // 画像 in the code page; "caf\xe9" cannot be read that way and has to stay as it is.
    for (const char* name : { "ＣＡＰ０１.bmp", "ｶﾞﾒﾗ.bmp", "\x89\xe6\x91\x9c.bmp", "caf\xe9.bmp",
             "ｶﾒﾗ.bmp", "カメラ.bmp", "ｓｈｏｔ.bmp", "shoｔ.bmp" })
        temp.makeFile(std::string("desk/shots/") + name);
    window->rfbtn->click();
    MarkAll();
    const std::vector<std::string> names = Names();
    // Looked up by name, as the place of カメラ.bmp among these scripts is not obvious. It stays
    // unmarked and so keeps its name, and the half-width ｶﾒﾗ.bmp runs into it as 使用中.
    const auto kept = std::find(names.begin(), names.end(), "カメラ.bmp");
    ASSERT_NE(kept, names.end());
    window->listview->SetChecked(static_cast<int>(kept - names.begin()), false);
    window->PageControl1->setCurrentIndex(2);
    QTest::mouseClick(window->cchk3, Qt::LeftButton);
    for (QCheckBox* form : { window->wchk1, window->wchk2, window->wchk3, window->wchk4 })
        QTest::mouseClick(form, Qt::LeftButton);
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    const QStringList rows = Rows(preview);
    for (const char* row : { "ＣＡＰ０１.bmp -> CAP01.bmp : 変更", "ｶﾞﾒﾗ.bmp -> ガメラ.bmp : 変更",
             "\\x89摜.bmp -> 画像.bmp : 変更", "caf\\xE9.bmp -> caf\\xE9.bmp : 変更なし",
             "a.bmp -> a.bmp : 変更なし", "ｶﾒﾗ.bmp -> カメラ.bmp : 使用中" })
        EXPECT_TRUE(rows.contains(QString::fromUtf8(row))) << row << "\n"
                                                           << rows.join('\n').toStdString();
    // The shown name of bytes in the code page: its first byte does not decode, the next three
    // happen to be UTF-8. Two names that one form makes one meet.
    const QStringList shots = rows.filter(QStringLiteral("-> shot.bmp"));
    // ｓｈｏｔ.bmp and shoｔ.bmp both turn into shot.bmp. One of the two must be told as a duplicate;
    // which one is left open.
    ASSERT_EQ(shots.size(), 2) << rows.join('\n').toStdString();
    EXPECT_TRUE(shots.join('\n').contains(QStringLiteral("重複")))
        << shots.join('\n').toStdString();
}

// One name is the single byte FF, the other is the four typed characters of its escape. Both show
// the same text, so a role, the tooltip and the painting have to tell them apart.
TEST_F(PreviewTest, NamesOfBytesThatDoNotDecodeLookApartFromTheirEscapes)
{
    temp.makeFile("desk/shots/\xff.bmp");
    temp.makeFile("desk/shots/\\xFF.bmp");
    temp.makeFile("desk/shots/" + std::string(200, 'n') + "-end.bmp");
    window->rfbtn->click();
    MarkAll();
    window->PageControl1->setCurrentIndex(2);
    TPreview* preview = OpenPreview();
    ASSERT_NE(preview, nullptr);
    Rows(preview);
    const QAbstractItemModel* model = preview->list->model();
    QModelIndex byte, escape, longName;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex old = model->index(row, 0);
        // The list's row number serves for the preview as well, because every entry is marked and
        // the preview keeps the list's order here. The caption holds the real bytes, which the
        // shown text no longer tells.
        const std::string caption = window->listview->Items()->Caption(row);
        if (caption == "\xff.bmp")
            byte = old;
        else if (caption == "\\xFF.bmp")
            escape = old;
        else if (caption.size() > 200)
            longName = old;
    }
    ASSERT_TRUE(byte.isValid() && escape.isValid() && longName.isValid());
    EXPECT_EQ(byte.data().toString(), "\\xFF.bmp");
    EXPECT_EQ(escape.data().toString(), "\\xFF.bmp");
    EXPECT_TRUE(byte.data(TPreviewModel::NameBytesRole).isValid());
    EXPECT_FALSE(escape.data(TPreviewModel::NameBytesRole).isValid());
    EXPECT_NE(byte.data(Qt::ToolTipRole).toString(), escape.data(Qt::ToolTipRole).toString());
    // As painted, the byte stands apart from the same letters typed.
    preview->list->scrollTo(byte);
    const QImage byteCell
        = preview->list->viewport()->grab(preview->list->visualRect(byte)).toImage();
    preview->list->scrollTo(escape);
    const QImage escapeCell
        = preview->list->viewport()->grab(preview->list->visualRect(escape)).toImage();
    EXPECT_NE(byteCell, escapeCell);

    // A long name is cut in its middle, its whole in the tooltip.
    EXPECT_EQ(preview->list->textElideMode(), Qt::ElideMiddle);
    EXPECT_TRUE(longName.data(Qt::ToolTipRole)
                    .toString()
                    .contains(QString::fromStdString(std::string(200, 'n') + "-end.bmp")));
}

// The rows say what holds a name and why the volume refuses one.
TEST(PreviewRows, SayWhatHoldsEachNameAndWhyTheVolumeRefusesOne)
{
    // The second value of a planned name is the index of its entry, so { "x.bmp", 5 } gives d.bmp
    // that name.
    TCheckListModel entries;
    // Entries 0 and 1 want each other's names. Without chains resolved, shot01 has to wait for
    // shot00.bmp to move away; as it cannot go, it still holds its own name when entry 1 comes for
    // it, so the two rows differ.
    entries.Append({ "shot01.bmp", "shot00.bmp", "a.bmp", "b.bmp", "c.bmp", "d.bmp" });
    const std::vector<std::string> subfolders = { "dir" };
    platform::VolumeRules volume;
    // With Windows naming rules the colon in 12:30.bmp is refused, which gives row 3 its reason.
    volume.windowsNames = true;
    std::vector<planning::PlannedName> plan = { { "shot00.bmp", 0 }, { "shot01.bmp", 1 },
        { "dir", 2 }, { "12:30.bmp", 3 }, { "x.bmp", 4 }, { "x.bmp", 5 } };
    // Fills in the state of each planned name, so it has to run before the plan is shown.
    planning::JudgeNames(plan, entries.Captions(), subfolders, volume);
    // The model is given addresses of the entries, the subfolders and the volume. They are
    // declared before it and so outlive it.
    TPreviewModel model(&entries, { &subfolders, &volume, {} });
    model.showNames(&plan);
    QModelIndex probe = model.index(0, TPreviewModel::DetailColumn);
    const auto row = [&](int at) {
        return model.index(at, TPreviewModel::StateColumn).data().toString() + " "
            + model.index(at, TPreviewModel::DetailColumn).data().toString();
    };
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "詳細");
    EXPECT_EQ(row(0), "順序待ち 「shot00.bmp」がまだこの名前です（後で変わります）");
    EXPECT_EQ(row(1), "使用中 「shot01.bmp」が使っています");
    EXPECT_EQ(row(2), "使用中 フォルダ「dir」が使っています");
    EXPECT_EQ(row(3), "使えない名前 「:」はこのボリュームでは使えません");
    // The first x.bmp is free to go and has no detail; the trailing space is the separator that
    // the helper adds in any case.
    EXPECT_EQ(row(4), "変更 ");
    EXPECT_EQ(row(5), "重複 「c.bmp」が先にこの名前になります");
    EXPECT_TRUE(probe.isValid());
}

// With chains resolved, the rows stand in the run's order: the chain from its free end, the
// swap's first file where it moves to its temporary name, which its tooltip tells.
TEST(PreviewRows, WithChainsResolvedShowTheRunsOrderAndTheTemporaryName)
{
    TCheckListModel entries;
    entries.Append({ "s1.bmp", "s2.bmp", "b.bmp", "a.bmp" });
    std::vector<planning::PlannedName> plan
        = { { "s2.bmp", 0 }, { "s3.bmp", 1 }, { "a.bmp", 2 }, { "b.bmp", 3 } };
    planning::JudgeRoom room;
    planning::RunOrder order;
    // Passing an order asks for the chains to be resolved. s2 goes to the free s3 first, which
    // frees s2 for s1; b and a swap.
    planning::JudgeNames(plan, entries.Captions(), {}, {}, room, &order);
    TPreviewModel model(&entries);
    // With the order given, rows follow the run and not the plan, so s2.bmp stands above s1.bmp.
    model.showNames(&plan, &order);
    QStringList rows;
    for (int at = 0; at < model.rowCount(); ++at)
        rows << model.index(at, TPreviewModel::OldNameColumn).data().toString() + " -> "
                + model.index(at, TPreviewModel::NewNameColumn).data().toString() + " : "
                + model.index(at, TPreviewModel::StateColumn).data().toString();
    EXPECT_EQ(rows,
        QStringList({ "s2.bmp -> s3.bmp : 変更", "s1.bmp -> s2.bmp : 変更", "b.bmp -> a.bmp : 変更",
            "a.bmp -> b.bmp : 変更" }));
    EXPECT_EQ(model.index(2, TPreviewModel::StateColumn).data(Qt::ToolTipRole).toString(),
        "入れ替えのため、一時的な名前を経由して変更します");
    // Once b.bmp is out of the way, a.bmp can take its name directly, so the swap's second row has
    // no tooltip.
    EXPECT_FALSE(model.index(3, TPreviewModel::StateColumn).data(Qt::ToolTipRole).isValid());
}

} // namespace
