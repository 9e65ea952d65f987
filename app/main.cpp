#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/rendialog.h"
#include "app/renfile.h"

#include <QApplication>

#include <cstdio>

namespace {

std::vector<std::string> argumentsAfterName(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void print(std::FILE* stream, const std::string& text)
{
    std::fputs(text.c_str(), stream);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = argumentsAfterName(argc, argv);
    // The command line is judged before Qt looks for a display, so that help, the version and
    // a refusal answer anywhere, with a display or without.
    const CommandLine line = ReadCommandLine(arguments);
    if (line.action == CommandLine::Action::ShowHelp) {
        print(stdout, HelpText());
        return 0;
    }
    if (line.action == CommandLine::Action::ShowVersion) {
        print(stdout, VersionText());
        return 0;
    }
    if (!line.message.empty())
        print(stderr, line.message + "\n");
    if (line.action == CommandLine::Action::Refuse)
        return 2;

    // Started by the program the user ran, the settings are kept beside that one.
    if (qEnvironmentVariableIsSet("ZEZIZUVOZ_PROGRAM_FOLDER")) {
        TSekvaname::SetSettingsFolders(qgetenv("ZEZIZUVOZ_PROGRAM_FOLDER").toStdString(), {});
        qunsetenv("ZEZIZUVOZ_PROGRAM_FOLDER");
    }
    // QApplication takes its own options out of argv.
    QApplication application(argc, argv);
    SetUpApplication(application);
    // A folder that cannot be opened is said in a box once the window shows.
    TSekvaname::SetStartFolder(line.folderError ? line.given : line.folder, line.folderError);
    // The main window reads its settings and shows itself while it is created.
    TSekvaname mainWindow;
    // Hidden until a rename run has a question.
    Trendiag dialog(&mainWindow);
    return application.exec();
}
