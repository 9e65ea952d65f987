#pragma once

// The main window: the folder tree, the check list of the folder's files, the sort and mark
// buttons, the rename tabs with the extension panel, the settings tab and the status bar.

#include "app/SpinEdit.h"
#include "core/CaptureTime.h"
#include "core/NameFilter.h"
#include "core/RenamePlan.h"
#include "core/RenameRun.h"
#include "core/SortKeys.h"

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class TCheckListView;
class TExtensionPanel;
class TFolderTreeViewRuviz;
class TPreview;
class TRuleTab;
class TSplitterBar;

namespace platform {
class RunRecorder;
struct JournalContents;
}

/// The command number of the About item.
constexpr int IDM_ABOUT = 61432;

/// The program's main window. Creating it builds every control, runs FormCreate (settings,
/// start folder) and shows it.
class TSekvaname : public QWidget {
public:
    explicit TSekvaname(QWidget* parent = nullptr);
    ~TSekvaname() override;

    /// The folder the settings file is kept in, with a trailing "/", and the folder used instead
    /// when that one cannot be written. Empty (the default) means the running executable's
    /// folder and the user's configuration folder. Tests set both before creating the window.
    static void SetSettingsFolders(
        const std::string& programFolder, const std::string& fallbackFolder);

    /// A folder that the windows created from now on start in instead of the settings' start
    /// folder; the settings are not changed. Empty (the default): the settings decide. With an
    /// error, folder is the name as given: the settings' folder opens, and a box says why once
    /// the window shows.
    static void SetStartFolder(const std::string& folder, std::error_code error = {});

    /// The texts of the status panels (0: the count, 1: the listed folder, 2: the marked
    /// count, 3: what the last run or undo did).
    QString StatusText(int panel) const;
    /// The full path of the settings file, as FormCreate chose it.
    const std::string& SettingsPath() const { return IniPath; }

    // Components, in the form's order.
    QWidget* Panel1 = nullptr;
    TSplitterBar* Splitter1 = nullptr;
    QWidget* Panel3 = nullptr;
    QToolButton* spbtn1 = nullptr;
    QToolButton* spbtn2 = nullptr;
    QToolButton* spbtn3 = nullptr;
    /// The list's order: sortChoices() in its order; no item while the folder's own order shows.
    QComboBox* sortsel = nullptr;
    QStatusBar* stbar = nullptr;
    TCheckListView* listview = nullptr;
    TFolderTreeViewRuviz* SysTree = nullptr;
    QToolButton* mkbtn2 = nullptr;
    QToolButton* mkbtn1 = nullptr;
    QToolButton* pvbtn = nullptr;
    QToolButton* undobtn = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* fedit1 = nullptr;
    QPushButton* goren1 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QToolButton* rfbtn = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* fedit2 = nullptr;
    QPushButton* goren2 = nullptr;
    QFrame* Panel2 = nullptr;
    QRadioButton* exsel1 = nullptr;
    QRadioButton* exsel2 = nullptr;
    QLineEdit* exedit1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label8 = nullptr;
    TSpinEdit* excnt1 = nullptr;
    TSpinEdit* exno1 = nullptr;
    QLabel* Label9 = nullptr;
    QCheckBox* exchk1 = nullptr;
    QWidget* TabSheet4 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* defpath = nullptr;
    QCheckBox* chk1 = nullptr;
    QCheckBox* hidchk = nullptr;
    QCheckBox* chainchk = nullptr;
    QPushButton* svbtn = nullptr;
    QPushButton* Button2 = nullptr;
    QRadioButton* cchk1 = nullptr;
    QRadioButton* cchk2 = nullptr;
    QRadioButton* cchk3 = nullptr;
    QCheckBox* wchk1 = nullptr;
    QCheckBox* wchk2 = nullptr;
    QCheckBox* wchk3 = nullptr;
    QCheckBox* wchk4 = nullptr;
    QLabel* Label10 = nullptr;
    QCheckBox* nochk = nullptr;
    QGroupBox* base2 = nullptr;
    QRadioButton* fchk3 = nullptr;
    QRadioButton* fchk4 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label6 = nullptr;
    TSpinEdit* zcnt2 = nullptr;
    TSpinEdit* zcnt3 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QRadioButton* fchk1 = nullptr;
    QRadioButton* fchk2 = nullptr;
    QLabel* Label2 = nullptr;
    TSpinEdit* zcnt1 = nullptr;
    // The filter above the check list: which of the folder's files it shows.
    QWidget* fltpanel = nullptr;
    QLabel* fltlabel = nullptr;
    QLineEdit* fltedit = nullptr;
    QToolButton* imgbtn = nullptr;

