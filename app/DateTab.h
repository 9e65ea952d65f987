#pragma once

// The rename tab "日時": each file's capture time in a format of strftime's fields between a
// text before and after it, a counter for the files of one run that would get one name, and
// the extension panel's extension.

#include "app/RuleTab.h"
#include "core/DateNames.h"

class QLabel;
class QLineEdit;
class TSpinEdit;

class TDateTab final : public TRuleTab {
public:
    explicit TDateTab(TSekvaname& window);
    std::unique_ptr<names::NameRule> Rule() const override;
    names::NameCounters StartCounters() const override;
    std::vector<QWidget*> Followed() const override;
    QString Refusal() const override;
    void ReadSettings(const SectionReader& rules) override;
    void WriteSettings(const SectionWriter& rules) const override;

    QLineEdit* dedit0 = nullptr; ///< the text before the time
    QLineEdit* dedit1 = nullptr; ///< the format
    QLineEdit* dedit2 = nullptr; ///< the text after the time
    TSpinEdit* dcnt1 = nullptr; ///< the tie counter's digits, 0 for none
    QLabel* dnote = nullptr; ///< why the options make no names, while they make none

private:
    names::DateOptions Options() const;
    /// dnote says what is wrong with the options as they are typed.
    void ShowFault() const;

    TSekvaname& m_window;
};
