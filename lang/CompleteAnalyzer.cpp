/*
 * Keeps an index of the words in a document and answers completion queries from it. A pass of
 * run() walks the ranges still waiting, lets the language's region patterns find words there,
 * records them as runs and counts, and then merges the changed counts into a sorted word set.
 * Edits go the other way: they reset the runs they touch and note the changed range, so a later
 * pass indexes just those again. A query matches the line before the caret against the triggers,
 * gathers candidates from predictions or from words, lists and snippets, folds duplicates and
 * ranks the rest. The indexing pass and the query share the run index, the counts and the word
 * set, and take the spin lock around them.
 */
#include "lang/CompleteAnalyzer.h"

#include "document/CompletionList.h"
#include "document/Document.h"
#include "document/LanguageHostInterface.h"
#include "document/LexerAnalyzerInterface.h"
#include "lang/CompleteRules.h"
#include "lang/Language.h"
#include "lang/Lexer.h"
#include "lang/RuleRegex.h"
#include "lang/ScopeSelector.h"
#include "regex/FuzzyMatcher.h"
#include "regex/MatchSubject.h"
#include "regex/MatchedNamedGroups.h"
#include "regex/MemorySubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternSearch.h"

#include <QHash>
#include <QTextCodec>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Lang {

namespace {

// The largest value, so that taking the minimum with a real position replaces it without a special
// case.
constexpr int64_t NoChange = std::numeric_limits<int64_t>::max();
// Stretches without words are committed in pieces of this size so that progress survives a cancel.
constexpr int64_t GapPiece = 40960;
// Indexed runs passed over under one hold of the lock.
constexpr int SkipBatch = 1 << 16;
// A word pattern sees at most this many bytes from the position.
constexpr int64_t MatchReach = 1024;
// How long a query waits for the tokenizer to reach the caret, in 1 ms polls.
constexpr int32_t TokenizerWait = 100;
// Words this many runs around the caret count for nearness and frequency.
constexpr int RankingReach = 1000;
// Upper bound of the score handed to a completion item, 524287.
constexpr uint32_t MaxScore = 0x7FFFF;

// The region part of a run value. 0 marks text waiting to be indexed, and a word stores its
// region's index plus 2: a word of region 3 has 5 here, and readers subtract 2 to get back to 3.
uint32_t regionField(uint32_t value) { return (value >> CompleteAnalyzer::RegionShift) & CompleteAnalyzer::RegionBits; }
bool isWord(uint32_t value) { return regionField(value) >= 2; }

// A rule without a selector applies in any scope; a negative match result means that the scope
// does not fit.
bool selectorMatches(const std::shared_ptr<ScopeSelector>& selector, const QByteArray& path)
{
    return !selector || matchScopeSelector(selector.get(), path) >= 0;
}

struct CandidateKey
{
    // folded is computed from display, not from text, which has been moved from by then. This
    // relies on display being declared before folded.
    CandidateKey(QString text, uint32_t itemGroup, uint32_t itemLanguage)
        : display(std::move(text)), folded(display.toCaseFolded()), group(itemGroup), language(itemLanguage)
    {
    }
    // For callers that keep the folded text already, which saves folding it again for each query.
    CandidateKey(QString text, QString textFolded, uint32_t itemGroup, uint32_t itemLanguage)
        : display(std::move(text)), folded(std::move(textFolded)), group(itemGroup), language(itemLanguage)
    {
    }
    QString display;
    QString folded; // compared first: cheaper than comparing without case every time
    uint32_t group;
    uint32_t language;
    // Groups spellings that differ in case next to each other but keeps them apart: "Foo" and
    // "foo" both fold to "foo", then display decides. Two keys are equal when display, group and
    // language all agree, so the same word from two regions stays two candidates.
    bool operator<(const CandidateKey& other) const
    {
        if (const int c = folded.compare(other.folded, Qt::CaseSensitive))
            return c < 0;
        if (const int c = display.compare(other.display, Qt::CaseSensitive))
            return c < 0;
        return std::tie(group, language) < std::tie(other.group, other.language);
    }
};

struct Candidate
{
    QByteArray detail;
    QByteArray insertText;
    QByteArray snippetTemplate;
    QByteArray icon;
    double score = 0;
    bool snippet = false;
    bool replaces = false; // takes the place of an equal candidate added before, whatever its score
};

// Candidates in the order they were added; sorted and folded once all are in.
using CandidateList = std::vector<std::pair<CandidateKey, Candidate>>;

// Sorts by key and keeps one candidate per key: of the ones added in turn, a later one wins
// when it replaces or scores higher.
void foldCandidates(CandidateList& candidates)
{
    // Sorted through an order of indices: the candidates are too large to move around.
    std::vector<uint32_t> order(candidates.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    // Stability matters: candidates with equal keys stay in the order they were added, and the
    // rule that a later one wins depends on it.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return candidates[a].first < candidates[b].first; });
    CandidateList folded;
    folded.reserve(candidates.size());
    for (const uint32_t index : order) {
        auto& next = candidates[index];
        // In sorted order a key that is not greater than the last one kept is equal to it. On a
        // tie in score the earlier candidate stays, unless the later one replaces it.
        if (folded.empty() || folded.back().first < next.first)
            folded.push_back(std::move(next));
        else if (next.second.replaces || next.second.score > folded.back().second.score)
            folded.back().second = std::move(next.second);
    }
    candidates.swap(folded);
}

// A fuzzy pattern matches only candidates holding each of its characters (ignoring case), so a
// word whose letter bits miss one of the pattern's cannot match. Non-7-bit text gets every bit:
// its case folding is left to the matcher.
uint64_t letterBits(const char* text, int64_t length)
{
    uint64_t bits = 0;
    for (int64_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80)
            return ~uint64_t(0);
        const unsigned lower = byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
        // Folding 7-bit characters into 64 bits lets some share a bit: 'a' (97) and '!' (33) both
        // land on bit 33. That can let a word through that the matcher then rejects, but it cannot
        // hide one that would match.
        bits |= uint64_t(1) << (lower & 63);
    }
    return bits;
}

} // namespace

