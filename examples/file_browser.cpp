// A folder tree beside a file list view that it drives, for a person to try the components.

#include "FileBrowser.h"
#include "app/Application.h"
#include "shell/FolderTreeView.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    SetUpApplication(application);
    FileBrowser window;
    window.show();
    window.tree()->setDirectory(QDir::homePath().toStdString());
    return application.exec();
}
