#pragma once
// The pair analyzer of a document: pair tokens (brackets, keyword blocks, branch chains, tags)
// scanned behind the tokenizer into the token layer. It builds nothing ahead: the pair around a
// position is walked out of the layer when asked, and the last answer is kept until the layer
// changes.

#include "document/PairAnalyzerInterface.h"
#include "lang/ResumableAnalyzer.h"
#include "lang/TokenScanner.h"

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

class Document;

namespace Lang {

class Language;
class Pair;
struct PairRule;
struct TagInfo;

class PairAnalyzer : public ResumableAnalyzer<::PairAnalyzer>, private TokenScanner::Policy
{
public:
    // A match reads at most this far past its start.
    static constexpr int64_t PairMatchWindow = 64 * 1024;

    PairAnalyzer(Document& document, const Language& language);
    ~PairAnalyzer() override;

    // One step: scan up to the tokenizer's progress and announce it (event 1038).
    void run(const std::atomic<uint8_t>& cancel) override;

    void findPair(int64_t position, PairQueryResult& result) override;

private:
    struct Entry
    {
        int run;
        uint32_t word;
    };
    using Entries = std::deque<Entry>;
    enum Walk { Found = 0, NotFound = 1, Unscanned = 2 };

    // Reopens the tokens and the plain lines a restyled range touches.
    int64_t reopen(int64_t start, int64_t end) override;
    void shiftResults(int64_t position, int64_t delta) override;

    // Scanner policy.
    const std::vector<const TokenRule*>* rulesOf(int k) override;
    bool scansLanguage(int k) override;
    uint32_t tokenWord(const TokenRule& rule, uint8_t patternIndex, int k) override;
    uint32_t plainWord(int k) override;
    int64_t matchWindow() const override { return PairMatchWindow; }

    const Pair* definitionOf(uint32_t k) const;
    uint32_t wordOf(int run) const { return tokens.wordOfRun(run); }
    bool unscannedFrom(int run) const;
    uint8_t query(int r, Entries& entries);

    // What a block walk does with a run's word: pass it by, leave (an enclosing language begins),
    // or take it as an opener, a closer or a token inside the block.
    enum BlockStep { PassBy, Leave, Opener, Closer, Inner };
    static BlockStep blockStep(uint32_t word, uint32_t k);
    Walk forwardWalk(int a, uint32_t k, Entries& entries) const;
    Walk backwardWalk(int a, uint32_t k, Entries& entries) const;
    Walk forwardBranchWalk(int a, uint32_t k, const PairRule& rule, Entries& entries) const;
    Walk backwardBranchWalk(int a, uint32_t k, const PairRule& rule, Entries& entries) const;
    int chainEnd(const Entries& entries, size_t s, bool mustEnd) const;
    int blockChainEnd(const Entries& entries, size_t s, uint32_t block, uint32_t rule, bool mustEnd) const;
    uint8_t branchStatus(Entries& entries, const PairRule& rule) const;

    // Tags.
    uint8_t tagQuery(int r, uint32_t k, Entries& entries) const;
    Walk tagSearch(int from, uint32_t k, bool forward, Entries& entries, TagInfo* found) const;
    bool sameTag(const TagInfo& a, const TagInfo& b, const Pair& pair) const;
    void addTag(const TagInfo& tag, bool front, Entries& entries) const;

    Document& document;
    const Pair& definition;
    TokenScanner scanner;
    std::vector<std::vector<const TokenRule*>> ruleLists; // per language index
    std::vector<const Pair*> definitions;                 // per language index, null without one

    // Guarded by lock.
    int cachedRun = -1;
    PairQueryResult cachedResult;
};

} // namespace Lang
