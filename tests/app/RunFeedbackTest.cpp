#include "MainWindowFixture.h"

#include "app/PreviewWindow.h"
#include "app/SpinEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace {

// A folder of twelve captures, listed in name order.
class RunFeedbackTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        temp.makeFolder("desk/shots");
        for (int number = 1; number <= 12; ++number)
            temp.makeFile("desk/shots/CAP" + std::to_string(100 + number) + ".BMP");
        Open();
        ListFolder("desk/shots");
    }
    void MarkAll() { QTest::mouseClick(window->mkbtn1, Qt::LeftButton); }
    // The confirmation's informative text, answered No.
    QString ConfirmationNotes(QPushButton* run)
    {
        QString notes;
        AnswerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            notes = box->informativeText();
            box->button(QMessageBox::No)->click();
        });
        QTest::mouseClick(run, Qt::LeftButton);
        return notes;
    }
};

TEST_F(RunFeedbackTest, NumbersThatWrapAreToldBeforeTheRun)
{
    MarkAll();
    window->PageControl1->setCurrentIndex(1);
    window->fedit2->setText("shot");
    window->zcnt2->setValue(1);
    window->zcnt3->setValue(5);
    // 5 to 16 need two digits.
    const QString warning = QStringLiteral("番号が 1 桁を超えます。桁数を 2 以上にしてください。");
    const QString notes = ConfirmationNotes(window->goren2);
    EXPECT_TRUE(notes.startsWith(warning)) << notes.toStdString();
    EXPECT_EQ(notes.count(QLatin1Char('\n')), 1) << notes.toStdString();

    QTest::mouseClick(window->pvbtn, Qt::LeftButton);
    TPreview* preview = window->Preview();
    ASSERT_NE(preview, nullptr);
    preview->Recompute();
    EXPECT_EQ(preview->summary->text().split(QLatin1Char('\n')).value(1), warning);

    // Enough digits: nothing is said, in either place.
    window->zcnt2->setValue(2);
    preview->Recompute();
    EXPECT_FALSE(preview->summary->text().contains(QStringLiteral("桁")));
    EXPECT_TRUE(ConfirmationNotes(window->goren2).isEmpty());
    EXPECT_EQ(temp.exists("desk/shots/CAP101.BMP"), true);
}

} // namespace
