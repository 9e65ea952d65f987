#include "shell/FolderTreeView.h"

#include "core/Parallel.h"
#include "core/Text.h"
#include "platform/WaitCursor.h"
#include "shell/FileListViewRuviz.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

using namespace platform;

namespace {

constexpr int nodeType = QTreeWidgetItem::UserType + 1;
// What the tree asks of each child.
constexpr std::uint32_t childAttributes
    = SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR | SFGAO_REMOVABLE;

// A stable bottom-up merge sort; true when it moved anything. Written out so that it stays
// in bounds even when a user's comparison is inconsistent.
template <typename Less> bool mergeSort(std::vector<QTreeWidgetItem*>& items, Less less)
{
    std::vector<QTreeWidgetItem*> buffer(items.size());
    bool changed = false;
    for (std::size_t width = 1; width < items.size(); width *= 2) {
        for (std::size_t low = 0; low < items.size(); low += 2 * width) {
            const std::size_t middle = std::min(low + width, items.size());
            const std::size_t high = std::min(low + 2 * width, items.size());
            std::size_t left = low, right = middle, out = low;
            while (left < middle && right < high) {
                if (less(items[right], items[left])) {
                    buffer[out++] = items[right++];
                    changed = true;
                } else {
                    buffer[out++] = items[left++];
                }
            }
            while (left < middle)
                buffer[out++] = items[left++];
            while (right < high)
                buffer[out++] = items[right++];
        }
        items.swap(buffer);
    }
    return changed;
}

// Sorts nodes stably in CompareText order of their texts. CompareText is the byte order of
// the texts with a to z made capitals, so the texts are folded once and compared as bytes,
// side by side with their nodes.
void sortByText(std::vector<QTreeWidgetItem*>& children);

// The number of elements of folder when path is folder or lies inside it, else 0. A spelling
// of folder in other letter case counts where the file system finds the folder by it.
int elementsOfFolderHolding(std::string_view path, const std::string& folder)
{
    const std::size_t n = folder.size();
    if (n == 0 || path.size() < n || CompareText(path.substr(0, n), folder) != 0)
        return 0;
    if (path.size() != n && path[n] != '/')
        return 0;
    if (path.substr(0, n) != folder
        && !FindsFolderAsWritten(std::string(path.substr(0, n)), folder))
        return 0;
    return static_cast<int>(SplitPathElements(folder).size());
}

} // namespace

// A tree node: the shell's bytes of its text, its two icon indexes, and its node object,
// which it owns and hands to TreeDeletion when it is destroyed in any way.
class TFolderTreeViewRuviz::Node : public QTreeWidgetItem {
public:
    Node(TFolderTreeViewRuviz* tree, std::string name, int imageIndex, int selectedIndex)
        : Node(tree, name, platform::DisplayName(name), imageIndex, selectedIndex)
    {
    }
    Node(TFolderTreeViewRuviz* tree, std::string name, const QString& text, int imageIndex,
        int selectedIndex)
        : QTreeWidgetItem(QStringList { text }, nodeType)
        , name(std::move(name))
        , imageIndex(imageIndex)
        , selectedIndex(selectedIndex)
        , tree(tree)
    {
        setFlags(flags() | Qt::ItemIsEditable);
    }
    ~Node() override { tree->TreeDeletion(this); }

    QVariant data(int column, int role) const override
    {
        if (role == Qt::DecorationRole && column == 0 && tree->m_images)
            return tree->m_images->icon(isSelected() ? selectedIndex : imageIndex);
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override
    {
        // A text edited by the user (when OnEditing allowed it) becomes the node's text.
        if (column == 0 && (role == Qt::EditRole || role == Qt::DisplayRole))
            name = platform::NameFromText(value.toString());
        sizeHintLook = -1;
        QTreeWidgetItem::setData(column, role, value);
    }

    std::string name;
    int imageIndex;
    int selectedIndex;
    // The delegate's size of the node, for the look it was measured in.
    QSize sizeHint;
    int sizeHintLook = -1;
    std::unique_ptr<TFolderTreeViewRuvizFolderInfo> info;
    TFolderTreeViewRuviz* tree;
};

// Asks TreeEditing before an editor is made, so that editing is refused unless allowed.
class TFolderTreeViewRuviz::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(TFolderTreeViewRuviz* tree)
        : QStyledItemDelegate(tree)
        , m_tree(tree)
    {
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        bool allowEdit = true;
        m_tree->TreeEditing(m_tree->itemFromIndex(index), allowEdit);
        return allowEdit ? QStyledItemDelegate::createEditor(parent, option, index) : nullptr;
    }