// The word comes first in this order, and isIndexedWord relies on that when it searches by the
// word alone.
bool CompleteAnalyzer::entryBefore(const WordEntry& a, const WordEntry& b)
{
    return std::tie(a.word, a.language, a.region) < std::tie(b.word, b.language, b.region);
}

// Applies the mixing step of MurmurHash3 to single bytes, without its final mix. The result only
// narrows a search: completeAt compares the texts as well, so a collision costs time but gives no
// wrong word.
uint32_t CompleteAnalyzer::wordHash(const QByteArray& word)
{
    uint32_t hash = 0;
    for (const char byte : word) {
        // Goes through signed char explicitly, so a byte such as 0xE9 widens to 0xFFFFFFE9 whether
        // or not the platform's char is signed.
        uint32_t block = uint32_t(int32_t(static_cast<signed char>(byte)));
        block *= 0xCC9E2D51u;
        block = (block << 15) | (block >> 17);
        block *= 0x1B873593u;
        hash ^= block;
        hash = (hash << 13) | (hash >> 19);
        hash = hash * 5 + 0xE6546B64u;
    }
    return hash;
}

CompleteAnalyzer::CompleteAnalyzer(Document& doc, ::LanguageHost* /*host*/)
    : document(doc)
    , definition(nullptr)
    , wordIndex(doc.Length(), 32)
    , changedStart(NoChange)
    , counts(doc.Length())
    , unindexed(doc.Length())
    , fuzzy(std::make_unique<FuzzyMatcher>(FuzzyMatcher::Completion))
{
    // A plain pointer into the language, which keeps ownership. It stays null for a language of
    // another class or one without completion rules, and run() then indexes nothing.
    if (const auto* language = dynamic_cast<const Lang::Language*>(doc.language))
        definition = language->completeRules.get();
}

CompleteAnalyzer::~CompleteAnalyzer() = default;

// Index 0, an index out of range and an empty slot all give the main language, so the result is
// null only when the document has no language.
const ::Language* CompleteAnalyzer::languageOf(int language) const
{
    const ::Language* main = document.language;
    if (main && language > 0 && size_t(language) < main->includedLanguages.size()
        && main->includedLanguages[size_t(language)])
        return main->includedLanguages[size_t(language)];
    return main;
}

const Complete* CompleteAnalyzer::definitionOf(int language) const
{
    if (language == 0)
        return definition;
    const auto* found = dynamic_cast<const Lang::Language*>(languageOf(language));
    return found ? found->completeRules.get() : nullptr;
}

// Whether a region takes in words of other regions. A word reaches a trigger of another region or
// language only when the trigger's side pulls and the word's side pushes.
bool CompleteAnalyzer::pullOf(int language, int region) const
{
    const Complete* rules = definitionOf(language);
    return rules && region >= 0 && size_t(region) < rules->regions.size() && rules->regions[size_t(region)]->pulls();
}

bool CompleteAnalyzer::pushOf(int language, int region) const
{
    const Complete* rules = definitionOf(language);
    return rules && region >= 0 && size_t(region) < rules->regions.size() && rules->regions[size_t(region)]->pushes();
}

const std::vector<const CompleteRegion*>* CompleteAnalyzer::candidateRegionsFor(int language, uint32_t scope)
{
    // Language in the upper half, scope in the lower: language 2 with scope 5 gives 0x200000005.
    const uint64_t key = (uint64_t(uint32_t(language)) << 32) | scope;
    auto found = candidateRegions.find(key);
    if (found != candidateRegions.end())
        return found->second.get();
    std::unique_ptr<std::vector<const CompleteRegion*>> regions;
    if (const Complete* rules = definitionOf(language)) {
        // Without a lexer in the language there are no scopes to test, so the selectors are passed
        // over and each region is a candidate.
        const bool grammar = document.language && document.language->lexer();
        const QByteArray path = document.lexer ? document.lexer->scopePathText(scope) : QByteArray();
        for (size_t i = 0; i < rules->regions.size(); ++i) {
            if (grammar && !selectorMatches(rules->regionSelectors[i], path))
                continue;
            // Created at the first fitting region, so a null entry means that no word can start in
            // this scope. The null is cached too, which spares repeating the selector tests.
            if (!regions)
                regions = std::make_unique<std::vector<const CompleteRegion*>>();
            regions->push_back(rules->regions[i].get());
        }
    }
    // The list lives on the heap and stays where it is as the cache grows. The pointer returned is
    // good until run() clears the cache.
    return candidateRegions.emplace(key, std::move(regions)).first->second.get();
}

