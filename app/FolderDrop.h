#pragma once

// Folders dropped from a file manager onto the main window's views.

#include <QObject>

#include <functional>
#include <string>

class QMimeData;
class QWidget;

/// The folder that a drop of mime's URLs opens: that of the first local URL that names an
/// existing folder or file (a file opens the folder it is in). The URL's path bytes are kept
/// as they are, so a name that is not valid UTF-8 survives. Empty when no URL names one.
std::string DroppedFolder(const QMimeData& mime);

/// Takes drops of folders and files on the widgets it watches and hands the folder to open.
/// It never takes the data itself: the drop is a link, so no file manager deletes its source.
class TFolderDrop : public QObject {
public:
    using OpenFolder = std::function<void(const std::string& folder)>;

    TFolderDrop(OpenFolder open, QObject* parent);

    /// Takes drops on widget (on its viewport, for a scrolled view).
    void watch(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OpenFolder m_open;
};
