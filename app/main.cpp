#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/rendialog.h"
#include "app/renfile.h"

#include <QApplication>

#include <cstdio>

namespace {

std::vector<std::string> ArgumentsAfterName(int argc, char** argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void Print(std::FILE* stream, const std::string& text)
{
    std::fputs(text.c_str(), stream);
}

} // namespace

int main(int argc, char** argv)
{
    // --help and --version answer before Qt looks for a display, so they work anywhere. Qt's
    // own options (-platform, -style, ...) are still in the arguments here, so nothing else is
    // judged yet.
    const CommandLine early = ReadCommandLine(ArgumentsAfterName(argc, argv));
    if (early.action == CommandLine::Action::ShowHelp) {
        Print(stdout, HelpText());
        return 0;
    }
    if (early.action == CommandLine::Action::ShowVersion) {
        Print(stdout, VersionText());
        return 0;
    }

    // QApplication takes its own options out of argv.
    QApplication application(argc, argv);
    const CommandLine line = ReadCommandLine(ArgumentsAfterName(argc, argv));
    if (!line.message.empty())
        Print(stderr, line.message + "\n");
    if (line.action == CommandLine::Action::Refuse)
        return 2;
    SetUpApplication(application);
    TSekvaname::SetStartFolder(line.folder);
    // The main window reads its settings and shows itself while it is created.
    TSekvaname mainWindow;
    // The tree leaves hidden folders out, so a folder that exists may still not be listed. On
    // a case-free volume it may be selected under its own spelling: only nothing selected
    // means it was not found.
    if (!line.folder.empty() && CurDir.empty())
        Print(stderr,
            "zezizuvoz: " + line.folder
                + ": not in the folder tree (hidden folders are left out); starting without it\n");
    // Hidden until a rename run has a question.
    Trendiag dialog(&mainWindow);
    return application.exec();
}