    // Event handlers.
    void FormCreate();
    void spbtn1Click();
    void spbtn2Click();
    void spbtn1MouseDown(Qt::MouseButton button);
    void spbtn2MouseDown(Qt::MouseButton button);
    void spbtn3Click();
    /// Writes the window's settings; closing is never refused.
    void FormCloseQuery(bool& canClose);
    void SysTreeChange();
    void svbtnClick();
    /// Shows or hides the hidden folders in the tree.
    void hidchkClick();
    /// The check list's change report for the entry at item: its mark, selection or focus.
    void listviewChange(int item);
    void mkbtn1Click();
    void mkbtn2Click();
    /// Opens the preview window, or brings it to the front.
    void pvbtnClick();
    /// Opens the preview, or brings it up; with activate it takes the keyboard.
    void ShowPreview(bool activate);
    /// Undoes the newest run that is not undone yet, after asking.
    void undobtnClick();
    void rfbtnClick();
    /// A rename tab's run button: after asking, renames the marked files by the tab's rule.
    void RunRule(const TRuleTab& tab);
    /// Key is a character, replaced by 0 to drop it.
    void listviewKeyPress(char32_t& key);
    /// Key is a Qt key code, replaced to make the list see another key (0: none).
    void listviewKeyDown(int& key, Qt::KeyboardModifiers shift);
    void listviewKeyUp(int& key, Qt::KeyboardModifiers shift);
    /// The filter's text changed: the list follows once the typing pauses.
    void flteditChange();
    /// Shows only the image files.
    void imgbtnClick();

    // Operations.
    void InstallAboutItems();
    void AppendAboutItem(QWidget* window);
    /// The About command's hook: shows the About box for IDM_ABOUT, nothing for other commands.
    void AppMessage(int command);
    void ShowAbout();
    /// Opens a folder given from outside (a drop, the command line), hidden or not, as if
    /// picked in the tree; with an error, or when the tree cannot reach it, a box says why.
    void OpenFolder(const std::string& folder, std::error_code error = {});
    void ReadSettings();
    void WriteWindowSettings();
    /// The list's order and filter and the rename options, each in a section of its own:
    /// written on closing and by svbtn, read at start.
    void ReadListAndRuleSettings();
    void WriteListAndRuleSettings();
    /// The preview window's place and size, in a section of their own.
    void ReadPreviewSettings();
    void WritePreviewSettings();
    /// Lists CurPath, or empties the list when CurPath is empty.
    void RefreshList();
    /// Replaces the list with the files of folderPath (empty or ending in "/"), shows the count
    /// and the folder in the status bar and applies the active sort key.
    void ListFolderFiles(const std::string& folderPath);
    /// The names of the listed folder's subfolders, from the listing's read of the folder.
    const std::vector<std::string>& Subfolders() const { return m_subfolders; }
    /// The listed folder's files that the filter leaves out of the list.
    const std::vector<std::string>& HiddenFiles() const { return m_hiddenFiles; }
    /// Shows the files of the listed folder that the filter's text shows now; the entries
    /// that stay keep their marks.
    void ApplyFilter();
    /// The filter the list shows its folder's files by.
    const filtering::NameFilter& Filter() const { return m_filter; }
    /// Says in the status bar what a run or an undo did.
    void ShowOutcome(const QString& text);
    /// While the list is shown it follows its folder: what another program creates, removes
    /// or renames there comes and goes within a moment, marks staying with their names. A run
    /// of ours holds the list still from its first rename until it lists the folder anew at
    /// its end; holds nest.
    void PauseFollowing();
    void ResumeFollowing();

