#pragma once

// The rename tab "元の名前を使う": a piece of each original name beside a new text, and the
// extension panel's extension.

#include "app/RuleTab.h"

class TKeepPartTab final : public TRuleTab {
public:
    explicit TKeepPartTab(TSekvaname& window);
    std::unique_ptr<names::NameRule> Rule() const override;
    names::NameCounters StartCounters() const override;
    std::vector<QWidget*> Followed() const override;
    void ReadSettings(const SectionReader& rules) override;
    void WriteSettings(const SectionWriter& rules) const override;

private:
    TSekvaname& m_window;
};
