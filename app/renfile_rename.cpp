// The rename tabs of the main window: reading the options, the three run buttons, the
// rename of one file with its questions, and the enabling of the option controls.

#include "app/renfile.h"

#include "app/CheckList.h"
#include "app/NameRules.h"
#include "app/RenameRun.h"
#include "app/rendialog.h"
#include "platform/FileRename.h"
#include "platform/Text.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSpinBox>

#include <functional>
#include <memory>

namespace {

// The counters of the run in progress; a new run starts them from the spin fields again.
names::NameCounters RunCounters;

// A spin field's value as its text holds it; a text that is no integer reads as the minimum.
int spinValue(const QSpinBox* spin)
{
    bool isNumber = false;
    const int value = spin->cleanText().toInt(&isNumber);
    return isNumber ? value : spin->minimum();
}

names::NameOptions readNameOptions(const TSekvaname& window)
{
    names::NameOptions options;
    options.keepText = platform::NameFromText(window.fedit1->text());
    options.keepFromFront = window.fchk1->isChecked();
    options.keepPlaces = spinValue(window.zcnt1);
    options.serialText = platform::NameFromText(window.fedit2->text());
    options.attachNumber = window.nochk->isChecked();
    options.textInFront = window.fchk3->isChecked();
    options.numberDigits = spinValue(window.zcnt2);
    options.upperCase = window.cchk1->isChecked();
    options.changeExtension = window.exchk1->isChecked();
    options.sameExtension = window.exsel1->isChecked();
    options.extensionText = platform::NameFromText(window.exedit1->text());
    options.extensionDigits = spinValue(window.excnt1);
    return options;
}

// The progress window of a long run: it appears once the run has taken a moment, and its
// button stops the run before the next file. Until it is shown no event is handled, so the
// main window takes no input.
class RunProgress {
public:
    explicit RunProgress(QWidget* owner)
        : m_owner(owner)
    {
        m_clock.start();
    }

    bool operator()(int done, int total)
    {
        if (!m_dialog) {
            if (m_clock.elapsed() < renaming::progressTiming.delayMs)
                return true;
            m_dialog = std::make_unique<QProgressDialog>(
                QString(), QStringLiteral("中止"), 0, total, m_owner);
            m_dialog->setObjectName(QStringLiteral("progress"));
            m_dialog->setWindowTitle(QStringLiteral("ファイル名変更"));
            m_dialog->setWindowModality(Qt::ApplicationModal);
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
            m_dialog->setMinimumDuration(0);
            m_dialog->show();
        }
        m_dialog->setLabelText(
            QStringLiteral("ファイル名を変更しています。 %1 / %2").arg(done).arg(total));
        m_dialog->setValue(done);
        QCoreApplication::processEvents();
        return !m_dialog->wasCanceled();
    }

private:
    QWidget* m_owner;
    QElapsedTimer m_clock;
    std::unique_ptr<QProgressDialog> m_dialog;
};

// The frame that the three run buttons share.
void runRenameFrame(TSekvaname& window, names::Rule rule)
{
    window.listview->setFocus();
    QMessageBox confirm(QMessageBox::Warning, QStringLiteral("ファイル名変更"),
        QStringLiteral("実行しますか？。"), QMessageBox::Yes | QMessageBox::No, &window);
    confirm.setDefaultButton(QMessageBox::No);
    if (confirm.exec() == QMessageBox::No)
        return;
    if (const std::error_code error = platform::ChDir(CurDir)) {
        QMessageBox::critical(&window, QStringLiteral("ファイル名変更"),
            QStringLiteral("フォルダ「%1」に移動できません。\n%2")
                .arg(platform::DisplayName(CurDir), QString::fromLocal8Bit(error.message())));
        return;
    }
    const int count = window.listview->Count();
    const names::NameOptions options = readNameOptions(window);
    RunCounters = {};
    if (rule == names::Rule::Serial)
        RunCounters.name = spinValue(window.zcnt3);
    if (rule != names::Rule::Case)
        RunCounters.extension = spinValue(window.exno1);

    RunProgress progress(&window);
    renaming::RunSteps steps;
    TCheckListModel* items = window.listview->Items();
    steps.isMarked = [items](int index) { return items->Checked(index); };
    steps.caption = [items](int index) { return items->Caption(index); };
    steps.renameOne = [&window](const std::string& oldName, const std::string& newName) {
        return window.RenameOne(oldName, newName);
    };
    steps.progress = std::ref(progress);
    steps.progressIntervalMs = renaming::progressTiming.intervalMs;
    renaming::RunRename(count, rule, options, RunCounters, steps);
    window.ListFolderFiles(CurPath);
}

} // namespace

std::string TSekvaname::NumberText(int number, int digits)
{
    return names::NumberText(number, digits);
}

std::string TSekvaname::MakeExtension(int digits, int number)
{
    return names::MakeExtension(readNameOptions(*this), digits, number);
}

std::string TSekvaname::KeepPartName(const std::string& name)
{
    return names::KeepPartName(name, readNameOptions(*this), RunCounters.extension);
}

std::string TSekvaname::SerialName(const std::string& name)
{
    return names::SerialName(name, readNameOptions(*this), RunCounters);
}

std::string TSekvaname::CaseName(const std::string& name)
{
    return names::CaseName(name, cchk1->isChecked());
}

int TSekvaname::RenameOne(const std::string& oldName, const std::string& newName)
{
    auto ask = [this] {
        Trendiag* dialog = rendiag ? rendiag : new Trendiag(this);
        dialog->Attach(OldName, NewName, DiagAnswer);
        dialog->ShowModal();
    };
    return renaming::RenameOne(oldName, newName, { OldName, NewName, DiagAnswer }, ask);
}

void TSekvaname::goren1Click()
{
    runRenameFrame(*this, names::Rule::KeepPart);
}

void TSekvaname::goren2Click()
{
    runRenameFrame(*this, names::Rule::Serial);
}

void TSekvaname::Button2Click()
{
    runRenameFrame(*this, names::Rule::Case);
}

void TSekvaname::exsel1Click()
{
    const bool sameExtension = exsel1->isChecked();
    exedit1->setEnabled(sameExtension);
    excnt1->setEnabled(!sameExtension);
    exno1->setEnabled(!sameExtension);
}

void TSekvaname::exchk1Click()
{
    Panel2->setEnabled(exchk1->isChecked());
}

void TSekvaname::nochkClick()
{
    base2->setEnabled(nochk->isChecked());
}
