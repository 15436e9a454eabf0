/*
 * Both lookups end in one pass over the theme's entries: the tokenizer form turns its value into a
 * scope path and hands it to the path form.
 */
#include "theme/ThemeScopes.h"

#include "theme/Theme.h"
#include "document/TokenValue.h"
#include "lang/Lexer.h"

namespace Lang {

const ScopeEntry* bestScopeEntry(const Theme& theme, const QByteArray& scopePath)
{
    const ScopeEntry* best = nullptr;
    // Starting at -1 lets a score of 0 win.
    int32_t bestScore = -1;
    for (const auto& entry : theme.scopes()) {
        const int32_t score = matchScopeSelector(entry->selector.get(), scopePath);
        if (score > bestScore) {
            bestScore = score;
            best = entry.get();
        }
    }
    return best;
}

const ScopeEntry* bestScopeEntry(const Theme& theme, const Lexer* lexer, uint32_t value)
{
    if (!lexer || TokenValue::kind(value) == TokenValue::NoKind)
        return nullptr;
    return bestScopeEntry(theme, lexer->scopePath(value | TokenValue::ValidBit));
}

} // namespace Lang
