#pragma once
// The names of a grammar rule's children, in order.

#include "lang/Rule.h"

#include <string>
#include <vector>

inline std::vector<std::string> childNamesOf(const Lang::Rule* rule)
{
    std::vector<std::string> names;
    if (rule && rule->body)
        for (const Lang::Rule* child : rule->body->children)
            names.push_back(child->name);
    return names;
}
