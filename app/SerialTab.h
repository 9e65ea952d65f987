#pragma once

// The rename tab "新規に変更": a new text with a running number, and the extension panel's
// extension.

#include "app/RuleTab.h"

class TSerialTab final : public TRuleTab {
public:
    explicit TSerialTab(TSekvaname& window);
    std::unique_ptr<names::NameRule> Rule() const override;
    names::NameCounters StartCounters() const override;
    std::vector<QWidget*> Followed() const override;
    void ReadSettings(const SectionReader& rules) override;
    void WriteSettings(const SectionWriter& rules) const override;

private:
    /// The group of the number's options is enabled exactly while a number is attached.
    void FollowNumberChoice() const;

    TSekvaname& m_window;
};
