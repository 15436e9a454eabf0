#pragma once
// The indent analyzer of a document: indentation tokens scanned behind the tokenizer into the
// token layer, and, on request, the indentation lines should have, worked out from the tokens
// that end the lines before them (anchors) and the specs of the language's indentation rules.
// Nothing is built ahead: a request classifies only the lines it walks back over, and keeps
// per-line results until the next request.

#include "document/IndentAnalyzerInterface.h"
#include "lang/ResumableAnalyzer.h"
#include "lang/TokenScanner.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

class Document;

namespace Lang {

class Indent;
class Language;
struct IndentRule;
struct IndentSlot;

class IndentAnalyzer : public ResumableAnalyzer<::IndentAnalyzer>, private TokenScanner::Policy
{
public:
    // A token may read this far past its start; a longer one is not recognised.
    static constexpr int64_t TokenWindow = 64 * 1024;

    // Line classes.
    enum Class : uint8_t { Unknown = 0, Blank = 1, CommentOnly = 2, Open = 3, Inside = 4, Ended = 5, Anchored = 6 };

    IndentAnalyzer(Document& document, const Language& language);
    ~IndentAnalyzer() override;

    // The document's operations; each takes the lock except indentationOf.
    bool wantsAutoIndent(int64_t position) override { return triggerFiresAt(position); }
    bool findLinesToChange(int64_t firstLine, int64_t lastLine) override;
    void reindentLines(int64_t firstLine, int64_t lastLine) override;
    int32_t indentationOf(int64_t line, int32_t tabSize, int32_t indentSize, int level) override;

    // One step of the language job: scan tokens up to the tokenizer's progress.
    void run(const std::atomic<uint8_t>& cancel) override;

    // Under the lock. Computes the new indentation of lines first..last; false, computing
    // nothing, while the tokens do not reach the start of line last + 1.
    bool computeIndents(int64_t first, int64_t last);
    // The computed indentation of a line of the last computation; -1 when none.
    int32_t computedIndentOf(int64_t line) const;
    // Sets the computed indentations of lines first..last (without the lock: edits shift it).
    void applyIndents(int64_t first, int64_t last);
    // The default indentation of a line from the lines before it; -1 when nothing decides.
    int32_t indentOfLine(int64_t line);
    // Whether a trigger's match ends exactly at position. Reads without the lock.
    bool triggerFiresAt(int64_t position);
    void resetLineStates(int64_t first, int64_t last);

private:
    friend class IndentTagReader;

    // Reopens the tokens of the logical lines a restyled range touches.
    int64_t reopen(int64_t start, int64_t end) override;
    void shiftResults(int64_t position, int64_t delta) override;

    struct LineState
    {
        bool set = false;
        int32_t indentation = -1; // new indentation, -1 not computed
        int32_t current = -1;     // the document's, once read
        uint8_t continuation = 0;
        uint8_t lineClass = Unknown;
        int32_t anchorRun = -1;
        uint32_t anchorWord = 0;
    };

    // Scanner policy.
    const std::vector<const TokenRule*>* rulesOf(int k) override;
    bool scansLanguage(int k) override;
    uint32_t tokenWord(const TokenRule& rule, uint8_t patternIndex, int k) override;
    uint32_t plainWord(int k) override;
    int64_t matchWindow() const override { return TokenWindow; }
    bool keepsApart(const TokenRule& rule) const override;

    // Token layer reads (under the lock).
    int runCount() const;
    int runAt(int64_t position) const;
    int64_t runStart(int run) const;
    int64_t runEnd(int run) const;
    uint32_t wordOf(int run) const;
    const Indent* definitionOf(uint32_t k) const;
    const IndentRule* ruleOf(uint32_t word) const;
    const IndentSlot* slotOf(uint32_t word) const;
    void selectLanguage(uint32_t k);

    LineState& stateOf(int64_t line);
    int64_t lineCount() const;
    int64_t lineOf(int64_t position) const;
    bool isBlankLine(int64_t line) const;
    bool isBlankText(int64_t start, int64_t end) const;
    uint8_t classifyLine(int64_t line);
    uint8_t continuationOf(int64_t line);
    bool hasRole(uint32_t word) const;
    int64_t findAnchorLine(int64_t line, uint8_t& classOut);
    int64_t previousCodeLine(int64_t line);
    int32_t indentFromSpec(int64_t line, int run, uint32_t word, uint32_t spec);
    int32_t blockBase(int run, uint32_t word, uint32_t spec);
    int32_t beginBase(int run, uint32_t word, uint32_t spec);
    int32_t tagBeginBase(int run, uint32_t word, uint32_t spec);
    void applyOffset(int32_t& value, uint32_t spec) const;
    int32_t indentOf(int64_t line);
    int32_t columnOf(int64_t position);
    int32_t decideLine(int64_t line);

    Document& document;
    const Indent& definition;
    // The token layer, guarded by lock.
    TokenLayer tokens;
    TokenScanner scanner;
    std::vector<std::vector<const TokenRule*>> ruleLists; // per language index
    std::vector<const Indent*> definitions;               // per language index; null: none

    // One request's state (under the lock).
    std::deque<LineState> lineStates;
    int64_t firstLine = 0;
    int32_t tabSize = 4;
    int32_t indentSize = 4;
    int32_t currentLanguage = -1;
    const Indent* currentDefinition = nullptr;
    // The lines computeIndents worked out, as (line, indentation), for applyIndents.
    std::vector<std::pair<int64_t, int32_t>> computed;
};

} // namespace Lang