    // The header sizes the column to its contents, asking up to a thousand rows at every
    // layout of a big folder; a node's size changes only with its text or the look.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QTreeWidgetItem* item = m_tree->itemFromIndex(index);
        if (!item || item->type() != nodeType || index.column() != 0)
            return QStyledItemDelegate::sizeHint(option, index);
        if (option.font != m_font || option.decorationSize != m_decorationSize
            || m_tree->style() != m_style) {
            m_font = option.font;
            m_decorationSize = option.decorationSize;
            m_style = m_tree->style();
            ++m_look;
        }
        auto* node = static_cast<Node*>(item);
        if (node->sizeHintLook != m_look) {
            node->sizeHint = QStyledItemDelegate::sizeHint(option, index);
            node->sizeHintLook = m_look;
        }
        return node->sizeHint;
    }

private:
    TFolderTreeViewRuviz* m_tree;
    mutable QFont m_font;
    mutable QSize m_decorationSize;
    mutable const QStyle* m_style = nullptr;
    mutable int m_look = 0;
};

namespace {

void sortByText(std::vector<QTreeWidgetItem*>& children)
{
    std::vector<std::pair<std::string, QTreeWidgetItem*>> keyed;
    keyed.reserve(children.size());
    for (QTreeWidgetItem* child : children) {
        std::string folded = TFolderTreeViewRuviz::NodeText(child);
        for (char& c : folded)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        keyed.emplace_back(std::move(folded), child);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
        [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        children[i] = keyed[i].second;
}

} // namespace

std::vector<std::string> SplitPathElements(std::string_view path)
{
    std::vector<std::string> elements;
    std::string current;
    bool pending = false; // text or a separator seen since the last element was closed
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '/' || c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < path.size() && path[i + 1] == '\n')
                ++i;
            elements.push_back(std::move(current));
            current.clear();
            pending = false;
            continue;
        }
        current += c;
        pending = true;
    }
    if (pending)
        elements.push_back(std::move(current));
    return elements;
}

TFolderTreeViewRuviz::TFolderTreeViewRuviz(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Many siblings lay out in constant time per row only with uniform heights.
    setUniformRowHeights(true);
    setIconSize(QSize(16, 16));
    // Deep and long names scroll sideways rather than being cut short.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setItemDelegate(new Delegate(this));
    connect(this, &QTreeWidget::itemExpanded, this, &TFolderTreeViewRuviz::itemWasExpanded);
    m_changeConnection
        = connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
              if (m_walking) {
                  m_selectionMovedInWalk = true;
                  return;
              }
              TreeChange(current);
          });
}

TFolderTreeViewRuviz::~TFolderTreeViewRuviz()
{
    // The nodes go while the tree is still whole, so that each deletion runs TreeDeletion;
    // a closing tree reports no change of selection.
    disconnect(m_changeConnection);
    clear();
}

TFolderTreeViewRuvizFolderInfo* TFolderTreeViewRuviz::FolderInfo(QTreeWidgetItem* node)
{
    return node && node->type() == nodeType ? static_cast<Node*>(node)->info.get() : nullptr;
}

std::string TFolderTreeViewRuviz::NodeText(QTreeWidgetItem* node)
{
    if (!node)
        return {};
    if (node->type() == nodeType)
        return static_cast<Node*>(node)->name;
    return platform::NameFromText(node->text(0));
}

int TFolderTreeViewRuviz::ImageIndex(QTreeWidgetItem* node)
{
    return node && node->type() == nodeType ? static_cast<Node*>(node)->imageIndex : -1;
}

int TFolderTreeViewRuviz::SelectedIndex(QTreeWidgetItem* node)
{
    return node && node->type() == nodeType ? static_cast<Node*>(node)->selectedIndex : -1;
}

void TFolderTreeViewRuviz::showEvent(QShowEvent* event)
{
    HandleNeeded();
    QTreeWidget::showEvent(event);
    // A folder selected before the tree was shown (the start folder) had no room to scroll in.
    if (QTreeWidgetItem* node = currentItem())
        showBesideItsParents(node);
}

