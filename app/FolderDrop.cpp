#include "app/FolderDrop.h"

#include "platform/OpenFolder.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <utility>

std::string DroppedFolder(const QMimeData& mime)
{
    for (const QUrl& url : mime.urls()) {
        if (!url.isLocalFile())
            continue;
        // The percent-encoded path holds the name's bytes exactly; toLocalFile() would turn
        // bytes that are not UTF-8 into replacement characters.
        const QByteArray path
            = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        const platform::FolderToOpen open = platform::FolderToOpenFor(path.toStdString());
        if (!open.error)
            return open.folder;
    }
    return {};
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
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

bool TFolderDrop::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QObject::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const std::string folder
        = drop->mimeData() && drop->mimeData()->hasUrls() ? DroppedFolder(*drop->mimeData()) : "";
    const Qt::DropAction action = (drop->possibleActions() & Qt::LinkAction) ? Qt::LinkAction
        : (drop->possibleActions() & Qt::CopyAction)                         ? Qt::CopyAction
                                                                             : Qt::IgnoreAction;
    if (folder.empty() || action == Qt::IgnoreAction) {
        drop->ignore();
        return true;
    }
    drop->setDropAction(action);
    drop->accept();
    if (type == QEvent::Drop)
        m_open(folder);
    return true;
}
