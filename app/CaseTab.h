#pragma once

// The rename tab "大/小文字変換": the whole name in upper or lower case or in its own, in the
// character forms chosen beside it; the extension panel does not apply.

#include "app/RuleTab.h"

class TCaseTab final : public TRuleTab {
public:
    explicit TCaseTab(TSekvaname& window);
    std::unique_ptr<names::NameRule> Rule() const override;
    std::vector<QWidget*> Followed() const override;
    void ReadSettings(const SectionReader& rules) override;
    void WriteSettings(const SectionWriter& rules) const override;

private:
    TSekvaname& m_window;
};