void TFolderTreeViewRuviz::focusInEvent(QFocusEvent* event)
{
    // The item view would make the first node current on gaining the focus, which selects it
    // and reports a change; the tree selects a folder only when asked or clicked.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void TFolderTreeViewRuviz::keyPressEvent(QKeyEvent* event)
{
    // "*" would open every branch below, which here means walking the whole file system.
    if (event->key() == Qt::Key_Asterisk) {
        if (QTreeWidgetItem* node = currentItem())
            node->setExpanded(true);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TFolderTreeViewRuviz::HandleNeeded()
{
    if (m_built)
        return;
    m_built = true;
    SHFILEINFO info;
    m_images = SystemImageListFromHandle(
        SHGetFileInfo(".", 0, info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    BuildRoot();
}

void TFolderTreeViewRuviz::BuildRoot()
{
    m_built = true;
    clear();
    std::shared_ptr<IShellFolder> desktop;
    SHGetDesktopFolder(desktop);
    LPITEMIDLIST desktopList = nullptr;
    SHGetSpecialFolderLocation(CSIDL_DESKTOP, desktopList);
    SHFILEINFO info;
    SHGetFileInfo(desktopList, 0, info, SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX);
    auto* root = new Node(this, info.szDisplayName, info.iIcon, info.iIcon);
    addTopLevelItem(root);
    root->info = std::make_unique<TFolderTreeViewRuvizFolderInfo>(desktop);
    ShellFree(desktopList);

    FillNode(root);
    root->setExpanded(true);
    if (root->childCount() > 0)
        root->child(0)->setExpanded(true);
}

// What the shell tells of a child before its node is made. Asked of the shell alone, so it
// may be asked on any thread.
struct TFolderTreeViewRuviz::ChildParts {
    std::string name;
    QString text;
    int closedIcon = 0;
    int openIcon = 0;
    // The joined list, the node object's own once the node is made.
    LPITEMIDLIST absolute = nullptr;
    std::shared_ptr<IShellFolder> bound;
    std::uint32_t attributes = 0;

    ChildParts() = default;
    ChildParts(const TFolderTreeViewRuvizFolderInfo& parentInfo, LPCITEMIDLIST relative,
        std::uint32_t asked)
        : attributes(asked)
    {
        const IShellFolder& folder = *parentInfo.Folder;
        absolute = ConcatItemIDList(parentInfo.IDList, relative);
        SHFILEINFO closed;
        SHGetFileInfo(absolute, 0, closed, SHGFI_PIDL | SHGFI_DISPLAYNAME | SHGFI_SYSICONINDEX);
        closedIcon = closed.iIcon;
        STRRET displayName;
        name = closed.szDisplayName;
        if (folder.GetDisplayNameOf(relative, SHGDN_NORMAL, displayName) == S_OK)
            name = TakeStrRetText(displayName, closed.szDisplayName);
        text = platform::DisplayName(name);
        SHFILEINFO open;
        SHGetFileInfo(absolute, 0, open, SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_OPENICON);
        openIcon = open.iIcon;
        if (folder.BindToObject(relative, bound) != S_OK)
            bound.reset();
    }
    ~ChildParts() { ShellFree(absolute); }
    ChildParts(const ChildParts&) = delete;
    ChildParts& operator=(const ChildParts&) = delete;
    ChildParts(ChildParts&& other) noexcept { *this = std::move(other); }
    ChildParts& operator=(ChildParts&& other) noexcept
    {
        std::swap(name, other.name);
        std::swap(text, other.text);
        closedIcon = other.closedIcon;
        openIcon = other.openIcon;
        std::swap(absolute, other.absolute);
        std::swap(bound, other.bound);
        attributes = other.attributes;
        return *this;
    }
};

namespace {

// An object that is neither in the file system nor above it gets no node.
bool getsNode(std::uint32_t attributes)
{
    return attributes & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR);
}

} // namespace

void TFolderTreeViewRuviz::FillNode(QTreeWidgetItem* node)
{
    TFolderTreeViewRuvizFolderInfo* parentInfo = FolderInfo(node);
    if (!parentInfo)
        return;
    if (m_renewOnExpand && !m_keepChildren && node->childCount() > 0) {
        const bool hadSelection = currentItem() != nullptr;
        qDeleteAll(node->takeChildren());
        // Qt drops a selected node deeper down without a word; the selection goes to node.
        if (hadSelection && !currentItem())
            setCurrentItem(node);
    }
    if (node->childCount() > 0)
        return;
    std::shared_ptr<IEnumIDList> enumerator;
    const std::uint32_t flags = SHCONTF_FOLDERS | (m_showHidden ? SHCONTF_INCLUDEHIDDEN : 0);
    if (parentInfo->Folder->EnumObjects(flags, enumerator) != S_OK || !enumerator)
        return;

    WaitCursor hourglass;
    std::vector<LPITEMIDLIST> lists;
    LPITEMIDLIST relative = nullptr;
    unsigned fetched = 0;
    // The walk ends at the last child and also at an error of the enumerator.
    while (enumerator->Next(1, &relative, &fetched) == S_OK && fetched == 1)
        lists.push_back(relative);
    // Each child's attributes are asked as it is made; asked for all at once, the disk is
    // looked at on several threads.
    std::vector<std::uint32_t> attributes(lists.size(), childAttributes);
    if (parentInfo->Folder->GetAttributesOfEach(static_cast<unsigned>(lists.size()),
            const_cast<const LPCITEMIDLIST*>(lists.data()), attributes.data())
        != S_OK)
        for (std::size_t i = 0; i < lists.size(); ++i)
            parentInfo->Folder->GetAttributesOf(
                1, const_cast<const LPCITEMIDLIST*>(&lists[i]), attributes[i]);
    // The shell's answers for each child are asked on several threads too; the nodes are made
    // here, in the children's order.
    std::vector<ChildParts> parts(lists.size());
    parallel::ForEachIndex(lists.size(), 512, [&](std::size_t i) {
        if (getsNode(attributes[i]))
            parts[i] = ChildParts(*parentInfo, lists[i], attributes[i]);
    });
    std::vector<QTreeWidgetItem*> children;
    children.reserve(lists.size());
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (getsNode(attributes[i]))
            children.push_back(makeNode(parts[i]));
        ShellFree(lists[i]);
    }
    if (children.empty())
        return;
    sortChildren(node, children);
}

QTreeWidgetItem* TFolderTreeViewRuviz::makeChild(
    TFolderTreeViewRuvizFolderInfo& parentInfo, LPCITEMIDLIST relative)
{
    std::uint32_t attributes = childAttributes;
    parentInfo.Folder->GetAttributesOf(1, &relative, attributes);
    if (!getsNode(attributes))
        return nullptr;
    ChildParts parts(parentInfo, relative, attributes);
    return makeNode(parts);
}

QTreeWidgetItem* TFolderTreeViewRuviz::makeNode(ChildParts& parts)
{
    auto* child
        = new Node(this, std::move(parts.name), parts.text, parts.closedIcon, parts.openIcon);
    if (parts.bound) {
        child->info = std::make_unique<TFolderTreeViewRuvizFolderInfo>(std::move(parts.bound));
        child->info->Attributes = parts.attributes;
        child->info->IDList = parts.absolute;
        parts.absolute = nullptr;
    }
    if (parts.attributes & SFGAO_HASSUBFOLDER)
        child->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    return child;
}

QTreeWidgetItem* TFolderTreeViewRuviz::findOrRevealChild(
    QTreeWidgetItem* node, std::string_view name)
{
    if (QTreeWidgetItem* child = FindChild(node, name))
        return child;
    TFolderTreeViewRuvizFolderInfo* info = FolderInfo(node);
    LPITEMIDLIST relative = nullptr;
    if (!info || info->Folder->ParseDisplayName(name, relative) != S_OK)
        return nullptr;
    QTreeWidgetItem* child = makeChild(*info, relative);
    ShellFree(relative);
    if (!child)
        return nullptr;
    // Attached first, so that a user's comparison sees a whole node.
    node->addChild(child);
    if (keepsShellOrder(node))
        return child;
    for (int i = 0; i + 1 < node->childCount(); ++i) {
        int compare = 0;
        TreeCompare(child, node->child(i), 0, compare);
        if (compare < 0) {
            node->takeChild(node->childCount() - 1);
            node->insertChild(i, child);
            break;
        }
    }
    return child;
}

bool TFolderTreeViewRuviz::keepsShellOrder(QTreeWidgetItem* parent) const
{
    QTreeWidgetItem* root = topLevelItem(0);
    return parent && root
        && (parent == root || (root->childCount() > 0 && parent == root->child(0)));
}

void TFolderTreeViewRuviz::setShowHidden(bool show)
{
    if (m_showHidden == show)
        return;
    m_showHidden = show;
    if (m_built)
        rebuildKeepingPlace();
}

namespace {

std::vector<std::string> textsFromRoot(QTreeWidgetItem* node)
{
    std::vector<std::string> texts;
    for (; node; node = node->parent())
        texts.insert(texts.begin(), TFolderTreeViewRuviz::NodeText(node));
    return texts;
}

} // namespace

// The nodes are made anew for the new listing rule; the user's place is found again by the
// texts of the nodes, which stay the same. The walk fills only what was filled before.
void TFolderTreeViewRuviz::rebuildKeepingPlace()
{
    std::vector<std::vector<std::string>> open;
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if ((*it)->isExpanded())
            open.push_back(textsFromRoot(*it));
    QTreeWidgetItem* selected = currentItem();
    const std::vector<std::string> selectedTexts = textsFromRoot(selected);
    const int scrolled = verticalScrollBar()->value();
    m_walking = true;
    m_keepChildren = true;
    BuildRoot();
    QTreeWidgetItem* again = selected ? nodeAtTexts(selectedTexts, true) : nullptr;
    for (const std::vector<std::string>& texts : open)
        if (QTreeWidgetItem* node = nodeAtTexts(texts, false))
            node->setExpanded(true);
    if (again) {
        for (QTreeWidgetItem* parent = again->parent(); parent; parent = parent->parent())
            parent->setExpanded(true);
        setCurrentItem(again);
    }
    m_keepChildren = false;
    m_walking = false;
    verticalScrollBar()->setValue(scrolled);
    if (selected && !again)
        TreeChange(currentItem());
}

QTreeWidgetItem* TFolderTreeViewRuviz::nodeAtTexts(
    const std::vector<std::string>& texts, bool reveal)
{
    QTreeWidgetItem* node = topLevelItem(0);
    if (!node || texts.empty() || NodeText(node) != texts.front())
        return nullptr;
    for (std::size_t i = 1; node && i < texts.size(); ++i) {
        FillNode(node);
        QTreeWidgetItem* next = nullptr;
        for (int child = 0; child < node->childCount() && !next; ++child)
            if (NodeText(node->child(child)) == texts[i])
                next = node->child(child);
        node = next || !reveal ? next : findOrRevealChild(node, texts[i]);
    }
    return node;
}

// The siblings stand in TreeCompare order. One stable sort after the whole fill gives the
// order that sorting after each attached child would give, at n log n instead of n² log n.
// Without a user's OnCompare, TreeCompare is CompareText of the texts and the children are
// sorted before they are attached; with one, they are attached first so that the handler
// sees whole nodes, and then put in order.
void TFolderTreeViewRuviz::sortChildren(
    QTreeWidgetItem* parent, std::vector<QTreeWidgetItem*>& children)
{
    // The children of the root and of the computer keep the shell's order: their comparison
    // calls every pair "less", which is no order that a sort could follow.
    const bool shellOrder = keepsShellOrder(parent);
    const bool userCompare
        = isSignalConnected(QMetaMethod::fromSignal(&TFolderTreeViewRuviz::OnCompare));
    if (shellOrder || userCompare)
        parent->addChildren(QList<QTreeWidgetItem*>(children.begin(), children.end()));
    if (shellOrder)
        return;
    bool changed = false;
    if (userCompare) {
        changed = mergeSort(children, [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
            int compare = 0;
            TreeCompare(a, b, 0, compare);
            return compare < 0;
        });
    } else {
        sortByText(children);
    }
    if (userCompare && !changed)
        return;
    if (userCompare)
        parent->takeChildren();
    parent->addChildren(QList<QTreeWidgetItem*>(children.begin(), children.end()));
}

void TFolderTreeViewRuviz::TreeCompare(
    QTreeWidgetItem* node1, QTreeWidgetItem* node2, int data, int& compare)
{
    if (keepsShellOrder(node1 ? node1->parent() : nullptr))
        compare = -1;
    else
        compare = CompareText(NodeText(node1), NodeText(node2));
    if (isSignalConnected(QMetaMethod::fromSignal(&TFolderTreeViewRuviz::OnCompare)))
        emit OnCompare(this, node1, node2, data, compare);
}

void TFolderTreeViewRuviz::TreeDeletion(QTreeWidgetItem* node)
{
    if (node && node->type() == nodeType)
        static_cast<Node*>(node)->info.reset();
    emit OnDeletion(this, node);
}

void TFolderTreeViewRuviz::TreeEditing(QTreeWidgetItem* node, bool& allowEdit)
{
    allowEdit = false;
    emit OnEditing(this, node, allowEdit);
}

void TFolderTreeViewRuviz::TreeExpanding(QTreeWidgetItem* node, bool& allowExpansion)
{
    FillNode(node);
    if (TFolderTreeViewRuvizFolderInfo* info = FolderInfo(node);
        info && (info->Attributes & SFGAO_HASSUBFOLDER))
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    emit OnExpanding(this, node, allowExpansion);
}

void TFolderTreeViewRuviz::TreeExpanded(QTreeWidgetItem* node)
{
    emit OnExpanded(this, node);
}

// Qt reports an expansion only once it has happened, so the node is filled then; a node that
// has nothing to show, or whose expansion a handler refused, is closed again.
void TFolderTreeViewRuviz::itemWasExpanded(QTreeWidgetItem* node)
{
    if (m_collapsingBack)
        return;
    bool allowExpansion = true;
    TreeExpanding(node, allowExpansion);
    const bool canOpen
        = node->childCount() > 0 || node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
    if (!allowExpansion || !canOpen) {
        m_collapsingBack = true;
        node->setExpanded(false);
        m_collapsingBack = false;
        return;
    }
    TreeExpanded(node);
}

void TFolderTreeViewRuviz::TreeChange(QTreeWidgetItem* node)
{
    m_directory = pathOfNode(node);
    if (TFolderTreeViewRuvizFolderInfo* info = FolderInfo(node)) {
        // The list stays the node object's; the view neither frees nor keeps it.
        if (m_fileListView)
            m_fileListView->ListItemIDList(info->IDList);
    }
    emit OnChange(this, node);
}

TFileListViewRuviz* TFolderTreeViewRuviz::FileListViewRuviz() const
{
    return m_fileListView;
}

void TFolderTreeViewRuviz::setFileListViewRuviz(TFileListViewRuviz* view)
{
    m_fileListView = view;
    TreeChange(currentItem());
}

int TFolderTreeViewRuviz::DesktopDepth(std::string_view path)
{
    LPITEMIDLIST desktopList = nullptr;
    SHGetSpecialFolderLocation(CSIDL_DESKTOP, desktopList);
    std::string desk;
    SHGetPathFromIDList(desktopList, desk);
    ShellFree(desktopList);
    return elementsOfFolderHolding(path, desk);
}

QTreeWidgetItem* TFolderTreeViewRuviz::homeNodeFor(std::string_view path, int& depth)
{
    QTreeWidgetItem* root = topLevelItem(0);
    for (int i = 1; root && i < root->childCount(); ++i) {
        depth = elementsOfFolderHolding(path, pathOfNode(root->child(i)));
        if (depth > 0)
            return root->child(i);
    }
    depth = 0;
    return nullptr;
}

QTreeWidgetItem* TFolderTreeViewRuviz::FindChild(QTreeWidgetItem* node, std::string_view name)
{
    if (!node)
        return nullptr;
    FillNode(node);
    for (int i = node->childCount() - 1; i >= 0; --i)
        if (NodeText(node->child(i)) == name)
            return node->child(i);
    // Names differ in letter case only: on a case-sensitive file system that is another
    // folder, so the case-free match counts only where the file system finds the name as
    // written and takes it for that very folder (a memory card).
    for (int i = node->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* child = node->child(i);
        if (CompareText(NodeText(child), name) != 0)
            continue;
        const std::string parentPath = pathOfNode(node);
        const std::string childPath = pathOfNode(child);
        if (parentPath.empty() || childPath.empty())
            return nullptr;
        const std::string asWritten = parentPath.back() == '/'
            ? parentPath + std::string(name)
            : parentPath + "/" + std::string(name);
        return FindsFolderAsWritten(asWritten, childPath) ? child : nullptr;
    }
    return nullptr;
}

std::string TFolderTreeViewRuviz::pathOfNode(QTreeWidgetItem* node)
{
    std::string path;
    TFolderTreeViewRuvizFolderInfo* info = FolderInfo(node);
    if (!info)
        return path;
    LPITEMIDLIST desktopList = nullptr;
    LPCITEMIDLIST list = info->IDList;
    if (!list) {
        SHGetSpecialFolderLocation(CSIDL_DESKTOP, desktopList);
        list = desktopList;
    }
    // No length limit: a cut path would name another folder.
    SHGetPathFromIDList(list, path);
    ShellFree(desktopList);
    return path;
}

QTreeWidgetItem* TFolderTreeViewRuviz::FindDriveNode(std::string_view element)
{
    QTreeWidgetItem* root = topLevelItem(0);
    if (!root || root->childCount() == 0 || root->child(0)->childCount() == 0)
        return nullptr;
    // A drive letter as on Windows ("C:" finds "... (C:)"), and the file system root for
    // the empty first element of an absolute path ("(/)").
    std::string key;
    std::size_t tailLength = 4;
    if (element.empty()) {
        key = "(/)";
        tailLength = key.size();
    } else {
        const auto first = static_cast<unsigned char>(element[0]);
        const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
        if (element.size() < 2 || !letter || element[1] != ':')
            return nullptr;
        key = "(" + std::string(element) + ")";
    }
    QTreeWidgetItem* computer = root->child(0);
    for (int i = computer->childCount() - 1; i >= 0; --i) {
        const std::string text = NodeText(computer->child(i));
        const std::string_view tail
            = std::string_view(text).substr(text.size() - std::min(text.size(), tailLength));
        if (CompareText(tail, key) == 0)
            return computer->child(i);
    }
    return nullptr;
}

void TFolderTreeViewRuviz::setDirectory(const std::string& path)
{
    m_directory = path;
    HandleNeeded();
    std::vector<std::string> elements = SplitPathElements(path);
    if (elements.empty()) {
        selectNode(topLevelItem(0));
        return;
    }
    // With RenewOnExpand the walk deletes and remakes the children of every node it passes,
    // which can take the selected node away; that move is reported once, after the walk.
    m_walking = true;
    m_selectionMovedInWalk = false;
    QTreeWidgetItem* node = nullptr;
    if (elements.front() == ".") {
        node = currentItem();
    } else if (const int depth = DesktopDepth(path); depth > 0) {
        elements.erase(elements.begin(), elements.begin() + (depth - 1));
        node = topLevelItem(0);
    } else if (int homeDepth = 0; QTreeWidgetItem* home = homeNodeFor(path, homeDepth)) {
        // Inside the home folder the walk goes through ホーム, where the user finds it again.
        elements.erase(elements.begin(), elements.begin() + (homeDepth - 1));
        node = home;
    } else {
        node = FindDriveNode(elements.front());
        if (!node) {
            node = topLevelItem(0);
            elements.insert(elements.begin(), "DUMMY");
        }
    }
    for (std::size_t i = 1; node && i < elements.size(); ++i)
        node = findOrRevealChild(node, elements[i]);
    m_walking = false;
    if (node && node != currentItem()) {
        selectNode(node);
        return;
    }
    if (node)
        selectNode(node);
    if (m_selectionMovedInWalk)
        TreeChange(currentItem());
}

// Opens the collapsed parents top down and selects node. The walk has just filled every
// parent, so opening them must not make their children anew (with RenewOnExpand it would
// delete node itself).
void TFolderTreeViewRuviz::selectNode(QTreeWidgetItem* node)
{
    if (!node)
        return;
    std::vector<QTreeWidgetItem*> parents;
    for (QTreeWidgetItem* parent = node->parent(); parent; parent = parent->parent())
        parents.push_back(parent);
    m_keepChildren = true;
    for (auto parent = parents.rbegin(); parent != parents.rend(); ++parent)
        if (!(*parent)->isExpanded())
            (*parent)->setExpanded(true);
    m_keepChildren = false;
    setCurrentItem(node);
    scrollToItem(node);
    showBesideItsParents(node);
}

// Scrolls sideways as little as shows a node's expand button, icon and text whole, and never
// past their start, so that the parents' names above it stay in view as far as it leaves room.
void TFolderTreeViewRuviz::showBesideItsParents(QTreeWidgetItem* node)
{
    executeDelayedItemsLayout();
    const QRect rect = visualItemRect(node);
    const int start = rect.left() - indentation() + horizontalScrollBar()->value();
    const int width
        = indentation() + iconSize().width() + fontMetrics().horizontalAdvance(node->text(0)) + 8;
    horizontalScrollBar()->setValue(
        std::clamp(start + width - viewport()->width(), 0, std::max(0, start)));
}
