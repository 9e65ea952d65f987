/*
 * Builds a rule tab with one text field and a run button, and makes from it a rule that puts the
 * text before a name's reversed base. Rule() reads the field at the moment it is called, so a rule
 * already made does not follow later typing.
 */
#include "ReverseTab.h"

#include "app/FormControls.h"
#include "app/SettingsSection.h"
#include "core/Text.h"

#include <QLineEdit>

#include <algorithm>
#include <string>

namespace {

class ReverseRule final : public names::NameRule {
public:
    explicit ReverseRule(std::string text)
        : m_text(std::move(text))
    {
    }
    std::string Name(int, std::string_view name, const names::NameCounters&) const override
    {
        const std::string_view extension = platform::ExtractFileExt(name);
        // The base is what remains once the extension's length is cut from the end: with the text
        // "x", "ab.bmp" splits into "ab" and ".bmp" and gives "xba.bmp".
        std::string base(name.substr(0, name.size() - extension.size()));
        std::reverse(base.begin(), base.end());
        return m_text + base + std::string(extension);
    }

private:
    std::string m_text;
};

} // namespace

TReverseTab::TReverseTab(TSekvaname&)
    : TRuleTab("reverseTab", QStringLiteral("逆さ"))
{
    MakeLabel(Page(), "revlabel", QStringLiteral("前に付ける"), 10, 15);
    text = Place(new QLineEdit(Page()), "revedit", 80, 11, 200, 20);
    AddRunButton("revbtn");
}

std::unique_ptr<names::NameRule> TReverseTab::Rule() const
{
    return std::make_unique<ReverseRule>(platform::NameFromText(text->text()));
}

std::vector<QWidget*> TReverseTab::Followed() const
{
    return { text };
}

void TReverseTab::ReadSettings(const SectionReader& rules)
{
    text->setText(rules.Text("ReverseText"));
}

void TReverseTab::WriteSettings(const SectionWriter& rules) const
{
    rules.Text("ReverseText", text->text());
}
