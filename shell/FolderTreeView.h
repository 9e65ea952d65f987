#pragma once

// The folder tree: the shell namespace's folders from the desktop down, made on demand, with
// the file-system path of the selected folder in Directory.

#include "platform/Shell.h"
#include "shell/ItemIDList.h"

#include <QPointer>
#include <QTreeWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TFileListViewRuviz;

/// The node object of a tree node: the node's folder, its absolute item-ID list (none for the
/// root) and the attributes the shell gave when the node was made. Owned by its node; frees
/// its list with ShellFree.
class TFolderTreeViewRuvizFolderInfo {
public:
    explicit TFolderTreeViewRuvizFolderInfo(std::shared_ptr<platform::IShellFolder> folder)
        : Folder(std::move(folder))
    {
    }
    ~TFolderTreeViewRuvizFolderInfo() { ShellFree(IDList); }
    TFolderTreeViewRuvizFolderInfo(const TFolderTreeViewRuvizFolderInfo&) = delete;
    TFolderTreeViewRuvizFolderInfo& operator=(const TFolderTreeViewRuvizFolderInfo&) = delete;

    std::shared_ptr<platform::IShellFolder> Folder;
    LPITEMIDLIST IDList = nullptr;
    std::uint32_t Attributes = 0;
};

/// The elements of a path: cut at every "/" and at line breaks (CR, LF, or CR LF as one).
/// Two separators in a row give an empty element, one at the start an empty first element,
/// a single one at the end no element: "/usr/lib/" gives "", "usr", "lib".
std::vector<std::string> SplitPathElements(std::string_view path);

/// A tree of the shell namespace's folders. A node's children are made when it is first
/// expanded or walked through; the desktop and its first child (the computer) are filled as
/// soon as the tree is shown or first used.
///
/// What a host form relies on: Directory() / setDirectory(), the OnChange signal,
/// setRenewOnExpand(), and QWidget's setFocus() and update().
///
/// Every node is a QTreeWidgetItem; its node object is reachable with FolderInfo(node). The
/// six signals are raised by the tree's own handlers after they have done their work.
class TFolderTreeViewRuviz : public QTreeWidget {
    Q_OBJECT

public:
    explicit TFolderTreeViewRuviz(QWidget* parent = nullptr);
    ~TFolderTreeViewRuviz() override;

    /// The path stored last: the selected folder's file-system path (empty for a folder
    /// without one, such as the computer), or the text assigned last while that assignment
    /// changed no selection.
    std::string Directory() const { return m_directory; }
    /// Stores path, then walks the tree to its node and selects it. When the selection
    /// changes, Directory becomes the node's path and OnChange is raised inside this call;
    /// otherwise nothing else happens. An empty path selects the desktop. Never fails loudly.
    void setDirectory(const std::string& path);

    /// True: every expansion throws a node's children away and enumerates them again.
    bool RenewOnExpand() const { return m_renewOnExpand; }
    void setRenewOnExpand(bool renew) { m_renewOnExpand = renew; }

    /// True: hidden folders are listed with the others. A change makes the nodes anew and opens
    /// again the open branches and the selected folder, where they still exist, reporting no
    /// change of selection for a folder found again. A walk to a path (setDirectory) shows the
    /// hidden folders on its way either way.
    bool ShowHidden() const { return m_showHidden; }
    void setShowHidden(bool show);

    /// The file-system path of the selected node's folder: empty when nothing is selected or
    /// the folder has none. Unlike Directory, never the text assigned last.
    std::string SelectedPath() const { return pathOfNode(currentItem()); }

    /// The linked file list view, which lists every folder that the tree selects; null for
    /// none. The tree does not own it; a view that is destroyed unlinks itself.
    TFileListViewRuviz* FileListViewRuviz() const;
    /// Links a view (or none) and runs the change handling at once for the current node: the
    /// view lists the selected folder, Directory is computed anew and OnChange is raised.
    void setFileListViewRuviz(TFileListViewRuviz* view);

    /// The node object of a node of this tree, or null (no node, or its folder did not bind).
    static TFolderTreeViewRuvizFolderInfo* FolderInfo(QTreeWidgetItem* node);
    /// A node's text as the shell's bytes (the display text may have replaced bytes that do
    /// not decode).
    static std::string NodeText(QTreeWidgetItem* node);
    /// The indexes of a node's icon and of its selected icon in the system's small image list.
    static int ImageIndex(QTreeWidgetItem* node);
    static int SelectedIndex(QTreeWidgetItem* node);
    /// The system's small image list that the indexes point into.
    const platform::SystemImageList* Images() const { return m_images; }

