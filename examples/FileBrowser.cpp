/*
 * Lays a folder tree beside a file list and links the two, so that a folder chosen in the tree
 * fills the list. Opening a row goes the other way: a double click or Enter reaches openRow, which
 * moves the tree, and the list follows through that link.
 */
#include "FileBrowser.h"

#include "core/FileSearch.h"
#include "shell/FileListView.h"

#include <QFont>
#include <QKeyEvent>
#include <QTreeView>

FileBrowser::FileBrowser(QWidget* parent)
    : QSplitter(parent)
    , m_tree(new TFolderTreeViewRuviz(this))
    , m_list(new TFileListViewRuviz(this))
{
    setObjectName("FileBrowser");
    setWindowTitle(QStringLiteral("ファイル一覧"));
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);

    m_tree->setObjectName("SysTree");
    m_tree->setRenewOnExpand(true);
    m_list->setObjectName("FileListViewRuviz");
    m_list->setViewStyle(vsReport);
    m_list->setSortType(stFileName);
    setStretchFactor(1, 1);
    resize(900, 600);
    setSizes({ 240, 660 });

    connect(m_list->ReportView(), &QTreeView::doubleClicked, this,
        [this](const QModelIndex& index) { openRow(index.row()); });
    m_list->ReportView()->installEventFilter(this);
    m_tree->setFileListViewRuviz(m_list);
}

FileBrowser::~FileBrowser()
{
    // The children are deleted later, by the base class, so both still exist here.
    m_tree->setFileListViewRuviz(nullptr);
}

void FileBrowser::openRow(int row)
{
    if (row < 0 || row >= m_list->ItemCount())
        return;
    // Gives null for a row whose data is of another type, which then opens nothing.
    const auto* record = dynamic_cast<const TFileListViewRuvizFileData*>(m_list->Item(row)->Data());
    const std::string& folder = m_list->Directory();
    if (!record || !(record->Attr & platform::faDirectory) || folder.empty())
        return;
    // The root already ends in "/": "/" and "usr" give "/usr", not "//usr".
    m_tree->setDirectory((folder.back() == '/' ? folder : folder + "/") + record->Name.str());
}

bool FileBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->ReportView() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = m_list->ReportView()->currentIndex();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid()) {
            openRow(current.row());
            // The key ends here and does not reach the view.
            return true;
        }
    }
    return QSplitter::eventFilter(watched, event);
}
