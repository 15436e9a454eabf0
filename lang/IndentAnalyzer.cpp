// The indent analyzer's step behind the tokenizer, the shifts and reopenings that keep its token
// layer in step with the text, the document's requests, and the trigger test.
#include "lang/IndentAnalyzer.h"

#include "document/Document.h"
#include "document/LanguageHostInterface.h"
#include "document/LexerAnalyzerInterface.h"
#include "lang/IndentRules.h"
#include "lang/IncludedDefinitions.h"
#include "lang/Language.h"
#include "lang/RuleRegex.h"
#include "regex/MatchSubject.h"

#include <mutex>

namespace Lang {

namespace {

bool isIndentToken(uint32_t word) { return !IndentWord::isPlain(word); }

} // namespace

// The scheme must have indent rules, as they are dereferenced at once. definitions and ruleLists
// are both indexed by language; a language without a definition keeps an empty list, so
// scansLanguage() is false for it.
IndentAnalyzer::IndentAnalyzer(Document& owner, const Language& scheme)
    : document(owner), definition(*scheme.indentRules()),
      tokens(owner.Length()), scanner(owner, tokens, lock, definition.tokenValues, *this)
{
    tokens.words = &definition.tokenValues;
    definitions = includedDefinitions(scheme, definition, &Language::indentRules);
    ruleLists.resize(definitions.size());
    for (size_t k = 0; k < definitions.size(); ++k) {
        if (!definitions[k])
            continue;
        for (const auto& rule : definitions[k]->rules) {
            // A stream is the text its selector matches: without a tokenizer nothing does.
            if (rule->scopeOnly && !owner.lexer)
                continue;
            ruleLists[k].push_back(rule.get());
        }
    }
    tabSize = int32_t(owner.TabWidth());
    indentSize = int32_t(owner.IndentWidth());
}

IndentAnalyzer::~IndentAnalyzer() = default;

// A negative k becomes a huge size_t and fails the same test as one past the end, giving null.
const std::vector<const TokenRule*>* IndentAnalyzer::rulesOf(int k)
{
    return size_t(k) < ruleLists.size() ? &ruleLists[size_t(k)] : nullptr;
}

bool IndentAnalyzer::scansLanguage(int k) { return size_t(k) < ruleLists.size() && !ruleLists[size_t(k)].empty(); }

uint32_t IndentAnalyzer::tokenWord(const TokenRule& rule, uint8_t patternIndex, int k)
{
    // A stream without pattern stands in its match slot.
    const uint32_t slot = patternIndex == 0 ? 1 : patternIndex;
    // The language takes bits 0 to 4, the rule word's low 23 bits start at 5, and the slot takes
    // 28 to 30: slot 2, rule word 3 and language 1 give 0x20000061. k must stay below 32 or it
    // spills into the rule bits.
    return ((slot & 7) << 23 | (rule.word & 0x7FFFFF)) << 5 | uint32_t(k);
}

uint32_t IndentAnalyzer::plainWord(int k) { return IndentWord::Plain | uint32_t(k); }

bool IndentAnalyzer::keepsApart(const TokenRule& rule) const
{
    // Stream tokens of neighbouring stretches join into one multi-line token.
    return static_cast<const IndentRule&>(rule).kind() != IndentRule::Stream;
}

int64_t IndentAnalyzer::reopen(int64_t start, int64_t end)
{
    // Patterns may look ahead to the line's end and into the next line: the whole logical line
    // and the line before it are scanned again.
    int64_t line = document.LineFromPosition(start);
    while (line > 0 && document.LineEndsWithContinuation(line - 1))
        --line;
    line = std::max<int64_t>(line - 1, 0);
    return TokenScanner::reopen(tokens, lock, std::min(start, document.LineStart(line)), end, isIndentToken);
}

// The computed list goes by line numbers, which an edit can make wrong, so it is dropped rather
// than shifted.
void IndentAnalyzer::shiftResults(int64_t position, int64_t delta)
{
    tokens.shift(position, delta);
    computed.clear();
}

void IndentAnalyzer::run(const std::atomic<uint8_t>& cancel)
{
    scanner.step(resumePosition, cancel);
}

bool IndentAnalyzer::findLinesToChange(int64_t firstLine, int64_t lastLine)
{
    std::lock_guard<SpinLock> guard(lock);
    return computeIndents(firstLine, lastLine);
}

void IndentAnalyzer::reindentLines(int64_t firstLine, int64_t lastLine)
{
    applyIndents(firstLine, lastLine);
}

// Swaps the list out under the lock, then edits the document without holding it; a
// computed.clear() in shiftResults() cannot touch this copy. Entries outside first to last, or
// with a negative indentation, are dropped.
void IndentAnalyzer::applyIndents(int64_t first, int64_t last)
{
    std::vector<std::pair<int64_t, int32_t>> lines;
    {
        std::lock_guard<SpinLock> guard(lock);
        lines.swap(computed);
    }
    for (const auto& [line, indentation] : lines) {
        if (line < first || line > last || indentation < 0)
            continue;
        if (document.GetLineIndentation(int32_t(line)) != indentation)
            document.SetLineIndentation(int32_t(line), indentation);
    }
}

// Both sizes are raised to at least 1 and stay set after the call. Sizes, line state and language
// are put in place before indentOfLine() runs.
int32_t IndentAnalyzer::indentationOf(int64_t line, int32_t tab, int32_t indent, int level)
{
    tabSize = std::max(tab, 1);
    indentSize = std::max(indent, 1);
    resetLineStates(line, line);
    selectLanguage(uint32_t(level));
    return indentOfLine(line);
}

// True when a trigger's match ends exactly at position and starts on the same line. With the line
// at 50 and position 55, starts 54 down to 50 are tried, and from 52 the match must be 3 long.
bool IndentAnalyzer::triggerFiresAt(int64_t position)
{
    if (position <= 0 || position > document.Length())
        return false;
    const int64_t lineStart = document.LineStart(document.LineFromPosition(position));
    if (position == lineStart)
        return false;
    uint32_t k = 0;
    // The language is that of the character before position; without a host it is index 0, the
    // scheme itself.
    if (document.host)
        k = document.host->styleRunAt(position - 1).style & ::LanguageHost::LevelMask;
    const Indent* indent = definitionOf(k);
    if (!indent || indent->triggers.empty())
        return false;
    QByteArray path;
    bool pathRead = false;
    std::unique_ptr<MatchSubject> subject;
    for (const auto& trigger : indent->triggers) {
        // Without a lexer there is no scope path to test, so a trigger with a selector is tried
        // everywhere.
        if (trigger->selector && document.lexer) {
            if (!pathRead) {
                path = document.lexer->scopePathText(document.lexer->valueAt(position - 1));
                pathRead = true;
            }
            if (matchScopeSelector(trigger->selector.get(), path) < 0)
                continue;
        }
        if (!subject) {
            // Comments and strings stay visible: a trigger may be typed in either.
            subject = document.NewMatchSubject(false, false);
            limitRuleMatches(*subject);
        }
        // The pattern can look at text past position, but a match that runs beyond position does
        // not fire.
        const int64_t end = std::min(document.Length(), position + TokenWindow);
        for (int64_t at = position - 1; at >= lineStart; --at) {
            if (DeluxeRegex::matchAt(*subject, trigger->regex, at, at, end) == position - at)
                return true;
        }
    }
    return false;
}

} // namespace Lang
