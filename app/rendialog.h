#pragma once

// The modal question of a rename run: a new name that is taken, or a rename that failed.

#include <QDialog>

#include <string>
#include <system_error>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

/// The rename dialog. One form serves both questions; the mode in DiagAnswer decides which group
/// is in view. It reads and writes the run's three fields (attached before each showing): the
/// mode on entry, the answer on exit (0 try NewName, 1 leave the file, 2 stop the run).
/// Closed without a button (the window manager's close), it leaves the mode as the answer;
/// Escape does nothing, as the dialog has no cancel button. Names too long for their panel
/// are elided in the middle and shown whole in the panel's tooltip.
class Trendiag : public QDialog {
    Q_OBJECT

public:
    explicit Trendiag(QWidget* parent = nullptr);
    ~Trendiag() override;

    /// The fields the dialog reads and answers through; they must outlive the showing. The
    /// failure mode shows the system's reason from failure, when one is attached.
    void Attach(std::string& oldName, std::string& newName, int& diagAnswer,
        const std::error_code* failure = nullptr);
    /// Shows the dialog modally and returns when it closes; the answer is in DiagAnswer.
    int ShowModal();

    QGroupBox* base1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Panel1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QGroupBox* base3 = nullptr;
    QPushButton* b1 = nullptr;
    QPushButton* b2 = nullptr;
    QPushButton* b3 = nullptr;
    QGroupBox* base2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Panel2 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Panel3 = nullptr;
    /// Under the names in the failure mode: why the system refused the rename.
    QLabel* Reason = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void b1Click();
    void b2Click();
    void b3Click();
    void CentreOnScreen();
    void CentreOnceFramed();

    std::string* m_oldName = nullptr;
    std::string* m_newName = nullptr;
    int* m_diagAnswer = nullptr;
    const std::error_code* m_failure = nullptr;
    // Before the window manager has framed the dialog its outside size is not known; once it
    // is, the dialog is centred on it once.
    bool m_centredOnFrame = false;
    // Edit1's text as shown: an unchanged text gives back NewName's own bytes, so a name that
    // does not decode survives the dialog.
    QString m_shownNewName;
};

/// The one rename dialog of the program, set when it is created (null before and after).
extern Trendiag* rendiag;
