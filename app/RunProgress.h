#pragma once

// The progress window of long work on the folder's files (a run, an undo, reading capture
// times), and where such a window goes.

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

/// Puts a window that is about to show in the middle of owner's frame, within owner's screen.
void centreOnOwner(QWidget* window, const QWidget* owner);

/// The progress window: it appears once the work has taken a moment, and its button stops the
/// work before the next file. Until it is shown no event is handled, so the main window takes
/// no input.
class RunProgress {
public:
    /// caption holds %1 (done) and %2 (total).
    RunProgress(QWidget* owner, QString title, QString caption);
    ~RunProgress();
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    /// A question was answered: the time the user took says nothing of the work's pace, so
    /// the delay starts again.
    void RestartDelay();

    /// Told done of total; false once the user stopped the work.
    bool operator()(int done, int total);

private:
    QWidget* m_owner;
    QString m_title;
    QString m_caption;
    QElapsedTimer m_clock;
    // The entries done when the clock started; -1 until the next report says.
    int m_doneAtStart = 0;
    std::unique_ptr<QProgressDialog> m_dialog;
};