QByteArray CompleteAnalyzer::textOf(int64_t start, int64_t end) const { return document.TextBytes(start, end - start); }

// Marks a stretch as holding no words. The counts of words that stood there are dropped under the
// same lock as the run change, so a query does not see the two disagree. Empty stretches are
// common, for instance between two adjacent words.
void CompleteAnalyzer::fill(int64_t start, int64_t end, uint32_t value)
{
    if (end <= start)
        return;
    SpinLockGuard guard(lock);
    counts.clear(start, end);
    wordIndex.fillRange(start, value, end - start);
}

void CompleteAnalyzer::fillWord(int64_t start, int64_t end, uint32_t value, const QByteArray& word)
{
    SpinLockGuard guard(lock);
    counts.addRun(start, end, value, word);
    wordIndex.fillRange(start, value, end - start);
}

// Resets the word runs that overlap the range, each as a whole even where it reaches outside.
// Other runs keep their value. The range may lie partly outside the document, as shiftResults
// passes position - 1 and an end past the removed text.
void CompleteAnalyzer::clearWordRuns(int64_t start, int64_t end)
{
    const int64_t length = wordIndex.length();
    start = std::max<int64_t>(start, 0);
    end = std::min(end, length);
    if (end <= start)
        return;
    // Collected before anything is written, because filling a run can join it with its neighbours
    // and shift the run numbers this loop walks.
    std::vector<std::pair<int64_t, int64_t>> cleared;
    const int last = int(wordIndex.runFromPosition(end - 1));
    for (int run = int(wordIndex.runFromPosition(start)); run <= last; ++run)
        if (isWord(wordIndex.valueOfRun(run)))
            cleared.emplace_back(wordIndex.runStart(run), wordIndex.runEnd(run));
    for (const auto& [from, to] : cleared) {
        counts.clear(from, to);
        wordIndex.fillRange(from, 0, to - from);
        unindexed.add(from, to);
        changedStart = std::min(changedStart, from);
        changedEnd = std::max(changedEnd, to);
    }
    // The runs were collected from left to right, so the first one is the lowest place the next
    // pass has to return to.
    if (!cleared.empty())
        lowerPosition(resumePosition, cleared.front().first);
}

void CompleteAnalyzer::shiftResults(int64_t position, int64_t delta)
{
    // A word run that loses text, or gains it, no longer holds the word counted for it: it is
    // indexed again. So are the words beside a removal, which may join into one run.
    if (delta < 0)
        clearWordRuns(position - 1, position - delta + 1);
    // The index, the counts and the waiting ranges must move by the same amount, or later
    // positions would name different text in each. For a removal the words were cleared above
    // while the old positions still held: removing 3 bytes at 10 clears the runs touching 9 to 13.
    wordIndex.insertOrDeleteSpace(position, delta);
    counts.shift(position, delta);
    unindexed.shift(position, delta);
    if (changedStart != NoChange) {
        if (delta > 0) {
            // Text inserted at either edge ends up inside the changed range. With 5 to 8 changed,
            // inserting 2 bytes at 5 or at 8 gives 5 to 10 both times.
            if (changedStart > position)
                changedStart += delta;
            if (changedEnd >= position)
                changedEnd += delta;
        } else {
            const int64_t removedEnd = position - delta;
            // Positions inside the removed text collapse onto its start. Removing 3 bytes at 10
            // leaves 8 as it is, turns 12 into 10 and 15 into 12.
            auto moved = [&](int64_t p) { return p <= position ? p : p >= removedEnd ? p + delta : position; };
            changedStart = moved(changedStart);
            changedEnd = moved(changedEnd);
        }
    }
    // Done after the insertion, since only now do the runs cover the new text.
    if (delta > 0)
        clearWordRuns(position, position + delta);
}

// Resets the runs touched by start to end and returns where the reset begins, which can lie before
// start. With a word at 4 to 9, reopening 6 to 7 resets 4 to 9 and returns 4. An empty document
// has no run to look up and returns at once.
int64_t CompleteAnalyzer::reopen(int64_t start, int64_t end)
{
    SpinLockGuard guard(lock);
    const int64_t length = wordIndex.length();
    if (length <= 0)
        return length;
    start = std::clamp<int64_t>(start, 0, length - 1);
    end = std::clamp<int64_t>(std::max(end, start), 0, length);
    // Whole runs are reset, so a word the edit touched is indexed again as a whole.
    const int64_t from = wordIndex.runStart(int(wordIndex.runFromPosition(start)));
    const int64_t to = end >= length ? length : wordIndex.runEnd(int(wordIndex.runFromPosition(end)));
    counts.clear(from, to);
    wordIndex.fillRange(from, 0, to - from);
    unindexed.add(from, to);
    changedStart = std::min(changedStart, from);
    // The earlier end is capped at the present length first, as the document may have become
    // shorter since it was noted.
    changedEnd = std::max(to, std::min(changedEnd, length));
    return from;
}

