#pragma once
// The fold analyzer of a document: fold tokens scanned behind the tokenizer into the token
// layer, then, after every step that scanned something, the region map and the fold levels
// rebuilt. Where the build can start afresh at cuts (see FoldCuts), only the stretch between the
// cut before the changed text and the first cut after it where the new build agrees with the old
// one is rebuilt, in place; otherwise the whole layer is, and swapped in whole. Queries read the
// levels under the lock.

#include "document/FoldAnalyzerInterface.h"
#include "document/LevelRunStyles.h"
#include "lang/DocumentCursor.h"
#include "lang/FoldCuts.h"
#include "lang/ResumableAnalyzer.h"
#include "lang/TokenScanner.h"

#include <atomic>
#include <memory>
#include <vector>

class Document;
class Language;

namespace Lang {

class Fold;
class FoldRegionMap;
class Language;
class LanguageHost;
struct FoldRegion;
struct FoldRule;

class FoldAnalyzer : public ResumableAnalyzer<::FoldAnalyzer>, private TokenScanner::Policy
{
public:
    // Level word fields.
    static constexpr uint32_t PartShift = 14;
    static constexpr uint32_t Header = 1;
    static constexpr uint32_t Body = 2;
    static constexpr uint32_t Footer = 3;
    static constexpr uint32_t ClosedBit = 0x10000;
    static constexpr uint32_t FoldWordMask = 0x3FFF;

    FoldAnalyzer(Document& document, const Language& language);
    ~FoldAnalyzer() override;

    // One step of the fold job: scan tokens up to the tokenizer's progress, then rebuild and
    // publish the levels (event 1036) unless cancelled.
    void run(const std::atomic<uint8_t>& cancel) override;

    // Queries (any thread).
    // Bit 0: a body begun on an earlier line reaches this line; bit 1: a body continues past
    // its end; bit 2: a body begun earlier ends here; bit 3: a body begins here.
    uint8_t lineFoldFlags(int64_t line, int64_t lineStart, int64_t nextLineStart, int64_t lineCount) const override;
    void foldRangeAt(int64_t position, FoldBlockInfo& info, int32_t insideBodyOnly) override;
    void foldRangesBetween(int64_t start, int64_t end, int32_t filterWord, std::vector<FoldRange>& ranges) override;
    // The level word of a run of a level (0 outside).
    uint32_t levelWordOfRun(int level, int run) const;
    // For part 1 the run before run, for part 3 the one after, when it has a region index and
    // exactly that part; else -1. Under the lock.
    int partNeighbour(int run, int level, uint32_t part) const;
    int levelCount() const;
    // How many complete builds were published (tests and benchmarks).
    int publishedBuilds() const { return builds.load(); }
    // How much text the last published build went over (tests and benchmarks).
    int64_t lastBuildLength() const { return builtLength.load(); }

    // The replacement text of a folded range with this fold word, from its language's regions.
    static QByteArray titleOf(const ::Language* language, uint32_t foldWord);

private:
    friend class FoldTagReader;

    struct OpenEntry
    {
        int32_t line = -1;
        int32_t indentation = 0;
        int32_t run = -1;
        uint64_t value = 0;
        uint32_t language = 0;
    };

    // Scanner policy.
    const std::vector<const TokenRule*>* rulesOf(int k) override;
    bool scansLanguage(int k) override;
    uint32_t tokenWord(const TokenRule& rule, uint8_t patternIndex, int k) override;
    uint32_t plainWord(int k) override;

    // Reopens the tokens a restyled range touches.
    int64_t reopen(int64_t start, int64_t end) override;
    void shiftResults(int64_t position, int64_t delta) override;

    const Fold& definitionOf(uint32_t k) const;
    bool buildFolds();
    enum class RangeBuild { Built, Cancelled, Unsettled, Impossible };
    // Builds the blocks of [start, end), where start is a cut; Unsettled when something found in
    // the range reaches past its end (end < length), Impossible when something reaches before start.
    RangeBuild buildRange(int64_t start, int64_t end);
    // Whether the last build's cuts can bound this one: one language run of a syntax definition.
    bool cutsApply() const;
    // Whether the build's decisions on either side of [a, b) cannot read each other's text.
    bool separated(int64_t a, int64_t b) const;
    // The cuts of a built range, from the stretches something found there holds (busy).
    std::vector<int64_t> cutsOf(int64_t start, int64_t end);
    // Puts the built blocks into target, over [start, end) cleared first.
    bool placeBlocks(LevelRunStyles& target, int64_t start, int64_t end, bool cancellable);
    // Adds the not yet scanned text to the changed stretch.
    void markUnscannedChanged();
    int cachedBlockEnd(int run) const;
    void cacheBlockEnd(int run, int end);

