// The region map of a fold build: which token runs open, continue or close which fold region.
#include "lang/FoldAnalyzer.h"

#include "document/Document.h"
#include "document/RunStyles.h"
#include "lang/FoldRules.h"
#include "lang/FoldValues.h"

#include <QByteArray>

namespace Lang {

namespace {

enum TagClass { OpeningTag = 0, ClosingTag = 1, SelfClosingTag = 2, NamelessTag = 3, MalformedTag = 4, IncompleteTag = 5 };

bool isTagKind(uint32_t word) { return FoldWord::kind(word) == FoldRule::Tag; }

} // namespace

uint32_t FoldAnalyzer::wordOfRun(int run) const
{
    const uint32_t id = tokens.runs.valueOfRun(run) >> 2;
    return id < wordTable.size() ? wordTable[id] : definition.tokenValues.value(int(id));
}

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
        if (kind != FoldRule::BranchBlock && kind != FoldRule::Scope && pattern != FoldRule::Begin)
            continue;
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
                    coveredUntil = lastRun;
                }
                break;
            }
            if (kind == FoldRule::BranchBlock) {
                int first = r;
                int last = r;
                uint32_t part = Middle;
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
                int tagFirst = r;
                int tagLast = r;
                int keyword = -1;
                const int tagClass = classifyTag(r, k, tagFirst, tagLast, keyword);
                if (tagClass != OpeningTag && tagClass != SelfClosingTag)
                    continue;
                const int first = matchPrefix(r, region, k);
                if (first < 0)
                    continue;
                if (tagClass == SelfClosingTag) {
                    const int last = matchSuffix(tagLast, region, k);
                    if (last < 0 || !writeSpan(first, last, make(regionSerial + 1, SingleForm, NoPart, regionIndex, ruleIndex, k)))
                        continue;
                    ++regionSerial;
                    coveredUntil = std::max(coveredUntil, last);
                    break;
                }
                const uint64_t serialNumber = regionSerial + 1;
                if (!writeSpan(first, tagLast, make(serialNumber, PairForm, Opening, regionIndex, ruleIndex, k)))
                    continue;
                ++regionSerial;
                coveredUntil = std::max(coveredUntil, tagLast);
                int closeLast = -1;
                const int closeFirst = findClosingTag(tagFirst, tagLast, keyword, *region.head, k, closeLast);
                const int suffixLast = closeFirst >= 0 ? matchSuffix(closeLast, region, k) : -1;
                if (suffixLast >= 0) {
                    writeSpan(closeFirst, suffixLast, make(serialNumber, PairForm, Closing, regionIndex, ruleIndex, k));
                    if (region.opaque())
                        coveredUntil = std::max(coveredUntil, suffixLast);
                } else if (closeFirst < 0 && region.opaque()) {
                    coveredUntil = lastRun;
                }
                break;
            }
        }
    }
    return true;
}

bool FoldAnalyzer::writeSpan(int first, int last, uint64_t value)
{
    const int64_t start = tokens.runs.runStart(first);
    const int64_t end = tokens.runs.runEnd(last);
    if (end <= start)
        return false;
    const int run = int(regionRuns->RunFromPosition(start));
    if (regionRuns->ValueOfRun(run) != 0 || regionRuns->RunEnd(run) < end)
        return false;
    regionRuns->FillRange(start, value, end - start);
    return true;
}

int FoldAnalyzer::matchPrefix(int run, const FoldRegion& region, uint32_t k) const
{
    int at = run;
    for (const FoldRule* rule : region.prefix) {
        --at;
        if (at < 0)
            return -1;
        uint32_t w = wordOfRun(at);
        if (FoldWord::kind(w) == FoldWord::PlainKind && FoldWord::language(w) == k
            && isBlank(tokens.runs.runStart(at), tokens.runs.runEnd(at))) {
            if (--at < 0)
                return -1;
            w = wordOfRun(at);
        }
        if (FoldWord::language(w) != k || FoldWord::kind(w) != FoldRule::Single
            || FoldWord::rule(w) != uint32_t(rule->index()))
            return -1;
    }
    return at;
}

int FoldAnalyzer::matchSuffix(int run, const FoldRegion& region, uint32_t k) const
{
    int at = run;
    const int count = tokens.runs.runs();
    for (const FoldRule* rule : region.suffix) {
        if (++at >= count)
            return -1;
        uint32_t w = wordOfRun(at);
        if (FoldWord::kind(w) == FoldWord::PlainKind && FoldWord::language(w) == k
            && isBlank(tokens.runs.runStart(at), tokens.runs.runEnd(at))) {
            if (++at >= count)
                return -1;
            w = wordOfRun(at);
        }
        if (FoldWord::language(w) != k || FoldWord::kind(w) != FoldRule::Single
            || FoldWord::rule(w) != uint32_t(rule->index()))
            return -1;
    }
    return at;
}

