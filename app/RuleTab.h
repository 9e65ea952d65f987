#pragma once

// A rename tab of the main window as one unit: its page, its run button, the rule it makes of
// the options its page holds, the counters' start values, the controls the preview follows and
// its keys in the settings file. The window builds its tabs, runs, preview and settings from
// the one list of them here.

#include "core/NameRules.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPushButton;
class QWidget;
class SectionReader;
class SectionWriter;
class TSekvaname;

/// One rename tab. A unit builds its controls on Page() in its constructor and ends with its
/// run button (AddRunButton); the window adds the page to its tabs and runs Rule() when the
/// button is pressed.
class TRuleTab {
public:
    virtual ~TRuleTab();
    TRuleTab(const TRuleTab&) = delete;
    TRuleTab& operator=(const TRuleTab&) = delete;

    /// The page, owned by the window's tabs once added.
    QWidget* Page() const { return m_page; }
    const QString& Caption() const { return m_caption; }
    QPushButton* RunButton() const { return m_runButton; }

    /// The rule of a run with the options as the page holds them now.
    virtual std::unique_ptr<names::NameRule> Rule() const = 0;
    /// The counters' start values: every run and every plan starts from them. None by default.
    virtual names::NameCounters StartCounters() const;
    /// Every control whose change can change a new name (line edits, spin fields, buttons, drop
    /// downs): the preview follows them, and a run commits the spin fields among them first.
    virtual std::vector<QWidget*> Followed() const = 0;
    /// Why the options as the page holds them make no names, one line for the user; empty (the
    /// default) when they make names. A run refuses with it before it asks anything.
    virtual QString Refusal() const;
    /// Reads and writes the tab's options in the rule section; none by default.
    virtual void ReadSettings(const SectionReader& rules);
    virtual void WriteSettings(const SectionWriter& rules) const;

protected:
    /// A page named pageName under the tab caption.
    TRuleTab(const char* pageName, QString caption);
    /// The run button "実行" at the form's place on the page.
    QPushButton* AddRunButton(const char* name);

private:
    QWidget* m_page;
    QString m_caption;
    QPushButton* m_runButton = nullptr;
};

/// Makes a tab's unit for the window being built.
using RuleTabMaker = std::function<std::unique_ptr<TRuleTab>(TSekvaname& window)>;

template <class Tab> std::unique_ptr<TRuleTab> MakeRuleTab(TSekvaname& window)
{
    return std::make_unique<Tab>(window);
}

/// The rename tabs in their order: the program's, then the ones registered now. The settings
/// tab follows them.
std::vector<RuleTabMaker> RuleTabMakers();

/// While it lives, the windows created get one more tab after the program's (a test build's).
class TRuleTabRegistration {
public:
    explicit TRuleTabRegistration(RuleTabMaker maker);
    ~TRuleTabRegistration();
    TRuleTabRegistration(const TRuleTabRegistration&) = delete;
    TRuleTabRegistration& operator=(const TRuleTabRegistration&) = delete;

private:
    std::size_t m_id;
};