// Indexes the waiting text up to a limit, then brings the word set up to date. resumePosition
// carries the progress, so a canceled pass goes on from there in the next call. When nothing
// waits, the word set is still refreshed if it is stale or the last pass was cut short.
void CompleteAnalyzer::run(const std::atomic<uint8_t>& cancel)
{
    const int64_t length = document.Length();
    // Region selectors are tested against the lexer's scopes, so text the lexer has not validated
    // yet has to wait.
    const int64_t limit = document.lexer ? std::min(length, document.lexer->ValidUpTo()) : length;
    if (resumePosition.load() < limit && definition) {
        interrupted = false;
        std::unique_ptr<MatchSubject> subject = document.NewMatchSubject(false, false);
        limitRuleMatches(*subject);
        while (resumePosition.load() < limit) {
            if (cancel.load()) {
                interrupted = true;
                break;
            }
            // Indexed text is passed over whole: only what an edit cleared waits.
            int64_t from = limit;
            int64_t waitingEnd = limit;
            {
                SpinLockGuard guard(lock);
                int64_t start = 0;
                if (unindexed.next(resumePosition.load(), start, waitingEnd) && start < limit)
                    from = start;
            }
            // Jumps over indexed text in one step. If no range waits before the limit, from is
            // still the limit and the pass ends.
            resumePosition = from;
            if (from >= limit)
                break;
            int language = 0;
            int64_t runEnd = std::min(waitingEnd, limit);
            // The document's host, read each time: the document may replace it between steps.
            if (const ::LanguageHost* languageHost = document.host.get()) {
                const ::LanguageHost::Run run = languageHost->styleRunAt(from);
                language = run.style & ::LanguageHost::LevelMask;
                // A run that does not reach past from is not used to shorten the range. This keeps
                // the range non-empty, without which the loop would make no progress.
                if (run.end > from)
                    runEnd = std::min(run.end, runEnd);
            }
            indexRange(from, runEnd, language, *subject, cancel);
            {
                SpinLockGuard guard(lock);
                // Takes off just the part that was committed. After a cancel the rest stays listed
                // as waiting.
                unindexed.remove(from, resumePosition.load());
            }
            if (interrupted)
                break;
        }
        // A canceled pass leaves the touched counts in place for a later refresh, so the word set
        // lags behind for a while but loses nothing.
        if (!interrupted)
            refreshWordSet();
        candidateRegions.clear();
    } else if (interrupted || !wordSetCurrent()) {
        refreshWordSet();
        interrupted = false;
    }
}

// Indexes one stretch of a single language. Text from resumePosition up to the scan position is
// pending: it is known to hold no word but is not yet written, and is committed before the next
// word, at the end of the run, or when it grows too long.
void CompleteAnalyzer::indexRange(int64_t start, int64_t end, int language, MatchSubject& subject,
                                  const std::atomic<uint8_t>& cancel)
{
    styleWord = (styleWord & ~LanguageBits) | uint32_t(language);
    // A language without completion rules has no words to find, so the whole stretch is marked in
    // one go.
    if (!definitionOf(language)) {
        fill(start, end, styleWord);
        resumePosition = end;
        return;
    }
    int64_t position = start;
    while (position < end) {
        int64_t runEnd;
        uint32_t value;
        {
            SpinLockGuard guard(lock);
            int run = int(wordIndex.runFromPosition(position));
            value = wordIndex.valueOfRun(run);
            // Indexed runs are passed over by run number, many at a time: after an edit only a
            // few runs wait, far apart from the ones indexed before.
            if (regionField(value) != 0) {
                // Stops after SkipBatch runs, so a long indexed stretch does not hold the lock,
                // which queries need too, for its whole length.
                const int last = std::min(int(wordIndex.runFromPosition(end - 1)), run + SkipBatch);
                while (run < last && regionField(wordIndex.valueOfRun(run + 1)) != 0)
                    ++run;
            }
            runEnd = std::min(end, wordIndex.runEnd(run));
        }
        if (regionField(value) != 0) {
            position = runEnd;
            resumePosition = position;
            continue;
        }
        int64_t u = position;
        while (u < runEnd) {
            if (cancel.load()) {
                interrupted = true;
                return;
            }
            // Without this, a cancel in a long stretch without words would throw away the scan
            // since the last word.
            if (u - resumePosition.load() > GapPiece) {
                fill(resumePosition.load(), u, styleWord);
                resumePosition = u;
            }
            uint32_t scope = 0;
            int64_t tokenEnd = runEnd;
            if (document.lexer) {
                const LexerAnalyzer::Run token = document.lexer->runAt(u);
                scope = token.value;
                // Only a token that ends past u may shorten the step; otherwise the skip below
                // could stand still.
                if (token.end > u)
                    tokenEnd = std::min(token.end, runEnd);
            }
            const std::vector<const CompleteRegion*>* regions = candidateRegionsFor(language, scope);
            // No region applies in this scope, so the rest of the token is skipped without trying
            // a pattern on it.
            if (!regions) {
                u = tokenEnd;
                continue;
            }
            const uint8_t byte = subject.byteAt(u);
            // Caps the match at MatchReach bytes and at the end of the stretch, so a word cannot
            // run on into text of another language.
            const int64_t subjectEnd = std::min(u + MatchReach, end);
            int64_t matched = -1;
            const CompleteRegion* winner = nullptr;
            // Regions are tried in the order of the definition and the first match wins, even if a
            // later one would match more text.
            for (const CompleteRegion* region : *regions) {
                if (!region->pattern)
                    continue;
                // A cheap test before the regex runs. A pattern that knows no set of first bytes
                // is always tried.
                if (const FirstByteSet* first = region->pattern->firstBytes(); first && !first->contains(byte))
                    continue;
                const int64_t length = DeluxeRegex::matchAt(subject, region->pattern, u, u, subjectEnd);
                // An empty match is refused, as it would leave u where it is and loop forever.
                if (length > 0) {
                    matched = length;
                    winner = region;
                    break;
                }
            }
            if (!winner) {
                ++u;
                continue;
            }
            // The pending gap is written before the word, which keeps the committed text
            // contiguous. If the word directly follows the last one, the gap is empty and nothing
            // happens.
            fill(resumePosition.load(), u, styleWord);
            const QByteArray word = textOf(u, u + matched);
            const uint32_t hash = wordHash(word) % HashModulus;
            // Packs hash, region and language into the run value. A word of region 0 in language 1
            // gets region field 2, which sets it apart from waiting text and from gaps.
            fillWord(u, u + matched,
                     (hash << HashShift) | (uint32_t(winner->index() + 2) << RegionShift) | uint32_t(language), word);
            u += matched;
            resumePosition = u;
        }
        fill(resumePosition.load(), runEnd, styleWord);
        resumePosition = runEnd;
        position = runEnd;
    }
    resumePosition = end;
}