int FoldAnalyzer::findBlockEnd(int run, const FoldRule& rule, uint32_t k)
{
    const auto cached = blockEndCache.find(run);
    if (cached != blockEndCache.end())
        return cached->second;
    const bool isolable = rule.isolable();
    std::vector<std::pair<int, uint32_t>> open{{run, uint32_t(rule.index())}}; // run, rule index
    const int count = tokens.runs.runs();
    int answer = -1;
    for (int at = run + 1; at < count && !open.empty(); ++at) {
        if ((at & 0x3FF) == 0 && checkCancel())
            break;
        const uint32_t w = wordOfRun(at);
        const uint32_t language = FoldWord::language(w);
        if (language < k)
            break;
        const uint32_t kind = FoldWord::kind(w);
        if (language != k || (kind != FoldRule::Block && kind != FoldRule::BranchBlock))
            continue;
        const uint32_t ruleIndex = FoldWord::rule(w);
        const FoldRule* other = definitionOf(k).ruleAt(ruleIndex);
        const bool otherIsolable = other && other->isolable();
        if (isolable ? ruleIndex != uint32_t(rule.index()) : otherIsolable)
            continue;
        const uint32_t pattern = FoldWord::pattern(w);
        if (pattern == FoldRule::Begin) {
            open.emplace_back(at, ruleIndex);
            continue;
        }
        if (pattern != FoldRule::Middle && pattern != FoldRule::End)
            continue;
        if (open.back().second != ruleIndex)
            break;
        const int begin = open.back().first;
        open.pop_back();
        blockEndCache[begin] = at;
        if (open.empty()) {
            answer = at;
            break;
        }
        if (pattern == FoldRule::Middle)
            open.emplace_back(at, ruleIndex);
    }
    for (const auto& left : open)
        blockEndCache.emplace(left.first, -1);
    blockEndCache[run] = answer;
    return answer;
}

int FoldAnalyzer::classifyTag(int run, uint32_t k, int& first, int& last, int& keyword) const
{
    const int count = tokens.runs.runs();
    const uint32_t ruleIndex = FoldWord::rule(wordOfRun(run));
    // Back to the tag's begin token when started inside a tag.
    first = run;
    while (FoldWord::pattern(wordOfRun(first)) != FoldRule::Begin) {
        int before = first - 1;
        while (before >= 0 && !isTagKind(wordOfRun(before)) && FoldWord::language(wordOfRun(before)) >= k)
            --before;
        if (before < 0 || FoldWord::language(wordOfRun(before)) != k || !isTagKind(wordOfRun(before)))
            return IncompleteTag;
        first = before;
    }
    int decided = -1;
    bool malformed = false;
    int names = 0;
    keyword = -1;
    last = -1;
    const int64_t analysed = resumePosition.load();
    for (int at = first + 1; at < count; ++at) {
        if (tokens.runs.runStart(at) >= analysed)
            return IncompleteTag;
        const uint32_t w = wordOfRun(at);
        const uint32_t language = FoldWord::language(w);
        if (language < k)
            return IncompleteTag;
        if (language != k || !isTagKind(w))
            continue;
        if (FoldWord::rule(w) != ruleIndex)
            return MalformedTag;
        const uint32_t pattern = FoldWord::pattern(w);
        if (pattern == FoldRule::End) {
            last = at;
            break;
        }
        switch (pattern) {
        case FoldRule::Keyword:
            ++names;
            keyword = at;
            break;
        case FoldRule::Open:
        case FoldRule::Self:
        case FoldRule::Close: {
            const int kind = pattern == FoldRule::Open ? OpeningTag : pattern == FoldRule::Self ? SelfClosingTag : ClosingTag;
            if (decided < 0)
                decided = kind;
            else
                malformed = true;
            break;
        }
        default:
            malformed = true; // a second begin before the end
            break;
        }
    }
    if (last < 0)
        return IncompleteTag;
    if (malformed)
        return MalformedTag;
    if (decided < 0) {
        const FoldRule* rule = definitionOf(k).ruleAt(ruleIndex);
        decided = rule && (rule->word & FoldRule::HasOpenBit) ? MalformedTag : OpeningTag;
    }
    if (names == 0)
        return decided == SelfClosingTag ? SelfClosingTag : NamelessTag;
    if (names > 1)
        return MalformedTag;
    return decided;
}

int FoldAnalyzer::findClosingTag(int openFirst, int openLast, int keyword, const FoldRule& rule, uint32_t k,
                                 int& closeLast) const
{
    Q_UNUSED(openFirst);
    const bool caseSensitive = definitionOf(k).caseSensitive;
    auto nameOf = [&](int run) {
        QByteArray name = QByteArray::fromStdString(document.GetTextRange(tokens.runs.runStart(run), tokens.runs.runEnd(run)));
        return caseSensitive ? name : name.toLower();
    };
    std::vector<std::pair<uint32_t, QByteArray>> open{{uint32_t(rule.index()), nameOf(keyword)}};
    const int count = tokens.runs.runs();
    for (int at = openLast + 1; at < count; ++at) {
        const uint32_t w = wordOfRun(at);
        const uint32_t language = FoldWord::language(w);
        if (language < k)
            return -1;
        if (language != k || !isTagKind(w) || FoldWord::pattern(w) != FoldRule::Begin)
            continue;
        if ((at & 0xFF) == 0 && cancelFlag && cancelFlag->load(std::memory_order_relaxed) != 0)
            return -1;
        int first = at;
        int last = at;
        int name = -1;
        const int tagClass = classifyTag(at, k, first, last, name);
        if (tagClass == IncompleteTag)
            return -1;
        if (last > at)
            at = last;
        const uint32_t tagRule = FoldWord::rule(w);
        if (tagClass == OpeningTag) {
            open.emplace_back(tagRule, nameOf(name));
        } else if (tagClass == ClosingTag) {
            if (open.back().first != tagRule || open.back().second != nameOf(name))
                return -1;
            open.pop_back();
            if (open.empty()) {
                closeLast = last;
                return first;
            }
        }
    }
    return -1;
}

} // namespace Lang
