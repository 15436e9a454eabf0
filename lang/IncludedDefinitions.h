#pragma once
// The per-language tables an analyzer keeps: for each language of a scheme (the scheme itself
// at index 0, then the languages it includes), that language's definition of one kind.

#include "lang/Language.h"

#include <algorithm>
#include <vector>

namespace Lang {

// main at index 0, then each included language's definition (null when the language has none
// or is not one of ours); at least one entry.
template <class Definition>
std::vector<const Definition*> includedDefinitions(const Language& scheme, const Definition& main,
                                                   const Definition* (Language::*definitionOf)() const)
{
    const auto& included = scheme.includedLanguages;
    std::vector<const Definition*> definitions(std::max<size_t>(included.size(), 1), nullptr);
    definitions[0] = &main;
    for (size_t k = 1; k < definitions.size(); ++k)
        if (const auto* embedded = dynamic_cast<const Language*>(included[k]))
            definitions[k] = (embedded->*definitionOf)();
    return definitions;
}

} // namespace Lang
