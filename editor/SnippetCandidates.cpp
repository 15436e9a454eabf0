/*
 * Builds a completion list from the snippets of the language in force at a position. The word
 * before the position becomes the prefix, and the scope at that word's start decides which
 * snippets may be offered. Cheap tests come first, so the fuzzy matcher is built only when there
 * is a word and some snippet could apply. The list is created at the first hit, which is why no
 * match gives null.
 */
#include "editor/SnippetCandidates.h"

#include "document/CompletionList.h"
#include "document/Document.h"
#include "document/LanguageInterface.h"
#include "document/LexerAnalyzerInterface.h"
#include "lang/ScopeSelector.h"
#include "regex/FuzzyMatcher.h"

#include <algorithm>

namespace {

// How long the styling may be waited for before the language at a position is read.
constexpr int32_t StylingWait = 100;
// A trigger counts as a candidate from this match value on (the completion mode's threshold).
constexpr int AcceptedMatch = 2;

// A negative or out-of-range index, or an empty selector slot, means the snippet is unrestricted.
// Otherwise a score of 0 already counts as a match and only a negative one rejects.
bool selectorMatches(const SnippetList& list, int32_t index, const QByteArray& scope)
{
    if (index < 0 || size_t(index) >= list.selectors.size() || !list.selectors[size_t(index)])
        return true;
    return matchScopeSelector(list.selectors[size_t(index)].get(), scope) >= 0;
}

// Whether any snippet of the list could be offered at the scope.
bool listMatches(const SnippetList& list, const QByteArray& scope)
{
    return std::any_of(list.snippets.begin(), list.snippets.end(),
                       [&](const LanguageSnippet& snippet) { return snippet.selector < 0; })
        || std::any_of(list.selectors.begin(), list.selectors.end(), [&](const auto& selector) {
               return !selector || matchScopeSelector(selector.get(), scope) >= 0;
           });
}

} // namespace

std::shared_ptr<CompletionList> CollectSnippetCandidates(Document& document, bool exact, int64_t position)
{
    position = std::clamp<int64_t>(position, 0, document.Length());
    const Language* main = document.language;
    if (!main)
        return nullptr;
    const int32_t index = document.LanguageIndexAt(position, StylingWait);
    const Language* language = main;
    // Index 0, an index out of range and an empty slot all keep the document's main language.
    if (index > 0 && size_t(index) < main->includedLanguages.size() && main->includedLanguages[size_t(index)])
        language = main->includedLanguages[size_t(index)];

    const int64_t wordStart = document.ExtendToWordBoundary(position, -1, true);
    // With no word directly before the position there is nothing to match.
    if (wordStart >= position || language->snippets.snippets.empty())
        return nullptr;
    const QByteArray prefix = document.TextToUtf8(document.TextBytes(wordStart, position - wordStart));

    // Without a lexer the scope is empty, and the selectors are matched against that.
    const QByteArray scope = document.lexer ? document.lexer->scopePathText(document.StyleAt(wordStart)) : QByteArray();
    const SnippetList& list = language->snippets;
    if (!listMatches(list, scope))
        return nullptr;

    FuzzyMatcher matcher(prefix.toStdString(), FuzzyMatcher::Completion);
    std::shared_ptr<CompletionList> result;
    for (const LanguageSnippet& snippet : list.snippets) {
        if (!selectorMatches(list, snippet.selector, scope))
            continue;
        const int value = matcher.match(snippet.trigger.toStdString());
        // exact narrows the fuzzy result: the trigger must pass the threshold and also equal the
        // prefix.
        if (value < AcceptedMatch || (exact && snippet.trigger != prefix))
            continue;
        if (!result) {
            result = std::make_shared<CompletionList>();
            result->position = position;
            // Counted in document positions; the UTF-8 prefix can differ in size when the document
            // uses another encoding.
            result->prefixLength = int32_t(position - wordStart);
            result->prefix = prefix;
        }
        CompletionItem item(QString::fromUtf8(snippet.trigger), snippet.snippetTemplate, uint32_t(index), 2,
                            uint32_t(value));
        item.detail = snippet.name;
        item.flags |= CompletionItem::SnippetFlag;
        result->items.push_back(std::move(item));
    }
    return result;
}
