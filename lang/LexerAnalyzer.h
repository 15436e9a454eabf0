#pragma once
// The grammar tokenizer of a document: labels every stretch of the text with the scope stack of
// the grammar rules active there, incrementally. A step restarts at the nearest run that can
// rebuild the rule stack, re-tokenises the changed stretch and stops as soon as its results agree
// with the stored ones again, reporting the ranges whose values changed to the document.

#include "document/LexerAnalyzerInterface.h"
#include "regex/DeluxeRegex.h"

#include <QByteArray>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class Document;
struct MatchSubject;

namespace Lang {

class Language;
class Lexer;
struct Rule;

// One entry of the rule stack.
struct LexerFrame
{
    int32_t stackId = 0;   // id of the stack up to this frame; 0 until computed
    QByteArray stackBytes; // prefix-varint rule indices up to this frame, built on demand
    bool hasBytes = false;
    // Anchor: where the end pattern and, below the root, the children's \G match.
    int64_t position = 0;
    DeluxeRegexHandle endPattern;
    Rule* rule = nullptr;
    // The begin that opened the frame matched empty text.
    bool emptyBegin = false;
    // Ids of this stack extended by a child rule, by rule index.
    std::vector<std::pair<int32_t, int32_t>> childIds;
};

class LexerAnalyzer : public ::LexerAnalyzer
{
public:
    // Capture sub-tokenisation deeper than this stops: a capture's rules may capture again.
    static constexpr int MaxNesting = 64;
    // Unmatched characters gathered before a store, and the size change reports merge up to.
    static constexpr int64_t BatchLimit = 40960;

    LexerAnalyzer(Document& document, const Language& language);
    ~LexerAnalyzer() override;

    // One incremental pass; true when the whole text is tokenised, false when cancelled.
    bool run(const std::atomic<uint8_t>& cancel);
    void Step(const std::atomic<uint8_t>& cancel) override { run(cancel); }
    void Invalidate(int64_t start, int64_t end) override;
    void Shift(int64_t position, int64_t delta) override;
    TokenValue::ScopeClass scopeClass(uint32_t value) const override;
    QByteArray scopePathText(uint32_t value) const override;

    Lexer* grammar() const { return lexer; }
    // Where the last restart of a run began (for diagnostics and tests); -1 before any.
    int64_t lastRestart() const { return restartPosition; }
    // Where tokenising after the last restart stopped: convergence or the end of the text.
    int64_t lastStop() const { return stopPosition; }

private:
    bool tokenizeRange(int baseDepth, int64_t limit, bool captureMode);
    // Styles a begin or end match of rule. inOwnFrame: the innermost frame is the one the begin
    // just opened for this very match; otherwise a frame for the rule is added while styling
    // (single matches, ends, begins without end), even where the enclosing frame holds the
    // same rule, as in a block nested in itself.
    void applyMatch(Rule* rule, int kind, int64_t start, int64_t length, int64_t limit, bool inOwnFrame);
    const std::vector<Rule*>& candidates(uint8_t byte, Rule* rule);
    int32_t stackId();
    int32_t stackIdWith(const QByteArray& extra, int32_t cacheIndex);
    const QByteArray& frameBytes(size_t frame);
    DeluxeRegexHandle endPatternFor(const std::string& endTemplate);
    Rule* substituteNames(Rule* rule);
    void storeRange(int64_t start, int64_t length, uint32_t value);
    // Whether equal values mean equal tokenizer states here, so that results can converge.
    bool valueHoldsState() const;
    void appendContent(int64_t position, int64_t count, uint32_t value);
    void flushContent();
    void addChange(int64_t start, int64_t end);
    void reportPending();
    bool checkCancel();
    void resolve(Rule* rule);
    void pushFrame(LexerFrame frame);
    int64_t lineEndAt(int64_t position);
    QByteArray groupText(int group) const;
    bool isSafeRestart(uint32_t value) const;
    void rebuildFrames(int safeRun, int64_t restart);
    void markRun(int64_t position);

    Document& document;
    Language& language;
    Lexer* lexer;
    Rule* rootRule;

    // State of one run.
    const std::atomic<uint8_t>* cancelFlag = nullptr;
    bool cancelled = false;
    int64_t current = 0;    // the position being tokenised
    int64_t runEnd = 0;     // text length when the run started
    int64_t stretchEnd = 0; // convergence is tested only for stores that end beyond it
    bool active = false;
    int nesting = 0;
    std::vector<LexerFrame> frames; // back = innermost
    std::unique_ptr<MatchSubject> subject;
    std::unordered_map<int64_t, std::vector<Rule*>> candidateCache;
    int64_t lineStart = 0;
    int64_t lineEnd = -1;
    // Pending content.
    uint32_t contentValue = 0;
    int64_t contentStart = 0;
    int64_t contentCount = 0;
    // Pending change range; empty when start == end.
    int64_t changeStart = 0;
    int64_t changeEnd = 0;
    int64_t restartPosition = -1;
    int64_t stopPosition = -1;
    // No run at or after this position needs tokenising; the walk of a run ends there instead of
    // visiting every run of the text. Moved with the text between runs.
    int64_t invalidEnd = INT64_MAX;
};

} // namespace Lang
