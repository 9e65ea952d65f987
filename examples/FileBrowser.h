#pragma once

// The example program's window: a folder tree beside a file list view that it drives.

#include <QSplitter>

class TFileListViewRuviz;
class TFolderTreeViewRuviz;

/// A folder tree beside the file list view it drives. Every folder selected in the tree is
/// listed in the view; a click on a column header sorts by it (again: the other way round); a
/// double click or Enter on a folder row opens that folder; the view follows changes on disk,
/// and the tree reads a folder again each time it is expanded, so new subfolders show.
class FileBrowser : public QSplitter {
public:
    explicit FileBrowser(QWidget* parent = nullptr);
    /// Unlinks the view from the tree before either goes.
    ~FileBrowser() override;

    TFolderTreeViewRuviz* tree() const { return m_tree; }
    TFileListViewRuviz* list() const { return m_list; }
    /// Selects the folder of a folder row in the tree; any other row does nothing.
    void openRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFolderTreeViewRuviz* m_tree;
    TFileListViewRuviz* m_list;
};
