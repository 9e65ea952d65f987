// A folder tree beside a file list view that it drives: every folder selected in the tree is
// listed in the view, a click on a column header sorts by it (again: the other way round), a
// double click on a folder row opens that folder, and the view follows changes on disk.

#include "app/Application.h"
#include "shell/FileListView.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QSplitter>
#include <QTreeView>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    SetUpApplication(application);

    QSplitter window;
    window.setObjectName("FileBrowser");
    window.setWindowTitle(QStringLiteral("ファイル一覧"));
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    window.setFont(font);

    auto* tree = new TFolderTreeViewRuviz(&window);
    tree->setObjectName("SysTree");
    auto* list = new TFileListViewRuviz(&window);
    list->setObjectName("FileListViewRuviz");
    list->setViewStyle(vsReport);
    list->setSortType(stFileName);
    window.setStretchFactor(1, 1);
    window.resize(900, 600);
    window.setSizes({ 240, 660 });

    QObject::connect(
        list->ReportView(), &QTreeView::doubleClicked, list, [=](const QModelIndex& index) {
            const auto* record
                = dynamic_cast<const TFileListViewRuvizFileData*>(list->Item(index.row())->Data());
            if (record && (record->Attr & 0x10) && !list->Directory().empty())
                tree->setDirectory(list->Directory() + "/" + record->Name);
        });

    tree->setFileListViewRuviz(list);
    window.show();
    tree->setDirectory(QDir::homePath().toStdString());
    const int result = application.exec();
    // The tree keeps only a reference; unlink before the view goes.
    tree->setFileListViewRuviz(nullptr);
    return result;
}
