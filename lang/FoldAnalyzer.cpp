// The fold analyzer's step: the token scan behind the tokenizer, the shifts and invalidations
// that keep the layers in step with the text, and the publication of each build.
#include "lang/FoldAnalyzer.h"

#include "document/Document.h"
#include "document/LexerAnalyzerInterface.h"
#include "lang/FoldRules.h"
#include "lang/FoldValues.h"
#include "lang/IncludedDefinitions.h"
#include "lang/Language.h"
#include "lang/LanguageHost.h"

#include <mutex>

namespace Lang {

namespace {

// Text of an embedded language without a fold definition folds nothing.
const Fold& emptyFold()
{
    // The constructor stores this object's address in definitions, so it has to outlive the
    // analyzers.
    static const Fold none;
    return none;
}

bool isFoldToken(uint32_t word) { return FoldWord::kind(word) > FoldWord::PlainKind; }

} // namespace

// scheme must have fold rules, since the pointer is dereferenced at once. definitions and
// ruleLists share the language index that token words carry in their low bits, and after the loop
// no entry of definitions is null.
FoldAnalyzer::FoldAnalyzer(Document& owner, const Language& scheme)
    : ResumableAnalyzer(owner.Length()), document(owner), language(scheme),
      definition(*scheme.foldRules()), scanner(owner, tokens, lock, definition.tokenValues, *this)
{
    tokens.words = &definition.tokenValues;
    definitions = includedDefinitions(scheme, definition, &Language::foldRules);
    ruleLists.resize(definitions.size());
    for (size_t k = 0; k < definitions.size(); ++k) {
        if (!definitions[k])
            definitions[k] = &emptyFold();
        for (const auto& rule : definitions[k]->rules)
            ruleLists[k].push_back(rule.get());
    }
    levels = std::make_unique<LevelRunStyles>(owner.Length());
    cuts.reset(owner.Length());
    size_t longest = 0;
    for (const auto& region : definition.regions)
        if (region)
            longest = std::max({longest, region->prefix.size(), region->suffix.size()});
    // A longest prefix or suffix of 3 rules gives 2 * 3 + 4 = 10 runs; with neither in the
    // definition it is 4.
    sequenceReach = int(2 * longest + 4);
}

FoldAnalyzer::~FoldAnalyzer() = default;

const Fold& FoldAnalyzer::definitionOf(uint32_t k) const
{
    return k < definitions.size() ? *definitions[k] : definition;
}

const std::vector<const TokenRule*>* FoldAnalyzer::rulesOf(int k)
{
    // An index beyond the lists falls back to list 0, as definitionOf falls back to the main
    // definition.
    return size_t(k) < ruleLists.size() ? &ruleLists[size_t(k)] : &ruleLists[0];
}

bool FoldAnalyzer::scansLanguage(int k) { return definitionOf(uint32_t(k)).regionCount() > 0; }

uint32_t FoldAnalyzer::tokenWord(const TokenRule& rule, uint8_t patternIndex, int k)
{
    // A scope rule's token stands where a begin token would.
    const uint32_t pattern = patternIndex == 0 ? uint32_t(FoldRule::Begin) : patternIndex;
    // The language index takes bits 0-4, the rule's low 12 bits take 5-16 and the pattern 17-19.
    // Pattern 2 of rule word 3 in language 1 gives 0x40061. k must stay below 32 or it would run
    // into the rule bits.
    return ((pattern & 7) << 12 | (rule.word & 0xFFF)) << 5 | uint32_t(k);
}

uint32_t FoldAnalyzer::plainWord(int k) { return FoldWord::Plain | uint32_t(k); }

int64_t FoldAnalyzer::reopen(int64_t start, int64_t end)
{
    return TokenScanner::reopen(tokens, lock, start, end, isFoldToken);
}

void FoldAnalyzer::shiftResults(int64_t position, int64_t delta)
{
    tokens.shift(position, delta);
    if (levels)
        levels->insertSpace(position, delta);
    cacheValid = false;
    cuts.shift(position, delta);
    // Carries an old bound over to the new text. With position 10 and delta -5, 20 becomes 15,
    // while 12 lay in the deleted text and becomes 10.
    const auto moved = [position, delta](int64_t at) {
        if (at <= position)
            return at;
        return delta > 0 ? at + delta : std::max(position, at + delta);
    };
    // Five bytes inserted at 10 mark [10, 15) as changed. A deletion marks the empty stretch [10,
    // 10), which still counts because changedStart is no longer -1.
    const int64_t end = position + std::max<int64_t>(delta, 0);
    changedStart = changedStart < 0 ? position : std::min(moved(changedStart), position);
    changedEnd = changedEnd < 0 ? end : std::max(moved(changedEnd), end);
}

void FoldAnalyzer::markUnscannedChanged()
{
    std::lock_guard<SpinLock> guard(lock);
    const auto& ranges = tokens.unscanned.all();
    if (ranges.empty())
        return;
    // One stretch covers all ranges, which relies on their ascending order: [10, 20) and [500,
    // 600) become [10, 600).
    changedStart = changedStart < 0 ? ranges.front().first : std::min(changedStart, ranges.front().first);
    changedEnd = std::max(changedEnd, ranges.back().second);
}

void FoldAnalyzer::run(const std::atomic<uint8_t>& cancel)
{
    cancelFlag = &cancel;
    // Done before the scan, while the unscanned ranges still name the text this step is about to
    // go over.
    markUnscannedChanged();
    const TokenScanner::StepResult step = scanner.step(resumePosition, cancel);
    if (step != TokenScanner::Idle) {
        rebuildPending = false;
        if (step == TokenScanner::Cancelled) {
            rebuildPending = true;
            return;
        }
        buildFolds();
    } else if (rebuildPending) {
        // Cleared before the call because buildFolds sets it again when it is cancelled. The flag
        // lets an idle scanner still lead to a rebuild.
        rebuildPending = false;
        buildFolds();
    }
    cancelFlag = nullptr;
}

bool FoldAnalyzer::cutsApply() const
{
    return definition.type == Fold::Syntax && languageRunList.size() == 1 && languageRunList[0].index == 0
        && languageRunList[0].start == 0 && languageRunList[0].end >= document.Length();
}

bool FoldAnalyzer::separated(int64_t a, int64_t b) const
{
    // A full line between, some token runs for prefix and suffix matches, and text that is not
    // blank, so that no blank-line extension or merge reads across.
    return a < b && cursor.lineOf(a) + 1 < cursor.lineOf(b)
        && tokens.runs.runFromPosition(b) - tokens.runs.runFromPosition(a) >= sequenceReach && !isBlank(a, b);
}

// Builds the blocks first and publishes them at the end. A cancelled build returns false with
// rebuildPending set, and leaves the published levels, the cuts and the changed stretch as they
// were.
bool FoldAnalyzer::buildFolds()
{
    const int64_t length = document.Length();
    // Has to come first, as separated and buildRange read lines through the cursor and the text
    // may have changed since the last build.
    cursor.reset();
    asciiBytes = singleByteAscii();
    if (!regionRuns)
        regionRuns = std::make_unique<FoldRegionMap>();
    wordTable.resize(size_t(definition.tokenValues.count()));
    for (size_t id = 0; id < wordTable.size(); ++id)
        wordTable[id] = definition.tokenValues.value(int(id));
    languageRunList = TokenScanner::languageRunsOf(document);
    const bool bounded = cutsApply();
    // Cuts measured on another text length cannot be used, and without a recorded change there is
    // nothing to put a window around; either case leads to a whole build.
    const bool windowed = bounded && cutsKnown && cuts.length() == length && changedStart >= 0;

    RangeBuild result = RangeBuild::Impossible;
    int64_t start = 0;
    int64_t end = length;
    if (windowed) {
        const int64_t last = cuts.count() - 1;
        const int64_t changeStart = std::min(changedStart, length);
        const int64_t changeEnd = std::min(std::max(changedEnd, changeStart), length);
        int64_t first = std::min(cuts.indexBefore(changeStart), last);
        // Steps back until the change can no longer influence what is decided at the cut. The
        // first cut is taken without the test, there being none before it.
        while (first > 0 && !separated(cuts.at(first), changeStart))
            --first;
        int64_t after = std::min(cuts.indexBefore(changeEnd), last);
        if (cuts.at(after) < changeEnd)
            ++after;
        while (after < last && !separated(changeEnd, cuts.at(after)))
            ++after;
        start = cuts.at(first);
        // An unsettled try goes on to the cut past what reached out of it, and at least twice as
        // many cuts further as the try before.
        for (int64_t reach = 1;; reach *= 2) {
            end = cuts.at(after);
            result = buildRange(start, end);
            if (result != RangeBuild::Unsettled || after == last)
                break;
            // Finds the first cut at or past the furthest place reached, since a nearer one would
            // be unsettled again.
            int64_t next = std::min(cuts.indexBefore(std::min(unsettledUpTo, length)), last);
            if (cuts.at(next) < unsettledUpTo)
                ++next;
            // From cut 5, tries that stay unsettled go on to at least cuts 6, 8 and 12, but not
            // past the last one.
            after = std::min(std::max(after + reach, next), last);
        }
    }
    // Impossible means the window began inside something, so the build starts over from 0. A
    // cancelled window is not retried here.
    if (!windowed || result == RangeBuild::Impossible) {
        start = 0;
        end = length;
        result = buildRange(start, end);
    }
    stack.clear();
    if (result != RangeBuild::Built) {
        blocks.clear();
        busy.clear();
        rebuildPending = true;
        std::lock_guard<SpinLock> guard(lock);
        pendingLevels.reset();
        return false;
    }
    const bool whole = start == 0 && end == length;
    std::vector<int64_t> found;
    // cutsOf reads busy, so it must run before the clear below.
    if (bounded)
        found = cutsOf(start, end);
    busy.clear();
    if (whole) {
        // A whole build is placed in a layer of its own without holding the lock, so queries go on
        // reading the old levels until the swap.
        pendingLevels = std::make_unique<LevelRunStyles>(length);
        if (!placeBlocks(*pendingLevels, start, end, true)) {
            rebuildPending = true;
            std::lock_guard<SpinLock> guard(lock);
            pendingLevels.reset();
            return false;
        }
    }
    {
        std::lock_guard<SpinLock> guard(lock);
        if (whole) {
            std::swap(levels, pendingLevels);
            pendingLevels.reset();
        } else {
            // Written straight into the published layer, so it runs under the lock and cannot be
            // cancelled: stopping halfway would leave the range partly filled.
            placeBlocks(*levels, start, end, false);
        }
        cacheValid = false;
        if (whole)
            cuts.reset(length);
        if (bounded)
            cuts.replace(start, end, found);
        // After an unbounded build this is false, which makes the next build a whole one.
        cutsKnown = bounded;
    }
    // Forgotten only once the levels are published; a cancelled build needs the stretch again next
    // time.
    changedStart = changedEnd = -1;
    builtLength.store(end - start);
    builds.fetch_add(1);
    // Sent after the lock is released, so that a handler querying the levels can take it.
    document.PostFoldChanged();
    return true;
}

FoldAnalyzer::RangeBuild FoldAnalyzer::buildRange(int64_t start, int64_t end)
{
    const int64_t length = document.Length();
    const auto& runs = tokens.runs;
    const int firstRun = start < length ? int(runs.runFromPosition(start)) : runs.runs();
    // An empty range gets lastRun = firstRun - 1, so the region map and the block end cache start
    // with 0 runs.
    const int lastRun = end > start ? int(runs.runFromPosition(end - 1)) : firstRun - 1;
    regionRuns->begin(firstRun, lastRun - firstRun + 1);
    blockEndBase = firstRun;
    blockEndCache.assign(size_t(std::max(lastRun - firstRun + 1, 0)), Unknown);
    regionSerial = 1;
    busy.clear();
    // Regions are found a line past the first text after the range, so that a merge of single
    // regions going on past its end shows.
    regionsEnd = length;
    if (end < length) {
        // With end at 100 and the next text on a line [120, 140), regions are looked for up to
        // 140; if only blanks follow, up to the end of the text.
        const int64_t text = skipBlanksForward(end, length);
        regionsEnd = text < length ? std::min(cursor.lineStart(cursor.lineOf(text) + 1), length) : length;
    }
    for (const LanguageRunInfo& run : languageRunList) {
        if (checkCancel())
            return RangeBuild::Cancelled;
        const int64_t from = std::max(run.start, start);
        const int64_t to = std::min({run.end, regionsEnd, length});
        if (from < to && definitionOf(run.index).regionCount() > 0 && !findRegions(run.index, from, to))
            return RangeBuild::Cancelled;
    }
    if (regionRuns->reachedBefore())
        return RangeBuild::Impossible;
    regionRuns->finish();
    for (int r = 0; r < regionRuns->Runs(); ++r)
        busy.emplace_back(regionRuns->RunStart(r), regionRuns->RunEnd(r));
    if (!buildLevels(start, end))
        return RangeBuild::Cancelled;
    blockEndCache.clear();
    // Blocks and open blocks all begin in the range; one reaching past it, or a span across its
    // end, leaves it unsettled. Spans wholly after it were found for a look past the end only.
    for (const Block& block : blocks) {
        if (block.a < start)
            return RangeBuild::Impossible;
        busy.emplace_back(block.a, block.b);
    }
    // With end at 100, a stretch [90, 130) makes the range unsettled up to 130, while [110, 130)
    // begins after the range and is passed over.
    int64_t reached = 0;
    for (const auto& stretch : busy)
        if (stretch.first < end)
            reached = std::max(reached, stretch.second);
    if (end < length && reached > end) {
        unsettledUpTo = reached;
        return RangeBuild::Unsettled;
    }
    return RangeBuild::Built;
}

std::vector<int64_t> FoldAnalyzer::cutsOf(int64_t start, int64_t end)
{
    // Cuts a few pages apart: enough to bound a rebuild, few enough to move cheaply.
    constexpr int64_t Spacing = 4096;
    // Sorted by start so that one pass is enough: the places tried only move forward, and next and
    // reachedEnd never have to go back.
    std::sort(busy.begin(), busy.end());
    std::vector<int64_t> found;
    size_t next = 0;
    int64_t reachedEnd = 0; // the furthest end of the stretches passed
    for (int64_t target = start + Spacing; target < end;) {
        int64_t line = cursor.lineOf(target);
        int64_t at = cursor.lineStart(line);
        // Cuts stand at line starts, so a target inside a line moves to the next one. Past the
        // last line lineStart gives the length, which ends the loop.
        if (at < target)
            at = cursor.lineStart(line + 1);
        if (at >= end || at < target)
            break;
        while (next < busy.size() && busy[next].first < at) {
            reachedEnd = std::max(reachedEnd, busy[next].second);
            ++next;
        }
        // A stretch [4000, 9000) rules out a cut at 4100 and moves the target to 9000. One ending
        // exactly at the cut does not stand in its way.
        if (reachedEnd > at) {
            target = reachedEnd;
            continue;
        }
        found.push_back(at);
        target = at + Spacing;
    }
    return found;
}

QByteArray FoldAnalyzer::titleOf(const ::Language* language, uint32_t foldWord)
{
    // The cast yields null for a null pointer or another kind of language, and the title is then
    // empty.
    const auto* scheme = dynamic_cast<const Language*>(language);
    if (!scheme)
        return QByteArray();
    const uint32_t k = foldWord & FoldWord::LanguageMask;
    const auto& included = scheme->includedLanguages;
    // Index 0, or one beyond the included languages, stays with the main language.
    if (k > 0 && k < included.size())
        scheme = dynamic_cast<const Language*>(included[k]);
    const Fold* fold = scheme ? scheme->foldRules() : nullptr;
    if (!fold || fold->type == Fold::Indent)
        return QByteArray();
    // Bits 5-13 hold the region index: fold word 67 is 2 * 32 + 3, which is region 2 of language
    // 3.
    const FoldRegion* region = fold->regionAt((foldWord >> 5) & 0x1FF);
    return region ? region->title : QByteArray();
}

} // namespace Lang
