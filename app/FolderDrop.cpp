/*
 * Works out which folder a drag carries and answers the drag events of the watched widgets.
 * Entering, moving and dropping go through the same test, so the pointer shows beforehand whether
 * a drop would be taken. Only the drop itself calls the callback.
 */
#include "app/FolderDrop.h"

#include "core/OpenFolder.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <utility>

DroppedFolder FolderOfDrop(const QMimeData& mime)
{
    DroppedFolder unopened;
    for (const QUrl& url : mime.urls()) {
        if (!url.isLocalFile())
            continue;
        // The percent-encoded path holds the name's bytes exactly; toLocalFile() would turn
        // bytes that are not UTF-8 into replacement characters.
        const std::string path
            = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())
                  .toStdString();
        const platform::FolderToOpen open = platform::FolderToOpenFor(path);
        if (!open.error)
            return { open.folder, {} };
        const bool missing = open.error == std::errc::no_such_file_or_directory
            || open.error == std::errc::not_a_directory;
        // Only the first failure of something that exists is kept, and the search goes on. For a
        // missing, a locked and a readable folder the readable one is returned; without it, the
        // locked one with its error.
        if (!missing && unopened.path.empty())
            unopened = { path, open.error };
    }
    return unopened;
}

TFolderDrop::TFolderDrop(OpenFolder open, QObject* parent)
    : QObject(parent)
    , m_open(std::move(open))
{
}

void TFolderDrop::watch(QWidget* widget)
{
    // A scrolled view gets its drag events on the viewport.
    if (auto* view = qobject_cast<QAbstractScrollArea*>(widget))
        widget = view->viewport();
    // Without this Qt sends the widget no drag events for the filter to see.
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool TFolderDrop::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    // Drag enter and drag move events derive from QDropEvent, so the cast holds for all three
    // types.
    auto* drop = static_cast<QDropEvent*>(event);
    const DroppedFolder folder = drop->mimeData() && drop->mimeData()->hasUrls()
        ? FolderOfDrop(*drop->mimeData())
        : DroppedFolder {};
    // A source that offers only a move ends at IgnoreAction and is refused below.
    const Qt::DropAction action = (drop->possibleActions() & Qt::LinkAction) ? Qt::LinkAction
        : (drop->possibleActions() & Qt::CopyAction)                         ? Qt::CopyAction
                                                                             : Qt::IgnoreAction;
    if (folder.path.empty() || action == Qt::IgnoreAction) {
        drop->ignore();
        // The event counts as handled even when refused, so the widget's own drop handling does
        // not get it.
        return true;
    }
    // accept() keeps the action set here; acceptProposedAction() would put the source's proposal
    // back.
    drop->setDropAction(action);
    drop->accept();
    if (type == QEvent::Drop)
        m_open(folder.path, folder.error);
    return true;
}
