#pragma once
// Choosing the theme's style for grammar scopes: every scope entry of the theme scores the
// scope path, the highest score wins, an earlier entry wins a tie.

#include <QByteArray>

#include <cstdint>

class Theme;
struct ScopeEntry;

namespace Lang {

class Lexer;

// The best entry for a scope path; null when no entry scores 0 or more (the text then takes
// the theme's default style).
const ScopeEntry* bestScopeEntry(const Theme& theme, const QByteArray& scopePath);
// The best entry for a tokenizer value of lexer: the path of the value marked valid; null for
// a value of kind 0 or without a grammar.
const ScopeEntry* bestScopeEntry(const Theme& theme, const Lexer* lexer, uint32_t value);

} // namespace Lang
