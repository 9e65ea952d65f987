// The least a Qt Widgets program can be that opens one window and paints it: the program's
// start-up is measured beside it. The window has the main window's first size.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(532, 393);
    window.show();
    return application.exec();
}
