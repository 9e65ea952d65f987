/*
 * Clicks the check box that shows or hides dot folders in the tree, and follows its state through
 * the settings file into the next window. The fixture makes the folders before a window opens, and
 * the test looks for the hidden folder below the tree's first item after each change.
 */
#include "MainWindowFixture.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QTest>

namespace {

class HiddenFoldersTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        for (const char* folder : { "desk/shots", "desk/.emulator", "desk/.emulator/captures" })
            temp.makeFolder(folder);
        temp.makeFile("desk/shots/CAP00001.BMP");
    }

    // Looks at direct children only, and returns null both when the tree is empty and when no
    // child has that text.
    QTreeWidgetItem* DesktopChild(const std::string& text) const
    {
        QTreeWidgetItem* root = window->SysTree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (TFolderTreeViewRuviz::NodeText(root->child(i)) == text)
                return root->child(i);
        return nullptr;
    }

    void ClickShowHidden() const
    {
        // A check box reacts on its indicator and label, so the click goes in near the left edge
        // and not to the centre, which may be blank.
        window->PageControl1->setCurrentWidget(window->TabSheet4);
        QTest::mouseClick(
            window->hidchk, Qt::LeftButton, {}, QPoint(8, window->hidchk->height() / 2));
    }
};

TEST_F(HiddenFoldersTest, TheCheckBoxShowsHiddenFoldersAndIsKeptInTheSettings)
{
    Open();
    EXPECT_EQ(window->hidchk->text(), "隠しフォルダを表示");
    EXPECT_FALSE(window->hidchk->isChecked());
    ListFolder("desk/shots");
    EXPECT_EQ(DesktopChild(".emulator"), nullptr);

    ClickShowHidden();
    EXPECT_TRUE(window->hidchk->isChecked());
    EXPECT_NE(DesktopChild(".emulator"), nullptr);
    // The folder being worked on stays selected and listed.
    EXPECT_EQ(window->SysTree->SelectedPath(), temp / "desk/shots");
    EXPECT_EQ(Names(), std::vector<std::string> { "CAP00001.BMP" });

    window->close();
    EXPECT_NE(temp.read("program/Sekvan.INI").find("[Tree]\nShowHidden=1\n"), std::string::npos);
    // This replaces the first window, so the tick seen next has to have outlived it.
    Open();
    EXPECT_TRUE(window->hidchk->isChecked());
    window->SysTree->show();
    EXPECT_NE(DesktopChild(".emulator"), nullptr);

    ClickShowHidden();
    EXPECT_EQ(DesktopChild(".emulator"), nullptr);
    window->close();
    EXPECT_NE(temp.read("program/Sekvan.INI").find("[Tree]\nShowHidden=0\n"), std::string::npos);
}

} // namespace
