// The rename run of the main window: the frame that every rename tab's run button shares, the
// rename of one file with its questions, and undo with its questions and refusals.

#include "app/renfile.h"

#include "app/CheckList.h"
#include "app/RuleTab.h"
#include "app/RunProgress.h"
#include "app/SpinEdit.h"
#include "app/rendialog.h"
#include "core/ErrorText.h"
#include "core/FileRename.h"
#include "core/NameRules.h"
#include "core/RenameRun.h"
#include "core/RunJournal.h"
#include "core/RunUndo.h"
#include "core/Text.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRadioButton>
#include <QScreen>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include <functional>
#include <memory>
#include <optional>

namespace {

// The words of the journal's and the undo's questions and refusals, in one place.
namespace words {

const QString cannotWriteJournal = QStringLiteral("元に戻すための記録を書けません。");
const QString goOnWithoutJournal = QStringLiteral("元に戻すための記録を書けません。続けますか？");
const QString busy
    = QStringLiteral("ほかに起動しているこのプログラムが元に戻すための記録を使っています。"
                     "その処理が終わってからもう一度お試しください。");
const QString cannotReadJournal = QStringLiteral("元に戻すための記録を読めません。\n%1");
const QString tryAgain = QStringLiteral("元に戻せなかったファイルは、原因を取り除いてから"
                                        "もう一度「元に戻す」で元に戻せます。");
const QString runCutShort
    = QStringLiteral("前回の名前の変更は途中で終わりました。変更した %1 件を元に戻しますか？");
const QString undoCutShort
    = QStringLiteral("前回の元に戻す操作は途中で終わりました。残りの %1 件も元に戻しますか？");
const QString folderLine = QStringLiteral("フォルダ：%1");
const QString runTitle = QStringLiteral("ファイル名変更");
const QString undoTitle = QStringLiteral("元に戻す");
const QString renaming = QStringLiteral("ファイル名を変更しています。 %1 / %2");
const QString undoing = QStringLiteral("元に戻しています。 %1 / %2");
const QString nothingInPlace = QStringLiteral("元に戻せる名前の変更はありません。");
const QString undoFailures = QStringLiteral("元に戻せなかった名前の変更が %1 件あります。");

// What of a journal cannot be trusted, and which files are left as they are for it.
QString damage(const platform::JournalContents& journal)
{
    QString text;
    switch (journal.damage) {
    case platform::JournalDamage::None:
        return {};
    case platform::JournalDamage::Checksum:
    case platform::JournalDamage::BadRecord:
        text = QStringLiteral("記録の %1 行目から先が壊れています。その先に記録された %2 件の"
                              "名前の変更はそのままにします。")
                   .arg(journal.damagedLine)
                   .arg(journal.leftCount);
        break;
    case platform::JournalDamage::TooLarge:
        text = QStringLiteral("記録が大きすぎるため読みません（%1 MiB を超えています）。")
                   .arg(platform::journalSizeLimit >> 20);
        break;
    case platform::JournalDamage::Unreadable:
        return cannotReadJournal.arg(errors::ReasonText(journal.readError));
    }
    constexpr int named = 20;
    for (int at = 0; at < static_cast<int>(journal.leftRenames.size()) && at < named; ++at) {
        const auto& [oldName, newName] = journal.leftRenames[static_cast<std::size_t>(at)];
        text += QStringLiteral("\n%1 → %2")
                    .arg(platform::DisplayName(oldName), platform::DisplayName(newName));
    }
    if (journal.leftCount > named)
        text += QStringLiteral("\n…");
    return text;
}

// The folder of a journal and what of it cannot be trusted, as a question's details.
QString aboutJournal(const platform::JournalContents& journal)
{
    QString text;
    if (!journal.folder.empty())
        text = folderLine.arg(platform::DisplayName(journal.folder));
    if (const QString damaged = damage(journal); !damaged.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + damaged;
    return text;
}

// What a run or an undo did, for the status bar: done, then the files left as they were,
// those that failed, and a stop with what it left undone.
QString outcome(const QString& done, int left, int failed, bool stopped, int notReached)
{
    QStringList more;
    if (left > 0)
        more << QStringLiteral("そのまま %1 件").arg(left);
    if (failed > 0)
        more << QStringLiteral("失敗 %1 件").arg(failed);
    if (stopped)
        more << (notReached > 0 ? QStringLiteral("中止、残り %1 件").arg(notReached)
                                : QStringLiteral("中止"));
    if (more.isEmpty())
        return done;
    return done + QStringLiteral("（") + more.join(QStringLiteral("、")) + QStringLiteral("）");
}

} // namespace words

// What the files of a run came to.
struct RunTally {
    int changed = 0;
    int left = 0;
    int failed = 0;
    int reached = 0;
};

// Asked once when the journal that lets a run be undone cannot be written; the run's
// progress delay starts again after it, as after any question.
bool continueWithoutJournal(
    TSekvaname& window, RunProgress& progress, const std::error_code& reason)
{
    QMessageBox ask(QMessageBox::Warning, QStringLiteral("ファイル名変更"),
        words::goOnWithoutJournal, QMessageBox::Yes | QMessageBox::No, &window);
    ask.setInformativeText(errors::ReasonText(reason));
    ask.setDefaultButton(QMessageBox::No);
    const bool goOn = ask.exec() == QMessageBox::Yes;
    progress.RestartDelay();
    return goOn;
}

// The journal failed during the run: the disk filled while it was written, or its closing
// record could not be written.
void showJournalFailure(TSekvaname& window, const std::error_code& reason)
{
    QMessageBox::critical(&window, QStringLiteral("ファイル名変更"),
        words::cannotWriteJournal + QStringLiteral("\n") + errors::ReasonText(reason));
}

// A run of ours renames files in the shown folder: the list holds still while the run reads
// it by row, and the run lists the folder anew when it ends, rather than the list following
// each rename of its own.
class FollowingPaused {
public:
    explicit FollowingPaused(TSekvaname& window)
        : m_window(window)
    {
        m_window.PauseFollowing();
    }
    ~FollowingPaused() { m_window.ResumeFollowing(); }
    FollowingPaused(const FollowingPaused&) = delete;
    FollowingPaused& operator=(const FollowingPaused&) = delete;

private:
    TSekvaname& m_window;
};

// The frame that the run buttons of the rename tabs share.
void runRenameFrame(TSekvaname& window, const TRuleTab& tab)
{
    window.listview->setFocus();
    // Losing the focus corrects a spin field, but the field may not have had it, or the window
    // may not be active: the run reads each field as the user will see it afterwards.
    for (QWidget* control : window.FollowedControls())
        if (auto* spin = dynamic_cast<TSpinEdit*>(control))
            spin->Commit();
    if (const QString refusal = tab.Refusal(); !refusal.isEmpty()) {
        QMessageBox::warning(&window, QStringLiteral("ファイル名変更"), refusal);
        return;
    }
    QMessageBox confirm(QMessageBox::Warning, QStringLiteral("ファイル名変更"),
        QStringLiteral("実行しますか？。"), QMessageBox::Yes | QMessageBox::No, &window);
    confirm.setDefaultButton(QMessageBox::No);
    // A user who never opened the preview still learns of the problems before saying yes.
    planning::Planner planner;
    const planning::Plan& plan = window.PlanRun(tab, planner);
    QStringList notes;
    for (const names::NumberWrap& wrap : plan.wraps)
        notes << QString::fromStdString(names::WrapWarning(wrap));
    if (plan.problems > 0)
        notes << QStringLiteral("問題のある名前が %1 件あります。").arg(plan.problems);
    confirm.setInformativeText(notes.join(QLatin1Char('\n')));
    if (confirm.exec() == QMessageBox::No)
        return;
    if (const std::error_code error = platform::ChDir(CurDir)) {
        QMessageBox::critical(&window, QStringLiteral("ファイル名変更"),
            QStringLiteral("フォルダ「%1」に移動できません。\n%2")
                .arg(platform::DisplayName(CurDir), errors::ReasonText(error)));
        return;
    }
    const FollowingPaused paused(window);
    const int count = window.listview->Count();
    const std::unique_ptr<names::NameRule> rule = tab.Rule();
    // Every run starts its counters from the spin fields again.
    names::NameCounters counters = tab.StartCounters();

    RunProgress progress(&window, words::runTitle, words::renaming);
    renaming::RunSteps steps;
    TCheckListModel* items = window.listview->Items();
    const auto marked
        = static_cast<int>(std::count(items->Marks().begin(), items->Marks().end(), char(1)));
    steps.isMarked = [items](int index) { return items->Checked(index); };
    steps.caption = [items](int index) { return items->Caption(index); };
    window.OnQuestionAnswered = [&progress] { progress.RestartDelay(); };
    RunTally tally;
    const auto counted = [&window, &tally](const std::string& oldName, renaming::Outcome result) {
        // A file that keeps its name, byte for byte, changed nothing; a file left after a
        // refused rename failed, one left at a taken name was left by the user.
        if (result == renaming::Renamed)
            tally.changed += window.NewName != oldName ? 1 : 0;
        else if (result == renaming::Left)
            ++(window.RenameFailure ? tally.failed : tally.left);
        tally.reached += result == renaming::Stop ? 0 : 1;
        return result;
    };
    steps.renameOne = [&window, counted](const std::string& oldName, const std::string& newName) {
        window.RenameFailure.clear();
        return counted(oldName, window.RenameOne(oldName, newName));
    };
    steps.resolveChains = window.chainchk->isChecked();
    steps.park = [&window, counted](const std::string& oldName, const std::string& newName,
                     std::string& temporary) {
        window.RenameFailure.clear();
        return counted(oldName, window.ParkOne(oldName, newName, temporary));
    };
    // A cycle cut short by a file left: its renames went back, which counts as failed.
    steps.takenBack = [&tally](int taken) {
        tally.changed -= taken;
        tally.failed += taken;
    };
    steps.progress = std::ref(progress);
    steps.progressIntervalMs = renaming::progressTiming.intervalMs;
    platform::RunRecorder journal(CurDir, [&](const std::error_code& reason) {
        return continueWithoutJournal(window, progress, reason);
    });
    steps.journal = &journal;
    window.ActiveJournal = &journal;
    steps.journal = &journal;
    const bool ended = renaming::RunRename(count, *rule, counters, steps);
    window.ActiveJournal = nullptr;
    window.OnQuestionAnswered = nullptr;
    journal.End(!ended);
    // Any record that failed, the closing one too, is told.
    if (journal.error() && !journal.fileName().empty())
        showJournalFailure(window, journal.error());
    window.ListFolderFiles(CurPath);
    window.UpdateUndoButton();
    window.ShowOutcome(words::outcome(QStringLiteral("%1 件を変更しました").arg(tally.changed),
        tally.left, tally.failed, !ended, marked - tally.reached));
}

QString undoProblemText(const platform::UndoFailure& failure)
{
    switch (failure.problem) {
    case platform::UndoProblem::NameChanged:
        return QStringLiteral("名前が変わっています");
    case platform::UndoProblem::OldNameTaken:
        return QStringLiteral("元の名前が使われています");
    case platform::UndoProblem::NotFound:
        return QStringLiteral("見つかりません");
    case platform::UndoProblem::Refused:
        break;
    }
    return errors::ReasonText(failure.reason);
}

// Lists what an undo could not take back, one file a line, in a list that scrolls: an undo of
// thousands of files must not make a box taller than the screen.
void showUndoFailures(TSekvaname& window, const QStringList& lines, const QString& note)
{
    QDialog box(&window);
    box.setObjectName(QStringLiteral("undoFailures"));
    box.setWindowTitle(words::undoTitle);
    auto* layout = new QVBoxLayout(&box);
    auto* heading = new QLabel(words::undoFailures.arg(lines.size()), &box);
    heading->setObjectName(QStringLiteral("undoFailureHeading"));
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto* list = new QListWidget(&box);
    list->setObjectName(QStringLiteral("undoFailureList"));
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->addItems(lines);
    layout->addWidget(list, 1);
    if (!note.isEmpty()) {
        auto* noteLabel = new QLabel(note, &box);
        noteLabel->setObjectName(QStringLiteral("undoFailureNote"));
        noteLabel->setWordWrap(true);
        layout->addWidget(noteLabel);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);

    // As tall as its lines, within the screen with room for the frame and the panels.
    const QRect room
        = window.screen() ? window.screen()->availableGeometry() : QRect(0, 0, 800, 600);
    constexpr int frameAllowance = 60;
    const int rowHeight = std::max(1, list->sizeHintForRow(0));
    const int listWanted = rowHeight * static_cast<int>(std::min<qsizetype>(lines.size(), 1000))
        + 2 * list->frameWidth() + 4;
    const int othersHeight = layout->sizeHint().height() - list->sizeHint().height();
    const int height = std::min(listWanted + othersHeight, room.height() - frameAllowance);
    const int width
        = std::min(std::max(480, list->sizeHintForColumn(0) + 40), room.width() - frameAllowance);
    box.setMaximumSize(room.width() - frameAllowance, room.height() - frameAllowance);
    box.resize(width, std::max(height, layout->minimumSize().height()));
    centreOnOwner(&box, &window);
    box.exec();
}

// Takes a run back with the run's progress window, then says what could not be undone.
void undoJournaledRun(TSekvaname& window, const platform::JournalContents& run)
{
    const FollowingPaused paused(window);
    RunProgress progress(&window, words::undoTitle, words::undoing);
    platform::UndoSteps steps;
    steps.progress = std::ref(progress);
    steps.progressIntervalMs = renaming::progressTiming.intervalMs;
    steps.continueWithoutJournal = [&](const std::error_code& reason) {
        return continueWithoutJournal(window, progress, reason);
    };
    const platform::UndoOutcome outcome = platform::UndoRun(run, steps);
    if (outcome.busy) {
        QMessageBox::warning(&window, QStringLiteral("元に戻す"), words::busy);
        return;
    }
    if (outcome.journalError && outcome.stopped)
        showJournalFailure(window, outcome.journalError);
    if (!outcome.failures.empty()) {
        QStringList lines;
        for (const platform::UndoFailure& failure : outcome.failures)
            lines << QStringLiteral("%1 → %2：%3")
                         .arg(platform::DisplayName(failure.newName),
                             platform::DisplayName(failure.oldName), undoProblemText(failure));
        showUndoFailures(window, lines, outcome.settled ? QString() : words::tryAgain);
    }
    if (!CurDir.empty() && CurDir == run.folder)
        window.ListFolderFiles(CurPath);
    window.UpdateUndoButton();
    // The files that were never reached are still under their new names; the undo is on
    // offer for them.
    window.ShowOutcome(words::outcome(QStringLiteral("%1 件を元に戻しました").arg(outcome.undone),
        0, static_cast<int>(outcome.failures.size()), outcome.stopped, 0));
}

} // namespace

const TRuleTab* TSekvaname::SelectedRule() const
{
    const QWidget* page = PageControl1->currentWidget();
    for (const std::unique_ptr<TRuleTab>& tab : m_ruleTabs)
        if (tab->Page() == page)
            return tab.get();
    return nullptr;
}

void TSekvaname::RunRule(const TRuleTab& tab)
{
    runRenameFrame(*this, tab);
}

const planning::Plan& TSekvaname::PlanRun(const TRuleTab& tab, planning::Planner& planner) const
{
    const TCheckListModel* items = listview->Items();
    // The files that the filter hides hold their names as the subfolders do.
    std::vector<std::string> besideList;
    if (!m_hiddenFiles.empty()) {
        besideList.reserve(m_subfolders.size() + m_hiddenFiles.size());
        besideList = m_subfolders;
        besideList.insert(besideList.end(), m_hiddenFiles.begin(), m_hiddenFiles.end());
    }
    const std::unique_ptr<names::NameRule> rule = tab.Rule();
    return planner.Make(items->Captions(), items->Marks(), *rule, tab.StartCounters(),
        m_hiddenFiles.empty() ? m_subfolders : besideList, m_volume, chainchk->isChecked());
}

std::function<void()> TSekvaname::RenameQuestion()
{
    return [this] {
        Trendiag* dialog = rendiag ? rendiag : new Trendiag(this);
        dialog->Attach(OldName, NewName, DiagAnswer, &RenameFailure);
        dialog->ShowModal();
        if (OnQuestionAnswered)
            OnQuestionAnswered();
    };
}

renaming::Outcome TSekvaname::RenameOne(const std::string& oldName, const std::string& newName)
{
    return renaming::RenameOne(oldName, newName, { OldName, NewName, DiagAnswer, &RenameFailure },
        RenameQuestion(), {}, ActiveJournal);
}

renaming::Outcome TSekvaname::ParkOne(
    const std::string& oldName, const std::string& newName, std::string& temporary)
{
    return renaming::ParkOne(oldName, newName, temporary,
        { OldName, NewName, DiagAnswer, &RenameFailure }, RenameQuestion(), ActiveJournal);
}

void TSekvaname::undobtnClick()
{
    listview->setFocus();
    // The run's journal stays this process's from the question to the end of the undo.
    const platform::UndoOffer offer = platform::FindRunToUndo(true);
    if (!offer.run) {
        if (offer.why == platform::UndoUnavailable::Busy)
            QMessageBox::warning(this, QStringLiteral("元に戻す"), words::busy);
        else if (offer.why == platform::UndoUnavailable::Unreadable)
            QMessageBox::warning(this, QStringLiteral("元に戻す"),
                words::cannotReadJournal.arg(errors::ReasonText(offer.reason)));
        UpdateUndoButton();
        return;
    }
    const platform::JournalContents& run = *offer.run;
    const int count = platform::RenamesInPlace(run);
    // Nothing of the run is under its new name any more: there is nothing to ask about, and
    // nothing left to offer.
    if (count == 0) {
        QMessageBox::information(this, words::undoTitle, words::nothingInPlace);
        platform::MarkJournalSettled(run.fileName);
        UpdateUndoButton();
        return;
    }
    QMessageBox confirm(QMessageBox::Warning, QStringLiteral("元に戻す"),
        QStringLiteral("%1 の %2 件の名前の変更を元に戻しますか？")
            .arg(platform::DisplayName(run.folder))
            .arg(count),
        QMessageBox::Yes | QMessageBox::No, this);
    confirm.setInformativeText(words::damage(run));
    confirm.setDefaultButton(QMessageBox::No);
    if (confirm.exec() != QMessageBox::Yes)
        return;
    undoJournaledRun(*this, run);
}

void TSekvaname::RecoverUnfinishedRun()
{
    // Taken for this process from the repair to the answer: another copy that starts now
    // offers nothing of it.
    bool held = false;
    const std::optional<platform::CutShortRun> cut = platform::FindCutShortRun(&held);
    if (!cut) {
        // Another copy renames, undoes or repairs now: this one offers nothing, and says so.
        if (held)
            QMessageBox::information(this, QStringLiteral("元に戻す"), words::busy);
        return;
    }
    const QString details = words::aboutJournal(cut->run ? *cut->run : cut->unfinished);
    if (cut->inPlace > 0) {
        QMessageBox ask(QMessageBox::Warning, QStringLiteral("元に戻す"),
            (cut->undoing ? words::undoCutShort : words::runCutShort).arg(cut->inPlace),
            QMessageBox::Yes | QMessageBox::No, this);
        ask.setInformativeText(details);
        ask.setDefaultButton(QMessageBox::No);
        if (ask.exec() == QMessageBox::Yes) {
            undoJournaledRun(*this, *cut->run);
            // Undone in full, the run is settled already; else it stays on offer for undo.
            platform::MarkJournalEnded(cut->unfinished.fileName);
            UpdateUndoButton();
            return;
        }
    } else if (!cut->unfinished.whole()) {
        // Nothing to offer, but the user learns what was left and why.
        QMessageBox::warning(this, QStringLiteral("元に戻す"), details);
    }
    platform::MarkJournalEnded(cut->unfinished.fileName);
    UpdateUndoButton();
}

void TSekvaname::UpdateUndoButton()
{
    // Where another copy holds the journal or it cannot be read, the button says why.
    const platform::UndoOffer offer = platform::LocateRunToUndo();
    undobtn->setEnabled(!offer.fileName.empty() || offer.why != platform::UndoUnavailable::Nothing);
}