    /// The rename tabs, in their order (the settings tab follows them).
    const std::vector<std::unique_ptr<TRuleTab>>& RuleTabs() const { return m_ruleTabs; }
    /// The rename tab in front; null on the settings tab.
    const TRuleTab* SelectedRule() const;
    /// Every control whose change can change a new name: the rename tabs' and the extension
    /// panel's.
    std::vector<QWidget*> FollowedControls() const;
    /// The extension panel beside the rename tabs.
    const TExtensionPanel& Extension() const { return *m_extension; }
    /// The plan of a run by tab's rule with the options and marks as they are now, made by
    /// planner, which keeps it until its next plan.
    const planning::Plan& PlanRun(const TRuleTab& tab, planning::Planner& planner) const;
    /// The preview window once it has been opened, else null.
    TPreview* Preview() const { return m_preview; }
    /// Sorts the list by the name or the extension key in the direction spbtn3 sets.
    void SortByName();
    void SortByExt();
    /// The keys of sortsel's items, in their order.
    static const std::vector<sorting::Key>& SortChoices();
    /// The key the list is sorted by; none for the folder's own order.
    std::optional<sorting::Key> ShownSortKey() const;
    /// The capture times read while the folder is shown.
    capture::Cache& CaptureTimes() { return m_captureTimes; }
    /// The capture time of the listed file name: as read before, else read now (one file,
    /// bounded, as the preview shows its rows).
    capture::CaptureTime CaptureTimeOf(const std::string& name);
    /// The capture times of the listed files names, in their order, read through the cache on
    /// threads with the progress window after its delay; nothing when the user stopped it.
    std::optional<std::vector<capture::CaptureTime>> ReadCaptureTimes(
        const std::vector<std::string>& names);
    /// The rules of the shown folder's volume.
    const platform::VolumeRules& Volume() const { return m_volume; }
    /// sortsel's item index was chosen: the list is sorted by it at once.
    void sortselChange(int index);

    // The rename run.
    /// Renamed, left under its old name, or stop the run.
    renaming::Outcome RenameOne(const std::string& oldName, const std::string& newName);
    /// A cycle's first file to a temporary name (renaming::ParkOne), with the same questions.
    renaming::Outcome ParkOne(
        const std::string& oldName, const std::string& newName, std::string& temporary);
    /// At start: when the program or the machine died during a run, says so and offers to undo
    /// what it changed.
    void RecoverUnfinishedRun();
    /// Enables undobtn while there is a run to undo.
    void UpdateUndoButton();
    /// The journal of the run in progress; null between runs.
    platform::RunRecorder* ActiveJournal = nullptr;

    // The rename run's question fields for the rename dialog.
    std::string OldName;
    std::string NewName;
    int DiagAnswer = 0;
    // Why the system refused the rename that the dialog asks about.
    std::error_code RenameFailure;
    /// Called after each question of RenameOne is answered; the run's progress window uses it.
    std::function<void()> OnQuestionAnswered;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The rename dialog, asked with the question fields.
    std::function<void()> RenameQuestion();
    friend class TCheckListFollower;

