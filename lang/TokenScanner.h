#pragma once
// The token scan shared by the analyzers that keep a token layer (fold, indent, outline, pair):
// it walks the unscanned runs of the layer behind the tokenizer, tries the rules that apply at
// each position's scope value, and writes tokens and plain text into the layer. What a rule is,
// which rules a language has and which words the layer stores are the analyzer's policy.
//
// Thread: one pool thread per step; the layer is written under the owner's lock, one fill at a
// time, so the GUI thread can read it between fills.

#include "lang/TokenRules.h"

#include <QHash>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class Document;
class LexerAnalyzer;
class SpinLock;
class TokenLayer;
class Uint32Bimap;
struct MatchSubject;

namespace Lang {

struct LanguageRunInfo
{
    int64_t start = 0;
    int64_t end = 0;
    uint8_t index = 0;
};

class TokenScanner
{
public:
    // Plain text is committed in pieces of this size, so that a cancelled step loses little.
    static constexpr int64_t CommitInterval = 40960;
    // No token is longer than this, unless the policy says otherwise.
    static constexpr int64_t MatchWindow = 400;

    // What the scanner needs to know of an analyzer.
    class Policy
    {
    public:
        virtual ~Policy() = default;
        // The rules of language index k, in rule order; null or empty when it has none.
        virtual const std::vector<const TokenRule*>* rulesOf(int k) = 0;
        // Whether text of language k is scanned for tokens at all (else it is all plain).
        virtual bool scansLanguage(int k) = 0;
        // The word stored for a match of one of rule's patterns in language k.
        virtual uint32_t tokenWord(const TokenRule& rule, uint8_t patternIndex, int k) = 0;
        // The word of scanned text without a token in language k.
        virtual uint32_t plainWord(int k) = 0;
        // How many bytes past its start a match may read.
        virtual int64_t matchWindow() const { return MatchWindow; }
        // Whether a rule's tokens keep apart from equal neighbours by a serial.
        virtual bool keepsApart(const TokenRule& rule) const { return !rule.scopeOnly; }
        // Whether some rule turns matched groups into tokens of their own (the matcher then
        // records groups).
        virtual bool capturesGroups() { return false; }
        // The groups of a rule whose matched, non-empty ranges become tokens of their own, and
        // the word such a token stores; null or empty for none.
        virtual const std::vector<int>* captureGroupsOf(const TokenRule& /*rule*/) { return nullptr; }
        virtual uint32_t captureWord(uint32_t tokenWord, int /*group*/) { return tokenWord; }
    };

    // The layer's run values are word ids of words, shifted left by 2, with a rotating serial in
    // the low two bits; guarded by lock.
    TokenScanner(Document& document, TokenLayer& layer, SpinLock& lock, Uint32Bimap& words,
                 Policy& policy);
    ~TokenScanner();
    TokenScanner(const TokenScanner&) = delete;
    TokenScanner& operator=(const TokenScanner&) = delete;

    // The language runs of the document's current host (one run of the main language without
    // one); read afresh each time, since the document owns and may replace its host.
    static std::vector<LanguageRunInfo> languageRunsOf(Document& document);

    // How far the tokenizer has labelled the text (the length without one): nothing is scanned
    // beyond it.
    int64_t scanLimit() const;
    // Scans the unscanned runs of every language run from resume up to limit, moving resume;
    // false when cancel was set (everything before resume is then final).
    bool scan(int64_t& resume, int64_t limit, const std::atomic<uint8_t>& cancel);
    // Drops the matcher at the end of a step.
    void endStep();
    // One step of an analyzer whose scanned text ends at resumePosition: scans from there up to
    // the tokenizer's progress, publishes the new end and ends the step. Idle when there was
    // nothing to scan.
    enum StepResult { Idle, Done, Cancelled };
    StepResult step(std::atomic<int64_t>& resumePosition, const std::atomic<uint8_t>& cancel);

