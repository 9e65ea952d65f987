#include "app/Application.h"
#include "app/rendialog.h"
#include "app/renfile.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    SetUpApplication(application);
    // The main window reads its settings and shows itself while it is created.
    TSekvaname mainWindow;
    // Hidden until a rename run has a question.
    Trendiag dialog(&mainWindow);
    return application.exec();
}
