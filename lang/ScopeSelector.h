#pragma once
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <vector>

struct pcre2_real_code_8;

namespace Lang {

// One scope selector ("source.c string, comment - comment.doc", or a regular expression
// between slashes) as its owner created it. The selector is compiled lazily, on the first
// match, under the language engine's process-wide selector lock; until then it is only text.
struct ScopeSelector
{
    enum Kind : uint8_t {
        NotCompiled = 0,
        NeverMatches = 1,
        Fallback = 2,     // matched by walking the text, no pattern could be built
        Translated = 3,   // selector syntax translated into a pattern
        RegularExpression = 4,
    };

    explicit ScopeSelector(QByteArray selectorText) : text(std::move(selectorText)) {}

    // The kind, compiling the selector on the first call (under the process-wide selector
    // lock, so any thread may call it).
    uint8_t compiledKind();

    uint8_t kind = NotCompiled;
    // Compiled code, shared by every thread that matches; null until compiled or when
    // compiling failed.
    std::shared_ptr<pcre2_real_code_8> pattern;
    // The selector text; emptied once a pattern has been compiled from it.
    QByteArray text;
    // Set with a translated pattern: per alternative, the scope tokens a path must contain for
    // the pattern to match it, so that most paths are turned away without running it. Empty
    // when some alternative requires nothing.
    std::vector<std::vector<QByteArray>> requiredTokens;
};

// The pattern text a selector translates to: every scope token becomes a search for a scope
// name that equals it or begins with it and a dot, tokens in sequence must appear in that
// order, "-" excludes, "," and "|" separate alternatives, parentheses group.
QByteArray compileScopeSelector(const QByteArray& selectorText);

} // namespace Lang

// How well a selector matches a space-separated scope path: -1 when it does not, else a
// non-negative score, larger for a match that reaches further into the path. A null selector
// scores 0. Matches are bounded: a selector that would backtrack without end scores -1.
int32_t matchScopeSelector(Lang::ScopeSelector* selector, const QByteArray& scopePath);