    // Reopens a restyled range: start moves back over plain and unscanned runs to the end of the
    // token before it, end forward over the tokens directly after it; the range becomes
    // unscanned. isToken tells a stored word from plain text. Returns the new start.
    static int64_t reopen(TokenLayer& layer, SpinLock& lock, int64_t start, int64_t end, bool (*isToken)(uint32_t word));
    // The range reopen() empties, as [first, second); the caller holds the lock.
    static std::pair<int64_t, int64_t> reopenedRange(const TokenLayer& layer, int64_t start, int64_t end,
                                                     bool (*isToken)(uint32_t word));

    // Fills [start, end) with word; with a serial the run value stays apart from equal
    // neighbours. Under the lock.
    void fill(int64_t start, int64_t end, uint32_t word, bool serial);

private:
    // Scans the unscanned runs of language k between start and end; textEnd as for scanRun.
    bool scanLanguage(int k, int64_t start, int64_t end, int64_t textEnd, int64_t& resume);
    // Scans the unscanned run from resume to e; patterns may look ahead up to textEnd, the end
    // of the language run's text that may be read.
    bool scanRun(int k, int64_t e, int64_t textEnd, int64_t& resume);
    // fill() for the scan's own left-to-right fills of an unscanned run ending at unscannedEnd:
    // the value before start is the one this scan wrote last when it ended there, and the text
    // from end up to unscannedEnd is still unscanned (0). A reopening meanwhile only writes 0,
    // which no stored value equals, so the serial stays apart from the true neighbours.
    void fillNext(int64_t start, int64_t end, uint32_t word, bool serial, int64_t unscannedEnd);
    // The word's id in the word table, remembered.
    uint32_t idOf(uint32_t word);
    const std::vector<const TokenRule*>* rulesAt(int k, uint32_t scopeValue);
    struct Candidates;
    // The candidates of a scope value (null: no rule applies), made once and kept in the rule
    // cache; candidatesAt remembers the latest answers besides.
    const Candidates* candidatesOf(int k, uint32_t scopeValue);
    const Candidates* candidatesAt(int k, uint32_t scopeValue);
    int64_t scopeTokenEnd(int k, const TokenRule& rule, int64_t p, int64_t limit);
    uint8_t rawByte(int64_t position)
    {
        if (block && position >= blockStart && position < blockEnd)
            return uint8_t(block[position - blockStart]);
        return loadByte(position);
    }
    uint8_t loadByte(int64_t position);
    void setMasking(bool comments, bool strings);
    bool cancelled() const { return cancelFlag && cancelFlag->load(std::memory_order_relaxed) != 0; }

    struct Candidates
    {
        std::vector<const TokenRule*> rules;
        // Bytes some pattern may begin with; `any` when a pattern has no first-byte set or a
        // scope rule is among the rules.
        bool any = false;
        bool space = false; // masked text reads as spaces: try when spaces may begin a match
        uint8_t first[256] = {};
    };

    Document& document;
    TokenLayer& layer;
    SpinLock& lock;
    Uint32Bimap& words;
    Policy& policy;
    const std::atomic<uint8_t>* cancelFlag = nullptr;
    uint32_t serial = 0;
    std::unique_ptr<MatchSubject> matcher;
    // Rules per (language index, scope key); scope stacks never change meaning, so the cache
    // lives as long as the scanner.
    QHash<quint64, std::shared_ptr<Candidates>> ruleCache;
    // Candidates by a hash of their key; the rule cache never drops an entry.
    struct RememberedCandidates
    {
        quint64 key = ~quint64(0);
        const Candidates* candidates = nullptr;
    };
    RememberedCandidates remembered[32];
    // The end and value of the scan's last fill; -1: none to rely on.
    int64_t lastEnd = -1;
    uint32_t lastValue = 0;
    // Word ids by a hash of the word; word 0 has id 0, so the empty entries answer right.
    struct RememberedId
    {
        uint32_t word = 0;
        uint32_t id = 0;
    };
    RememberedId ids[64];
    // The text block of the last raw byte read.
    const char* block = nullptr;
    int64_t blockStart = 0;
    int64_t blockEnd = 0;
};

} // namespace Lang
