#pragma once

// Folders dropped from a file manager onto the main window's views.

#include <QObject>

#include <functional>
#include <string>
#include <system_error>

class QMimeData;
class QWidget;

/// What a drop of mime's URLs opens: the folder of the first local URL that names a folder or
/// file that can be opened (a file opens the folder it is in); else the path of the first local
/// URL that names something, with why it cannot be opened. The URL's path bytes are kept as they
/// are, so a name that is not valid UTF-8 survives. Empty when no URL names anything.
struct DroppedFolder {
    std::string path;
    std::error_code error;
};
DroppedFolder FolderOfDrop(const QMimeData& mime);

/// Takes drops of folders and files on the widgets it watches and hands the folder to open, or
/// the path and why it cannot be opened. It never takes the data itself: the drop is a link,
/// so no file manager deletes its source. A drop that names nothing that exists is refused.
class TFolderDrop : public QObject {
public:
    using OpenFolder = std::function<void(const std::string& folder, std::error_code error)>;

    TFolderDrop(OpenFolder open, QObject* parent);

    /// Takes drops on widget (on its viewport, for a scrolled view).
    void watch(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OpenFolder m_open;
};
