/*
 * Supplies the makers from which the window creates its rename tabs, and the parts the tabs have
 * in common. RuleTabMakers copies a fixed table and then the makers whose registration object is
 * alive at that moment, so a registration counts only when it exists before the list is asked for.
 */
#include "app/RuleTab.h"

#include "app/CaseTab.h"
#include "app/DateTab.h"
#include "app/FormControls.h"
#include "app/KeepPartTab.h"
#include "app/SerialTab.h"

#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// The program's rename tabs, in their order.
const RuleTabMaker kProgramTabs[] = {
    MakeRuleTab<TKeepPartTab>,
    MakeRuleTab<TSerialTab>,
    MakeRuleTab<TCaseTab>,
    MakeRuleTab<TDateTab>,
};

struct Registered {
    std::size_t id;
    RuleTabMaker maker;
};

std::vector<Registered>& registered()
{
    // Built on first use, so a registration made during static initialization finds it ready;
    // being complete before that registration is, it also outlives it.
    static std::vector<Registered> tabs;
    return tabs;
}

} // namespace

TRuleTab::TRuleTab(const char* pageName, QString caption)
    : m_page(new QWidget)
    , m_caption(std::move(caption))
{
    m_page->setObjectName(QLatin1String(pageName));
}

TRuleTab::~TRuleTab() = default;

QPushButton* TRuleTab::AddRunButton(const char* name)
{
    m_runButton = MakePageButton(m_page, name, QStringLiteral("実行"));
    return m_runButton;
}

names::NameCounters TRuleTab::StartCounters() const
{
    return {};
}

QString TRuleTab::Refusal() const
{
    return {};
}

void TRuleTab::ReadSettings(const SectionReader&) { }

void TRuleTab::WriteSettings(const SectionWriter&) const { }

std::vector<RuleTabMaker> RuleTabMakers()
{
    std::vector<RuleTabMaker> makers(std::begin(kProgramTabs), std::end(kProgramTabs));
    for (const Registered& tab : registered())
        makers.push_back(tab.maker);
    return makers;
}

TRuleTabRegistration::TRuleTabRegistration(RuleTabMaker maker)
{
    // Ids only count up, so registrations may end in any order and each finds its own entry; the
    // makers themselves cannot be compared.
    static std::size_t next = 0;
    m_id = next++;
    registered().push_back({ m_id, std::move(maker) });
}

TRuleTabRegistration::~TRuleTabRegistration()
{
    std::erase_if(registered(), [this](const Registered& tab) { return tab.id == m_id; });
}