// True when no edit was noted and no count has changed since the last refresh.
bool CompleteAnalyzer::wordSetCurrent() const
{
    SpinLockGuard guard(lock);
    return changedStart == NoChange && !counts.touchedAny();
}

// Carries changed counts over into the sorted word set, touching just the words concerned. Counts
// of known words are updated in place, words that dropped to 0 leave, and new ones are merged in.
// A word that came and went between two refreshes is in neither group and only has its id
// released.
void CompleteAnalyzer::refreshWordSet()
{
    SpinLockGuard guard(lock);
    const std::vector<uint32_t> changed = counts.takeTouched();
    std::vector<WordEntry> added;
    bool leaving = false;
    auto entryOf = [](const CompleteWordCounts::Word& word) {
        WordEntry entry;
        entry.word = word.text;
        entry.value = word.value;
        entry.language = uint8_t(word.value & LanguageBits);
        // Undoes the + 2 from indexRange.
        entry.region = uint16_t(regionField(word.value) - 2);
        return entry;
    };
    auto find = [&](const WordEntry& probe) {
        const auto at = std::lower_bound(wordSet.begin(), wordSet.end(), probe, &CompleteAnalyzer::entryBefore);
        return at != wordSet.end() && !entryBefore(probe, *at) ? at : wordSet.end();
    };
    for (const uint32_t id : changed) {
        const CompleteWordCounts::Word& word = counts.word(id);
        WordEntry probe = entryOf(word);
        const auto found = find(probe);
        if (found != wordSet.end()) {
            // The count is no part of the sort key, so writing it here leaves the order intact for
            // the lookups that follow.
            found->count = word.count;
            leaving = leaving || word.count == 0;
        } else if (word.count > 0) {
            probe.count = word.count;
            probe.letters = letterBits(probe.word.constData(), probe.word.size());
            // A 7-bit word is kept ready for the matcher. For other words utf8 stays empty, which
            // tells the query to convert the text from the document's encoding.
            if (probe.letters != ~uint64_t(0))
                probe.utf8.assign(probe.word.constData(), size_t(probe.word.size()));
            // Held back until the loop is done: appending now would break the order that find
            // depends on.
            added.push_back(std::move(probe));
        }
    }
    if (leaving)
        wordSet.erase(std::remove_if(wordSet.begin(), wordSet.end(), [](const WordEntry& entry) { return entry.count == 0; }),
                      wordSet.end());
    if (!added.empty()) {
        std::sort(added.begin(), added.end(), &CompleteAnalyzer::entryBefore);
        const auto middle = wordSet.insert(wordSet.end(), std::make_move_iterator(added.begin()),
                                           std::make_move_iterator(added.end()));
        // Both parts are sorted already, so merging them is cheaper than sorting the whole set for
        // a few new words.
        std::inplace_merge(wordSet.begin(), middle, wordSet.end(), &CompleteAnalyzer::entryBefore);
    }
    // The ids are released only now, because the loop above still reads their words.
    for (const uint32_t id : changed)
        if (counts.word(id).count == 0)
            counts.release(id);
    // A word is fresh when it stands only inside the range changed last: the query leaves out
    // the word being typed there.
    for (WordEntry& entry : wordSet)
        entry.fresh = false;
    if (changedStart != NoChange) {
        for (const auto& [id, inside] : counts.countInside(changedStart, changedEnd)) {
            const CompleteWordCounts::Word& word = counts.word(id);
            // If the count inside the range is lower than the total, the word also stands
            // elsewhere. With 3 in the document and 1 inside, it is not fresh and may be offered.
            if (inside != word.count)
                continue;
            const auto found = find(entryOf(word));
            if (found != wordSet.end())
                found->fresh = true;
        }
    }
    changedStart = NoChange;
    changedEnd = 0;
}