    /// Makes sure the root level exists (builds it on first use).
    void HandleNeeded();
    /// Deletes every node and builds the desktop level and the computer's children anew.
    void BuildRoot();
    /// Makes node's children from its folder, unless it has some (with RenewOnExpand, its
    /// children are made anew). Nodes without node object stay as they are.
    void FillNode(QTreeWidgetItem* node);

    /// Fills node and gives its child whose text is name, searching from the last child. A
    /// child whose text equals name only under CompareText is given where none matches exactly
    /// and the file system finds the folder as written (a case-free volume); else null.
    QTreeWidgetItem* FindChild(QTreeWidgetItem* node, std::string_view name);
    /// The drive node for a path's first element: "C:" finds the computer's child whose text
    /// ends in "(C:)", an empty element the one ending in "(/)". Fills nothing; null if none.
    QTreeWidgetItem* FindDriveNode(std::string_view element);
    /// The number of path elements of the desktop folder when path is that folder or lies
    /// inside it, else 0. A spelling in other letter case counts where the file system finds
    /// the desktop folder by it.
    int DesktopDepth(std::string_view path);

    // The handlers on the base control's events; each calls the signal of its name last.
    void TreeChange(QTreeWidgetItem* node);
    void TreeCompare(QTreeWidgetItem* node1, QTreeWidgetItem* node2, int data, int& compare);
    void TreeDeletion(QTreeWidgetItem* node);
    void TreeEditing(QTreeWidgetItem* node, bool& allowEdit);
    void TreeExpanded(QTreeWidgetItem* node);
    void TreeExpanding(QTreeWidgetItem* node, bool& allowExpansion);

signals:
    /// After the selection changed and Directory holds the new value; node is null when the
    /// selection was cleared.
    void OnChange(TFolderTreeViewRuviz* sender, QTreeWidgetItem* node);
    /// May change the order of two siblings (compare below 0: node1 first).
    void OnCompare(TFolderTreeViewRuviz* sender, QTreeWidgetItem* node1, QTreeWidgetItem* node2,
        int data, int& compare);
    /// After a node's object was freed; the node is being destroyed and may only be compared.
    void OnDeletion(TFolderTreeViewRuviz* sender, QTreeWidgetItem* node);
    /// May allow editing a node's text; the tree refuses unless a handler allows it.
    void OnEditing(TFolderTreeViewRuviz* sender, QTreeWidgetItem* node, bool& allowEdit);
    /// After a node was expanded.
    void OnExpanded(TFolderTreeViewRuviz* sender, QTreeWidgetItem* node);
    /// After the node was filled, before it shows open; a handler that refuses closes it again.
    void OnExpanding(TFolderTreeViewRuviz* sender, QTreeWidgetItem* node, bool& allowExpansion);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    class Node;
    class Delegate;
    friend class Node;
    friend class Delegate;

    void itemWasExpanded(QTreeWidgetItem* node);
    // A node for the child relative of a node whose object is parentInfo, not yet attached;
    // null for an object neither in the file system nor above it.
    QTreeWidgetItem* makeChild(TFolderTreeViewRuvizFolderInfo& parentInfo, LPCITEMIDLIST relative);
    struct ChildParts;
    // The node of a child of which the shell's answers were asked already.
    QTreeWidgetItem* makeNode(ChildParts& parts);
    // FindChild, else a node made for the folder name that the listing left out (a hidden
    // folder), put where it sorts among its siblings.
    QTreeWidgetItem* findOrRevealChild(QTreeWidgetItem* node, std::string_view name);
    // The root's child past the computer (the home folder) whose folder holds path, with the
    // number of its path's elements in depth; null when none does.
    QTreeWidgetItem* homeNodeFor(std::string_view path, int& depth);
    // True for the root and the computer, whose children keep the shell's order.
    bool keepsShellOrder(QTreeWidgetItem* parent) const;
    void rebuildKeepingPlace();
    // The node reached from the root through children of exactly these texts (the first is
    // the root's own); with reveal, hidden folders on the way are shown.
    QTreeWidgetItem* nodeAtTexts(const std::vector<std::string>& texts, bool reveal);
    // The file-system path of a node's folder (the desktop folder for the root); empty for none.
    static std::string pathOfNode(QTreeWidgetItem* node);
    void selectNode(QTreeWidgetItem* node);
    void showBesideItsParents(QTreeWidgetItem* node);
    void sortChildren(QTreeWidgetItem* parent, std::vector<QTreeWidgetItem*>& children);

    std::string m_directory;
    bool m_renewOnExpand = false;
    bool m_showHidden = false;
    bool m_built = false;
    bool m_keepChildren = false; // while a walk opens the parents of the node it selects
    bool m_collapsingBack = false;
    bool m_walking = false;
    bool m_selectionMovedInWalk = false;
    const platform::SystemImageList* m_images = nullptr;
    QMetaObject::Connection m_changeConnection;
    QPointer<TFileListViewRuviz> m_fileListView;
};
