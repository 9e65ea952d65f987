#include "app/RunProgress.h"

#include "core/RenameRun.h"

#include <QCoreApplication>
#include <QProgressDialog>
#include <QScreen>
#include <QWidget>

#include <algorithm>

// Set before it shows, the place does not wait on what the window manager knows of the owner
// yet, so the first window after start sits where the later ones do.
void centreOnOwner(QWidget* window, const QWidget* owner)
{
    const QSize frameExtra = owner->frameGeometry().size() - owner->size();
    QRect bounds(QPoint(), window->size() + frameExtra);
    bounds.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect room = screen->availableGeometry();
        bounds.moveLeft(
            std::max(room.left(), std::min(bounds.left(), room.right() - bounds.width())));
        bounds.moveTop(
            std::max(room.top(), std::min(bounds.top(), room.bottom() - bounds.height())));
    }
    window->move(bounds.topLeft());
}

RunProgress::RunProgress(QWidget* owner, QString title, QString caption)
    : m_owner(owner)
    , m_title(std::move(title))
    , m_caption(std::move(caption))
{
    m_clock.start();
}

RunProgress::~RunProgress() = default;

void RunProgress::RestartDelay()
{
    m_clock.restart();
    m_doneAtStart = -1;
}

bool RunProgress::operator()(int done, int total)
{
    if (!m_dialog) {
        if (m_doneAtStart < 0)
            m_doneAtStart = done;
        if (!renaming::ShowProgressNow(
                m_clock.elapsed(), done - m_doneAtStart, total - done, renaming::progressTiming))
            return true;
        m_dialog = std::make_unique<QProgressDialog>(
            QString(), QStringLiteral("中止"), 0, total, m_owner);
        m_dialog->setObjectName(QStringLiteral("progress"));
        m_dialog->setWindowTitle(m_title);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->setMinimumDuration(0);
        // Sized for its widest caption, so that it stays where it is put.
        m_dialog->setLabelText(m_caption.arg(total).arg(total));
        m_dialog->adjustSize();
        centreOnOwner(m_dialog.get(), m_owner);
        m_dialog->show();
    }
    m_dialog->setLabelText(m_caption.arg(done).arg(total));
    m_dialog->setValue(done);
    QCoreApplication::processEvents();
    return !m_dialog->wasCanceled();
}
