#pragma once
// User parameters of map items as the generators read them: names and values without their
// surrounding white space, names compared without regard to case.

#include "kestrum/platform/memory.h"
#include "kestrum/records/legendrule.h"

#include <string>

namespace kestrum::postscript {

inline std::string trimmed(const char *text) {
    std::string s = text ? text : "";
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The rule's parameter of that name, or null.
inline const UserParameter *find_param(const LegendRule *rule, const char *name) {
    for (int i = 0; i < rule->nr_params; ++i)
        if (KSS_strcasecmp(trimmed(rule->params[i].Name).c_str(), name) == 0)
            return &rule->params[i];
    return nullptr;
}

} // namespace kestrum::postscript
