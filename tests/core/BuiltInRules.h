#pragma once

// The three rules of the rename tabs picked by a table's column, each made with its options.

#include "core/NameRules.h"

#include <memory>

enum class Rule { KeepPart, Serial, Case };

inline std::unique_ptr<names::NameRule> RuleOf(Rule rule, const names::NameOptions& options)
{
    switch (rule) {
    case Rule::KeepPart:
        return std::make_unique<names::KeepPartRule>(options);
    case Rule::Serial:
        return std::make_unique<names::SerialRule>(options);
    case Rule::Case:
        break;
    }
    return std::make_unique<names::CaseRule>(options);
}