std::vector<CompleteAnalyzer::WordKey> CompleteAnalyzer::words() const
{
    SpinLockGuard guard(lock);
    std::vector<WordKey> result;
    result.reserve(wordSet.size());
    for (const WordEntry& entry : wordSet)
        result.push_back(WordKey{entry.word, entry.language, entry.region});
    return result;
}

bool CompleteAnalyzer::isIndexedWord(int64_t start, int64_t end) const
{
    const QByteArray text = textOf(start, end);
    {
        SpinLockGuard guard(lock);
        // Finds the first entry for the text whatever its language or region, which works because
        // the set is sorted by word first.
        auto found = std::lower_bound(wordSet.begin(), wordSet.end(), text,
                                      [](const WordEntry& entry, const QByteArray& word) { return entry.word < word; });
        if (found != wordSet.end() && found->word == text)
            return true;
    }
    // Word lists of the language at the start.
    const uint32_t language = uint32_t(wordIndex.valueAt(start)) & LanguageBits;
    if (const Complete* rules = definitionOf(int(language)))
        for (const auto& list : rules->wordLists)
            if (std::find(list->texts.begin(), list->texts.end(), text) != list->texts.end())
                return true;
    return false;
}

// Builds the list for a caret position, or null when there is nothing to offer: at the start of a
// line, without rules or a fitting trigger for the place, or without candidates. The byte before
// the caret decides language and scope, so a caret just behind an embedded stretch still belongs
// to it.
std::shared_ptr<CompletionList> CompleteAnalyzer::completeAt(int64_t position)
{
    const int64_t length = document.Length();
    if (position <= 0 || position > length)
        return nullptr;
    const int64_t lineStart = document.LineStart(document.LineFromPosition(position));
    if (position == lineStart)
        return nullptr;
    const int language = document.LanguageIndexAt(position - 1, TokenizerWait);
    const Complete* rules = definitionOf(language);
    if (!rules)
        return nullptr;
    const uint32_t scope = document.lexer ? document.lexer->valueAt(position - 1) : 0;
    const QByteArray path = document.lexer ? document.lexer->scopePathText(scope) : QByteArray();
    std::vector<const CompleteTrigger*> triggers;
    for (size_t i = 0; i < rules->triggers.size(); ++i)
        if (selectorMatches(rules->triggerSelectors[i], path))
            triggers.push_back(rules->triggers[i].get());
    if (triggers.empty())
        return nullptr;
    const std::set<QString> accepted = acceptedTexts();
    QTextCodec* codec = document.Codec();
    auto decode = [&](const QByteArray& bytes) {
        return codec ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);
    };
    const QByteArray line = textOf(lineStart, position);
    const ::Language* languageRecord = languageOf(language);

    // Held until the list is complete. Besides reading the index, the query writes the decoded
    // texts cached in the word set and sets the pattern of the shared matcher.
    SpinLockGuard guard(lock);
    auto list = std::make_shared<CompletionList>();
    list->position = position;
    const int atRun = int(wordIndex.runFromPosition(position - 1));
    const uint32_t atValue = wordIndex.valueOfRun(atRun);
    QByteArray current;
    // The whole run that holds the byte before the caret, which may reach beyond the caret. It is
    // used below to leave out the word being typed.
    if (isWord(atValue))
        current = textOf(wordIndex.runStart(atRun), wordIndex.runEnd(atRun));
    // Decoded texts are kept between queries, for as long as the document's codec stays.
    const bool recode = codec != displayCodec;
    displayCodec = codec;
    if (recode)
        for (WordEntry& entry : wordSet)
            entry.display = entry.folded = QString();

    CandidateList candidates;
    auto iconOf = [&](uint32_t lang, uint32_t group) {
        const Complete* owner = definitionOf(int(lang));
        return owner && group < owner->regions.size() ? owner->regions[group]->icon : QByteArray();
    };
    auto add = [&](CandidateKey key, Candidate candidate) {
        candidate.icon = iconOf(key.language, key.group);
        candidates.emplace_back(std::move(key), std::move(candidate));
    };

    // The subject works on the bytes of line, which therefore has to stay alive and unchanged
    // through the loop.
    MemorySubject subject(line.constData(), line.size());
    limitRuleMatches(subject);
    OnigRegion64* region = threadOnigRegion();
    const int64_t end = line.size();
    for (const CompleteTrigger* trigger : triggers) {
        // Searches backward from the last byte toward the start of the line, so the match that
        // starts nearest the caret is found. It counts only if it ends exactly at the caret.
        const int64_t m = onigSearch(subject, trigger->pattern, end, end - 1, 0, region);
        if (m < 0 || region->num_regs < 1 || region->end[0] != end)
            continue;
        int64_t span = std::min<int64_t>(end - m, region->end[0] - region->beg[0]);
        MatchedNamedGroups named;
        named.region = region;
        onigForeachName(trigger->pattern.get(), collectMatchedNamedGroups, &named);
        int64_t triggerStart = -1;
        int64_t triggerLength = 0;
        // A "trigger" group at the start of the match is a mark such as a dot and not part of what
        // is filtered. If ".ba" matches at the end of "foo.ba" with "." as that group, span drops
        // from 3 to 2 and the filter is "ba".
        for (const MatchedNamedGroup& group : named.groups)
            if (group.name == "trigger" && group.begin == m && group.end > group.begin) {
                triggerStart = lineStart + group.begin;
                triggerLength = group.end - group.begin;
                span -= triggerLength;
            }
        const QByteArray filter = document.TextToUtf8(line.right(int(span)));
        fuzzy->setPattern(filter.toStdString());
        const int r = trigger->region();
        bool predicted = false;
        if (triggerStart >= 0) {
            // Next-word prediction: words that followed the same word and mark elsewhere.
            const int before = int(wordIndex.runFromPosition(triggerStart - 1));
            const uint32_t v0 = wordIndex.valueOfRun(before);
            // A prediction needs a word that ends right where the mark begins.
            if (triggerStart > 0 && isWord(v0) && wordIndex.runEnd(before) == triggerStart) {
                const QByteArray w0 = textOf(wordIndex.runStart(before), triggerStart);
                const QByteArray mark = textOf(triggerStart, triggerStart + triggerLength);
                const int l0 = int(v0 & LanguageBits);
                const int r0 = int(regionField(v0)) - 2;
                const bool pulls = pullOf(l0, r0);
                const int runs = wordIndex.runs();
                for (int run = 0; run < runs; ++run) {
                    const uint32_t v = wordIndex.valueOfRun(run);
                    // Comparing the hash first avoids fetching text for nearly every run of the
                    // document; the texts are compared below, as hashes can collide.
                    if (run == before || (v >> HashShift) != (v0 >> HashShift) || !isWord(v))
                        continue;
                    const int lang = int(v & LanguageBits);
                    const int reg = int(regionField(v)) - 2;
                    if (!((lang == l0 && reg == r0) || (pulls && pushOf(lang, reg))))
                        continue;
                    const int64_t runEnd = wordIndex.runEnd(run);
                    if (textOf(wordIndex.runStart(run), runEnd) != w0 || textOf(runEnd, runEnd + triggerLength) != mark)
                        continue;
                    const int next = int(wordIndex.runFromPosition(runEnd + triggerLength));
                    const uint32_t nv = wordIndex.valueOfRun(next);
                    // The following word must start directly after the mark. With "foo.bar"
                    // elsewhere in the document, typing "foo.ba" predicts "bar".
                    if (!isWord(nv) || wordIndex.runStart(next) != runEnd + triggerLength)
                        continue;
                    const QByteArray word = textOf(wordIndex.runStart(next), wordIndex.runEnd(next));
                    const int score = fuzzy->match(document.TextToUtf8(word).toStdString());
                    if (score < MinPredictionScore)
                        continue;
                    Candidate candidate;
                    candidate.score = score * 100.0;
                    add(CandidateKey{decode(word), regionField(nv) - 2, nv & LanguageBits}, candidate);
                    // One prediction is enough to leave out the document words, word lists and
                    // snippets below.
                    predicted = true;
                }
            }
        }
        if (!predicted) {
            // Document words.
            const bool pulls = pullOf(language, r);
            const std::string pattern = filter.toStdString();
            uint64_t needed = letterBits(pattern.data(), int64_t(pattern.size()));
            // With no bits needed, the letter test lets every entry through.
            if (needed == ~uint64_t(0))
                needed = 0; // a pattern beyond 7 bits is left to the matcher
            // Whether a region pushes, asked once per language and region.
            std::map<uint32_t, bool> pushes;
            auto pushesOf = [&](int lang, int reg) {
                auto [slot, added] = pushes.try_emplace((uint32_t(lang) << 16) | uint32_t(reg), false);
                if (added)
                    slot->second = pushOf(lang, reg);
                return slot->second;
            };
            // One pass over the set offers each entry at most once.
            for (WordEntry& entry : wordSet) {
                if (!((entry.language == language && entry.region == r) || (pulls && pushesOf(entry.language, entry.region))))
                    continue;
                // The word lacks a letter of the pattern: for "fb", "foo" is passed over here
                // because it has no b.
                if ((entry.letters & needed) != needed)
                    continue;
                // Leaves out the unfinished word at the caret. If the same word also stands
                // elsewhere it is not fresh, and is offered.
                if (entry.fresh && entry.word == current)
                    continue;
                const int score = entry.utf8.empty() ? fuzzy->match(document.TextToUtf8(entry.word).toStdString())
                                                     : fuzzy->match(entry.utf8);
                if (score < MinScore)
                    continue;
                Candidate candidate;
                candidate.score = score * 100.0;
                // Decoded on first use and then kept in the set, so later queries with the same
                // codec skip it.
                if (entry.display.isNull()) {
                    entry.display = decode(entry.word);
                    entry.folded = entry.display.toCaseFolded();
                }
                add(CandidateKey{entry.display, entry.folded, entry.region, entry.language}, candidate);
            }
            // Word lists of the trigger's region.
            if (size_t(r) < rules->regions.size())
                for (const WordList* words : rules->regions[size_t(r)]->lists)
                    for (const QByteArray& text : words->texts) {
                        const int score = fuzzy->match(text.toStdString());
                        if (score < MinScore)
                            continue;
                        Candidate candidate;
                        // The factors rank the sources when the matcher rates them alike: a match
                        // of 50 becomes 5000 for a document word, 5250 for a list word and 5500
                        // for a snippet.
                        candidate.score = score * 105.0;
                        CandidateKey key{QString::fromUtf8(text), uint32_t(r), uint32_t(language)};
                        if (!words->prepend.isEmpty() || !words->append.isEmpty()) {
                            // The shown text stays plain while the inserted one is wrapped: "div"
                            // with "<" and ">" inserts "<div>". It replaces an equal document
                            // word, which would insert the bare text.
                            candidate.detail = candidate.insertText = words->prepend + text + words->append;
                            candidate.replaces = true;
                        }
                        add(std::move(key), candidate);
                    }
            // Snippets.
            const SnippetList& snippets = languageRecord->snippets;
            for (const LanguageSnippet& snippet : snippets.snippets) {
                // A selector index that is negative or out of range leaves the snippet without a
                // scope condition.
                if (snippet.selector >= 0 && size_t(snippet.selector) < snippets.selectors.size()
                    && !selectorMatches(snippets.selectors[size_t(snippet.selector)], path))
                    continue;
                const int score = fuzzy->match(snippet.trigger.toStdString());
                if (score < MinScore)
                    continue;
                Candidate candidate;
                candidate.score = score * 110.0;
                candidate.snippet = true;
                candidate.snippetTemplate = snippet.snippetTemplate;
                candidate.detail = snippet.name;
                add(CandidateKey{QString::fromUtf8(snippet.trigger), 2, uint32_t(language)}, candidate);
            }
        }
        if (span > list->prefixLength) {
            // The length counts bytes in the document, while the prefix beside it is the same text
            // in UTF-8, so the two can differ in size.
            list->prefixLength = int32_t(span);
            list->prefix = filter;
        }
        // The first trigger that matches up to the caret settles the query, even if it brought no
        // candidates.
        break;
    }
    if (candidates.empty())
        return nullptr;
    // Folding comes before ranking, so the ranking works on one score for each key.
    foldCandidates(candidates);

    // Ranking: words near the caret and frequent around it rank higher.
    struct Seen
    {
        int distance = std::numeric_limits<int>::max();
        int count = 0;
    };
    // Keyed by the decoded text alone, so a word counts here whatever its region or language.
    QHash<QString, Seen> seen;
    const int runs = wordIndex.runs();
    for (int i = std::max(0, atRun - RankingReach); i < std::min(runs, atRun + RankingReach); ++i) {
        if (i == atRun || !isWord(wordIndex.valueOfRun(i)))
            continue;
        Seen& record = seen[decode(textOf(wordIndex.runStart(i), wordIndex.runEnd(i)))];
        // Words before the caret start at 1 and words after it at 2, which favors the text above
        // slightly and keeps the division below from meeting 0. Two runs back gives 2, two runs
        // ahead gives 3.
        record.distance = std::min(record.distance, i < atRun ? atRun - i : i - atRun + 1);
        ++record.count;
    }
    double best = 0;
    for (auto& [key, candidate] : candidates) {
        const double s = candidate.score;
        // How good the match is for the length of the text: the same score counts for less on a
        // longer word. The max keeps an empty text from dividing by 0.
        const double q = std::sqrt(s / (MinScore * std::max(1, int(key.display.size())) * 100.0));
        double p = 0;
        double f = 0;
        auto found = seen.constFind(key.display);
        if (found != seen.constEnd()) {
            // Nearness and frequency fall off slowly: distance 4 gives 0.5, and 2 occurrences give
            // 0.2.
            p = std::sqrt(1.0 / found->distance);
            f = std::sqrt(found->count / 50.0);
        }
        // With no word at the caret, a text seen nearby is ranked by nearness and frequency alone.
        // Otherwise the match score is weighted: 5000 with p 0.5, q 0.8 and f 0.2 becomes about
        // 3100.
        if (current.isEmpty() && (p > 0 || f > 0))
            candidate.score = std::trunc((0.1 * f + 0.4 * p) * 100);
        else
            candidate.score = std::trunc((0.4 * p + 0.5 * q + 0.1 * f) * s);
        // A text accepted before gains a fifth, but only if that puts it above the best so far in
        // key order. With a best of 3000, 2600 rises to 3120 while 2400 stays, as 2880 is not
        // enough.
        const double boosted = std::trunc(candidate.score * 1.2);
        if (boosted > best && accepted.count(key.display))
            candidate.score = boosted;
        best = std::max(best, candidate.score);
    }
    list->items.reserve(candidates.size());
    // Items go out in key order, not by score. The clamp keeps the conversion of the score to an
    // unsigned number within range.
    for (auto& [key, candidate] : candidates) {
        CompletionItem item(key.display, candidate.snippetTemplate, key.language, key.group,
                            uint32_t(std::clamp(candidate.score, 0.0, double(MaxScore))));
        item.detail = candidate.detail;
        item.icon = candidate.icon;
        item.insertText = candidate.insertText;
        if (candidate.snippet)
            item.flags |= CompletionItem::SnippetFlag;
        list->items.push_back(std::move(item));
    }
    return list;
}

} // namespace Lang
