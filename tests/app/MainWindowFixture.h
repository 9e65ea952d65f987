#pragma once

#include "app/CheckList.h"
#include "app/PreviewWindow.h"
#include "app/renfile.h"
#include "platform/Shell.h"
#include "shell/FolderTreeView.h"

#include "LocaleGuard.h"
#include "TempFolder.h"
#include "TestShellNamespace.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

/// A main window whose settings file and shell namespace live in fresh temporary folders:
/// program/ holds the settings file, desk/ is the desktop, home/ the home folder.
class MainWindowFixture : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : { "program", "config", "desk", "home" })
            temp.makeFolder(folder);
        shellNamespace.emplace(temp / "desk", temp / "home",
            std::vector<platform::ShellDrive> { { "ファイルシステム (/)", "/", false } });
        TSekvaname::SetSettingsFolders(temp / "program/", temp / "config/");
    }
    void TearDown() override
    {
        window.reset();
        TSekvaname::SetSettingsFolders({}, {});
        shellNamespace.reset();
    }

    TSekvaname* Open()
    {
        window = std::make_unique<TSekvaname>();
        return window.get();
    }
    std::string SettingsFile() const { return temp / "program/Sekvan.INI"; }
    void WriteSettings(const std::string& content) const
    {
        temp.makeFile("program/Sekvan.INI", content);
    }

    /// Lists folder (relative to the temporary folder) the way the tree's report does.
    void ListFolder(const std::string& folder) const
    {
        window->SysTree->setDirectory(temp / folder);
    }

    /// Names in list order.
    std::vector<std::string> Names() const { return window->listview->Items()->Captions(); }
    /// The marked entries' names, in list order.
    std::vector<std::string> MarkedNames() const
    {
        std::vector<std::string> marked;
        for (int row = 0; row < window->listview->Count(); ++row)
            if (window->listview->Checked(row))
                marked.push_back(window->listview->Caption(row));
        return marked;
    }
    std::vector<bool> Marks() const
    {
        std::vector<bool> marks;
        for (int i = 0; i < window->listview->Count(); ++i)
            marks.push_back(window->listview->Checked(i));
        return marks;
    }

    const LocaleGuard japanese { QLocale::Japanese, QLocale::Japan };
    TempFolder temp;
    std::optional<TestShellNamespace> shellNamespace;
    std::unique_ptr<TSekvaname> window;
};

/// Answers the next modal box with answer, polling until it opens (for at most five seconds).
inline void AnswerNextModal(const std::function<void(QWidget*)>& answer)
{
    auto* timer = new QTimer;
    auto* waited = new int(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && ++*waited < 500)
            return;
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (modal)
            answer(modal);
    });
    timer->start(10);
}

/// The preview's rows as "old -> new : state", once it has painted its newest plan.
inline QStringList PreviewRows(TPreview* preview)
{
    QApplication::processEvents();
    preview->Recompute();
    QStringList rows;
    const QAbstractItemModel* model = preview->list->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString() + " -> "
                + model->index(row, 1).data().toString() + " : "
                + model->index(row, 2).data().toString();
    return rows;
}

/// The title and text of a message box that a test saw.
struct SeenBox {
    QString title;
    QString text;
};

/// Accepts the next modal box, which must be a message box, and tells its title and text.
inline void AcceptNextBox(SeenBox& seen)
{
    AnswerNextModal([&seen](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        seen = { box->windowTitle(), box->text() };
        box->accept();
    });
}
