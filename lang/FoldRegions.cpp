// The region map of a fold build: which token runs open, continue or close which fold region.
#include "lang/FoldAnalyzer.h"

#include "document/Document.h"
#include "lang/FoldRules.h"
#include "lang/FoldValues.h"
#include "lang/TagTokens.h"

#include <QByteArray>

namespace Lang {

// The fold token layer read as tag tokens.
class FoldTagReader : public TagTokenReader
{
public:
    // limit is read once, so analysed() measures against the same position for the reader's whole
    // life. The reader holds a reference to the analyzer and must not outlive it.
    explicit FoldTagReader(const FoldAnalyzer& owner, uint32_t k)
        : analyzer(owner), caseSensitive(owner.definitionOf(k).caseSensitive), limit(owner.resumePosition.load())
    {
    }
    int runCount() const override { return analyzer.tokens.runs.runs(); }
    uint32_t languageOf(int run) const override { return FoldWord::language(analyzer.wordOfRun(run)); }
    // The pattern index is cast as it is, so TagPart must number its parts the way a tag rule's
    // patterns are numbered. Runs of other rule kinds read as Other.
    TagPart partOf(int run) const override
    {
        const uint32_t word = analyzer.wordOfRun(run);
        return FoldWord::kind(word) == FoldRule::Tag ? TagPart(FoldWord::pattern(word)) : TagPart::Other;
    }
    uint32_t ruleOf(int run) const override { return FoldWord::rule(analyzer.wordOfRun(run)); }
    bool analysed(int run) const override { return analyzer.tokens.runs.runStart(run) < limit; }
    bool ruleHasOpen(uint32_t rule) const override
    {
        const FoldRule* tagRule = analyzer.definition.ruleAt(rule);
        return tagRule && (tagRule->word & FoldRule::HasOpenBit);
    }
    // Lower-cases the name unless language k is case-sensitive, so that names can be compared byte
    // for byte. A negative run gives an empty name.
    QByteArray nameOf(int run) const override
    {
        if (run < 0)
            return QByteArray();
        const auto& runs = analyzer.tokens.runs;
        const QByteArray name = QByteArray::fromStdString(analyzer.document.GetTextRange(runs.runStart(run), runs.runEnd(run)));
        return caseSensitive ? name : name.toLower();
    }

private:
    const FoldAnalyzer& analyzer;
    bool caseSensitive;
    int64_t limit;
};

// The value's two low bits are not part of the id. wordTable answers for the ids it covers; ids
// past its end go to the definition's table.
uint32_t FoldAnalyzer::wordOfRun(int run) const
{
    const uint32_t id = tokens.runs.valueOfRun(run) >> 2;
    return id < wordTable.size() ? wordTable[id] : definition.tokenValues.value(int(id));
}

// Tries each token run of language k against the regions whose head is its rule, in definition
// order, and writes the first that fits. regionSerial moves on only after a successful write, so a
// refused one uses up no number. False means cancelled; an empty stretch gives true.
bool FoldAnalyzer::findRegions(uint32_t k, int64_t start, int64_t end)
{
    using namespace FoldRegionValue;
    const Fold& fold = definitionOf(k);
    int coveredUntil = -1;
    if (end <= start)
        return true;
    const int firstRun = int(tokens.runs.runFromPosition(start));
    const int lastRun = int(tokens.runs.runFromPosition(end - 1));
    for (int r = firstRun; r <= lastRun; ++r) {
        if (checkCancel())
            return false;
        const uint32_t w = wordOfRun(r);
        const uint32_t pattern = FoldWord::pattern(w);
        const uint32_t kind = FoldWord::kind(w);
        if (pattern < FoldRule::Begin || pattern > FoldRule::End || kind <= FoldRule::Mask)
            continue;
        if (FoldWord::language(w) != k)
            continue;
        const bool singleLike = kind == FoldRule::Single || kind == FoldRule::Scope;
        // Closing tokens of blocks and tags are reached from their opening, so only Begin counts
        // for them; branch blocks and scopes are taken at each of their patterns.
        if (kind != FoldRule::BranchBlock && kind != FoldRule::Scope && pattern != FoldRule::Begin)
            continue;
        // Runs up to coveredUntil lie in a written span or in an opaque region. Only single and
        // scope tokens are still tried there, and writeSpan() refuses them where a run is already
        // held.
        if (r > coveredUntil)
            coveredUntil = -1;
        else if (!singleLike)
            continue;
        const uint32_t ruleIndex = FoldWord::rule(w);
        for (size_t c = 1; c < fold.regions.size(); ++c) {
            const FoldRegion& region = *fold.regions[c];
            if (!region.head || uint32_t(region.head->index()) != ruleIndex)
                continue;
            const uint32_t regionIndex = uint32_t(c);
            if (singleLike) {
                const int last = matchSuffix(r, region, k);
                if (last < 0)
                    continue;
                const uint64_t value = make(regionSerial + 1, kind == FoldRule::Single ? SingleForm : ScopeForm, NoPart,
                                            regionIndex, ruleIndex, k);
                if (!writeSpan(r, last, value))
                    continue;
                ++regionSerial;
                coveredUntil = std::max(coveredUntil, last);
                break;
            }
            if (kind == FoldRule::Block) {
                const int first = matchPrefix(r, region, k);
                if (first < 0)
                    continue;
                // Opening and closing share this serial, which marks the two spans as one pair.
                // The parts of a branch block each take their own instead.
                const uint64_t serialNumber = regionSerial + 1;
                if (!writeSpan(first, r, make(serialNumber, PairForm, Opening, regionIndex, ruleIndex, k)))
                    continue;
                ++regionSerial;
                coveredUntil = std::max(coveredUntil, r);
                const int blockEnd = findBlockEnd(r, *region.head, k);
                const int suffixLast = blockEnd >= 0 ? matchSuffix(blockEnd, region, k) : -1;
                if (suffixLast >= 0) {
                    writeSpan(blockEnd, suffixLast, make(serialNumber, PairForm, Closing, regionIndex, ruleIndex, k));
                    if (region.opaque())
                        coveredUntil = std::max(coveredUntil, suffixLast);
                } else if (blockEnd < 0 && region.opaque()) {
                    // An opaque block with no end covers the rest of the runs scanned. If the end
                    // is there but its suffix fails, nothing more is covered and the inside is
                    // scanned as usual.
                    coveredUntil = lastRun;
                }
                break;
            }
            if (kind == FoldRule::BranchBlock) {
                int first = r;
                int last = r;
                uint32_t part = Middle;
                // The opening reaches back over the prefix and the closing forward over the
                // suffix; a middle token stands alone.
                if (pattern == FoldRule::Begin) {
                    first = matchPrefix(r, region, k);
                    part = Opening;
                } else if (pattern == FoldRule::End) {
                    last = matchSuffix(r, region, k);
                    part = Closing;
                }
                if (first < 0 || last < 0)
                    continue;
                if (!writeSpan(first, last, make(regionSerial + 1, BranchForm, part, regionIndex, ruleIndex, k)))
                    continue;
                ++regionSerial;
                coveredUntil = std::max(coveredUntil, last);
                break;
            }
            if (kind == FoldRule::Tag) {
                const FoldTagReader reader(*this, k);
                const TagFlags flags;
                const TagInfo tag = classifyTag(reader, r, k, flags);
                if (tag.kind != TagClass::Opening && tag.kind != TagClass::SelfClosing)
                    continue;
                const int first = matchPrefix(r, region, k);
                if (first < 0)
                    continue;
                if (tag.kind == TagClass::SelfClosing) {
                    // A self-closing tag has no body, so prefix, tag and suffix become one single
                    // span.
                    const int last = matchSuffix(tag.last, region, k);
                    if (last < 0 || !writeSpan(first, last, make(regionSerial + 1, SingleForm, NoPart, regionIndex, ruleIndex, k)))
                        continue;
                    ++regionSerial;
                    coveredUntil = std::max(coveredUntil, last);
                    break;
                }
                const uint64_t serialNumber = regionSerial + 1;
                if (!writeSpan(first, tag.last, make(serialNumber, PairForm, Opening, regionIndex, ruleIndex, k)))
                    continue;
                ++regionSerial;
                coveredUntil = std::max(coveredUntil, tag.last);
                const TagInfo closing = findClosingTag(reader, tag, k, flags);
                const int suffixLast = closing.first >= 0 ? matchSuffix(closing.last, region, k) : -1;
                if (suffixLast >= 0) {
                    writeSpan(closing.first, suffixLast, make(serialNumber, PairForm, Closing, regionIndex, ruleIndex, k));
                    if (region.opaque())
                        coveredUntil = std::max(coveredUntil, suffixLast);
                } else if (closing.first < 0 && region.opaque()) {
                    coveredUntil = lastRun;
                }
                break;
            }
        }
    }
    return true;
}

// Turns runs into text positions for the map. False, for an empty stretch, a run already held or a
// start before the build's first run, makes findRegions() try the next region.
bool FoldAnalyzer::writeSpan(int first, int last, uint64_t value)
{
    const int64_t start = tokens.runs.runStart(first);
    const int64_t end = tokens.runs.runEnd(last);
    if (end <= start)
        return false;
    return regionRuns->write(first, last, start, end, value);
}

// Walks from run by step, matching one Single token of language k per rule, and returns the last
// run reached or -1. No rules gives run itself. For two prefix rules at run 10 with a blank at 9,
// it checks runs 8 and 7 and returns 7.
int FoldAnalyzer::matchSequence(int run, const std::vector<const FoldRule*>& rules, int step, uint32_t k) const
{
    int at = run;
    const int count = tokens.runs.runs();
    for (const FoldRule* rule : rules) {
        at += step;
        if (at < 0 || at >= count)
            return -1;
        uint32_t w = wordOfRun(at);
        // One stretch of blank plain text may stand between the tokens.
        if (FoldWord::kind(w) == FoldWord::PlainKind && FoldWord::language(w) == k
            && isBlank(tokens.runs.runStart(at), tokens.runs.runEnd(at))) {
            at += step;
            if (at < 0 || at >= count)
                return -1;
            w = wordOfRun(at);
        }
        if (FoldWord::language(w) != k || FoldWord::kind(w) != FoldRule::Single
            || FoldWord::rule(w) != uint32_t(rule->index()))
            return -1;
    }
    return at;
}

int FoldAnalyzer::matchPrefix(int run, const FoldRegion& region, uint32_t k) const
{
    return matchSequence(run, region.prefix, -1, k);
}

int FoldAnalyzer::matchSuffix(int run, const FoldRegion& region, uint32_t k) const
{
    return matchSequence(run, region.suffix, 1, k);
}

// Walks forward with a stack of open blocks and returns the Middle or End that closes the one at
// run, or -1. Pairs met on the way are cached: with Begin at 3 and 5 and End at 8 and 12 of one
// rule, 5 gets 8 and 3 gets 12, so a later call for 5 needs no walk.
int FoldAnalyzer::findBlockEnd(int run, const FoldRule& rule, uint32_t k)
{
    if (cachedBlockEnd(run) != Unknown)
        return cachedBlockEnd(run);
    const bool isolable = rule.isolable();
    std::vector<std::pair<int, uint32_t>>& open = openBlocks;
    open.assign(1, {run, uint32_t(rule.index())});
    const int count = tokens.runs.runs();
    int answer = -1;
    for (int at = run + 1; at < count && !open.empty(); ++at) {
        if ((at & 0x3FF) == 0 && checkCancel())
            break;
        const uint32_t w = wordOfRun(at);
        const uint32_t language = FoldWord::language(w);
        // A lower language index means the stretch of language k is over; tokens with a higher
        // index are stepped over below.
        if (language < k)
            break;
        const uint32_t kind = FoldWord::kind(w);
        if (language != k || (kind != FoldRule::Block && kind != FoldRule::BranchBlock))
            continue;
        const uint32_t ruleIndex = FoldWord::rule(w);
        const FoldRule* other = definitionOf(k).ruleAt(ruleIndex);
        const bool otherIsolable = other && other->isolable();
        // An isolable rule pairs with its own tokens alone; the others must nest among themselves
        // and ignore isolable ones.
        if (isolable ? ruleIndex != uint32_t(rule.index()) : otherIsolable)
            continue;
        const uint32_t pattern = FoldWord::pattern(w);
        if (pattern == FoldRule::Begin) {
            open.emplace_back(at, ruleIndex);
            continue;
        }
        if (pattern != FoldRule::Middle && pattern != FoldRule::End)
            continue;
        // A closing token that does not fit the innermost open block breaks the nesting, so the
        // blocks still open get no end.
        if (open.back().second != ruleIndex)
            break;
        const int begin = open.back().first;
        open.pop_back();
        cacheBlockEnd(begin, at);
        if (open.empty()) {
            answer = at;
            break;
        }
        // Inside an outer block, a Middle token closes one part and opens the next, which waits
        // for its own end.
        if (pattern == FoldRule::Middle)
            open.emplace_back(at, ruleIndex);
    }
    for (const auto& left : open)
        if (cachedBlockEnd(left.first) == Unknown)
            cacheBlockEnd(left.first, -1);
    cacheBlockEnd(run, answer);
    return answer;
}

// Unknown means not searched yet, while a cached -1 means searched and without an end.
int FoldAnalyzer::cachedBlockEnd(int run) const
{
    const int64_t at = int64_t(run) - blockEndBase;
    return at >= 0 && at < int64_t(blockEndCache.size()) ? blockEndCache[size_t(at)] : Unknown;
}

// Slots count from blockEndBase and the cache grows as needed: with base 100 and an empty cache,
// run 103 makes it four long, the first three Unknown. Runs before the base are not kept.
void FoldAnalyzer::cacheBlockEnd(int run, int end)
{
    const int64_t at = int64_t(run) - blockEndBase;
    if (at < 0)
        return;
    if (at >= int64_t(blockEndCache.size()))
        blockEndCache.resize(size_t(at) + 1, Unknown);
    blockEndCache[size_t(at)] = end;
}

} // namespace Lang