    void CreateComponents();
    void CreateButtonColumn();
    void CreateBottomPanel();
    /// A tab for each rule of the list, with its run button's handler.
    void CreateRenameTabs();
    void CreateSettingsTab();
    /// Selects the command line's folder; false when there is none or it cannot be opened.
    bool OpenStartFolder();
    /// Says in a box why the command line's folder could not be opened, if it could not.
    void ReportStartFolder();
    /// True when the tree's selection is folder (under this or another spelling of it).
    bool TreeSelects(const std::string& folder) const;
    void ShowFolderProblem(const std::string& folder, const QString& reason);
    void ConnectHandlers();
    /// Every change that can change a new name makes the preview stale.
    void ConnectPreview();
    /// Sets ExeDir and IniPath, the file written: beside the program, else in the user's
    /// configuration folder.
    void ChooseSettingsFile();
    /// The file the settings are read from: IniPath, or the one beside a read-only program
    /// folder while IniPath does not exist yet.
    std::string SettingsToRead() const;
    /// Makes IniPath's folder, and IniPath from the program folder's file when it has none.
    void PrepareSettingsWrite();
    void ArrangeDockedRegions();
    void SetTreeWidth(int width);
    /// The tree's width that the window's width leaves it.
    int ArrangedTreeWidth() const;
    void FitFrameToBounds();
    /// Sorts the list by ShownSortKey(); false when the user stopped it.
    bool ApplySortKey();
    /// Sorts the list by key in the direction spbtn3 sets; false when the user stopped it.
    bool SortBy(sorting::Key key);
    /// Puts sortsel on key's item, or on none.
    void ShowSortChoice(std::optional<sorting::Key> key);
    /// Watches CurPath for the list from now on.
    void FollowFolder();
    void ShowFileCount(std::size_t count);

    std::string IniPath;
    std::vector<std::unique_ptr<TRuleTab>> m_ruleTabs;
    std::unique_ptr<TExtensionPanel> m_extension;
    std::vector<std::string> m_subfolders;
    // What the listed folder's volume makes of names, as the run will meet it.
    platform::VolumeRules m_volume;
    TPreview* m_preview = nullptr;
    capture::Cache m_captureTimes;
    // The folder whose capture times m_captureTimes holds.
    std::string m_captureFolder;
    // sortsel's item of the list's order as shown: the drop-down changes before it is told.
    int m_sortChoice = -1;
    // The change monitor's client for the list's folder (a TCheckListFollower).
    QObject* m_follower = nullptr;
    int m_followingPauses = 0;
    // Grows with every listing anew: a re-listing made before it is older than the list.
    std::uint64_t m_listingGeneration = 0;
    // The preview's stored outside size until the frame's share is taken off it.
    QSize m_previewOutside;
    // The preview's place and size as read, and as applied on the screen it opened on.
    QRect m_previewStored;
    QRect m_previewApplied;
    // The settings file beside the program when IniPath is elsewhere; empty when it is not.
    std::string m_programSettings;
    QAction* m_aboutAction = nullptr;
    QLabel* m_statusPanels[4] = { nullptr, nullptr, nullptr, nullptr };
    // The listed folder's files that the filter does not show; names that a run meets.
    std::vector<std::string> m_hiddenFiles;
    filtering::NameFilter m_filter;
    std::string m_filterText;
    QTimer* m_filterTimer = nullptr;
    // The marked count is brought up to date once per burst of mark changes.
    QTimer* m_countTimer = nullptr;
    void ShowMarkedCount();
    void CreateFilter();
    int m_treeWidth = 210;
    // The bounds and the tree's width as the settings file holds them, and as they were
    // applied (within what the screens can show). A value the user leaves as applied is
    // written back as it was read, so a start on a small screen keeps a big screen's size.
    struct StoredBounds {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
    };
    // Four integers rather than a rectangle: read values may lie where a rectangle's right
    // edge overflows.
    StoredBounds m_storedBounds;
    QRect m_appliedBounds;
    int m_storedTreeWidth = 200;
    int m_appliedTreeWidth = 200;
    // The outside size read from the settings until the frame's share is taken off it.
    QSize m_outsideSize;
};

/// Decimal text of value for one settings write; valid until the next call.
const char* IntToPChar(std::int32_t value);

extern TSekvaname* Sekvaname;
extern std::string CurDir;
extern std::string CurPath;
extern std::string ExeDir;
extern bool NameSortWasDown;
extern bool ExtSortWasDown;
extern std::int32_t LastIndex;
extern std::int32_t MarkLock;
