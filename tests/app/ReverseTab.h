#pragma once

// A rename tab made only for tests, as a new rule is added: each name's base spelt backwards
// behind a text, its extension kept. One unit and one registration show that the list of rule
// tabs drives the tabs, the run, the preview and the settings.

#include "app/RuleTab.h"

class QLineEdit;

class TReverseTab final : public TRuleTab {
public:
    explicit TReverseTab(TSekvaname& window);
    std::unique_ptr<names::NameRule> Rule() const override;
    std::vector<QWidget*> Followed() const override;
    void ReadSettings(const SectionReader& rules) override;
    void WriteSettings(const SectionWriter& rules) const override;

    QLineEdit* text = nullptr;
};