    // Region map.
    bool findRegions(uint32_t k, int64_t start, int64_t end);
    uint32_t wordOfRun(int run) const;
    int matchSequence(int run, const std::vector<const FoldRule*>& rules, int step, uint32_t k) const;
    int matchPrefix(int run, const FoldRegion& region, uint32_t k) const;
    int matchSuffix(int run, const FoldRegion& region, uint32_t k) const;
    int findBlockEnd(int run, const FoldRule& rule, uint32_t k);
    bool writeSpan(int first, int last, uint64_t value);

    // Levels.
    bool buildLevels(int64_t start, int64_t end);
    void closeEntry(const OpenEntry& entry, int closingRun, uint32_t closed);
    void closeRegion(int openRun, uint64_t openValue, int closeRun, uint32_t closed);
    void placeIndentBlock(int64_t lineA, int64_t lineB, uint32_t k);
    int placeSingleRegion(int run, int64_t rangeEnd);
    int64_t embeddedRegionEnd(int64_t position) const;
    bool branchEndsAtLineEnd(int64_t lineEnd, int64_t closingStart) const;
    // The token runs that likely end at c and begin at d (-1: unknown) spare two searches.
    void placeRegion(int64_t a, int64_t b, int64_t c, int64_t d, uint32_t word, const Fold& definition,
                     int runBeforeC = -1, int runAtD = -1);
    void adjustRegionBounds(int64_t& a, int64_t& b, int64_t& c, int64_t& d, const Fold& definition, int runBeforeC,
                            int runAtD);
    // The token run holding position, tried first at run guess.
    int tokenRunAt(int64_t position, int guess) const;
    void fillLevel(LevelRunStyles& target, int level, int64_t start, int64_t end, uint32_t word);
    bool levelsFromRegions(int64_t start, int64_t end, uint32_t k);
    bool levelsFromTokens(int64_t start, int64_t end, uint32_t k, bool& leadInPlaced);
    bool levelsFromLines(int64_t start, int64_t end, uint32_t k, bool paragraphs);
    void closeIndentEntries(int32_t indentation, int64_t line, uint32_t k);
    int32_t indentationOf(int64_t line) const;
    const FoldRegion* regionOfValue(uint64_t value) const;

    // Whether ASCII characters are single bytes in the document's encoding.
    bool singleByteAscii() const;
    // White space tests that decide ASCII bytes themselves and ask the document for the rest
    // (all of it when asciiBytes is false).
    bool isBlank(int64_t start, int64_t end) const;
    bool isLineBlank(int64_t line) const;
    int64_t skipBlanksForward(int64_t position, int64_t end) const;
    int64_t skipBlanksBackward(int64_t position, int64_t start) const;

    void describeBlock(int level, int run, FoldBlockInfo& info) const;

    Document& document;
    const Language& language;
    const Fold& definition;
    std::atomic<int> builds{0};
    std::atomic<int64_t> builtLength{0};
    TokenScanner scanner;
    std::vector<std::vector<const TokenRule*>> ruleLists; // per language index
    std::vector<const Fold*> definitions;                 // per language index, null: main

    // One build. wordTable is the token words by id as they stood when the build began.
    std::vector<uint32_t> wordTable;
    std::vector<LanguageRunInfo> languageRunList;
    struct Block
    {
        int64_t a, b, c, d;
        uint32_t word;
    };
    std::vector<Block> blocks; // adjusted, placed once all are known
    std::unique_ptr<FoldRegionMap> regionRuns; // kept for the next build's storage
    // Per token run from blockEndBase: the run ending its block, -1 none, Unknown not looked for yet.
    static constexpr int Unknown = -2;
    std::vector<int> blockEndCache;
    int blockEndBase = 0;
    // Stretches of one build that hold a region span, a block or open blocks: no cut inside.
    std::vector<std::pair<int64_t, int64_t>> busy;
    int64_t openSince = 0; // where the open-block stack last became non-empty
    int64_t regionsEnd = 0; // regions of the build were found up to here
    int64_t unsettledUpTo = 0; // how far what an unsettled range found reached
    // Cuts of the last build, valid while cutsKnown; the text changed since then lies within
    // [changedStart, changedEnd) (-1: nothing). Step thread, or GUI thread between steps.
    FoldCuts cuts;
    bool cutsKnown = false;
    int64_t changedStart = -1;
    int64_t changedEnd = -1;
    // Token runs a region's prefix or suffix may step over, times two, and some to spare.
    int sequenceReach = 4;
    std::vector<std::pair<int, uint32_t>> openBlocks; // run, rule index
    uint64_t regionSerial = 0;
    std::vector<OpenEntry> stack;
    uint32_t levelSerial = 0;
    mutable DocumentCursor cursor{document};
    bool asciiBytes = false; // singleByteAscii() at the start of the build

    // Guarded by lock.
    std::unique_ptr<LevelRunStyles> levels;
    std::unique_ptr<LevelRunStyles> pendingLevels;
    bool cacheValid = false;
    int64_t cacheStart = -1;
    int64_t cacheEnd = -1;
    FoldBlockInfo cachedInfo;
};

} // namespace Lang
