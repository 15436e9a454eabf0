// Queries on the published fold levels, from any thread, each under the analyzer's lock.
#include "lang/FoldAnalyzer.h"

#include "lang/FoldRules.h"
#include "lang/FoldValues.h"

#include <mutex>

namespace Lang {

namespace {

uint32_t partOfWord(uint32_t word) { return FoldLevelWord::part(word); }

} // namespace

int FoldAnalyzer::levelCount() const
{
    std::lock_guard<SpinLock> guard(lock);
    return levels ? levels->levelCount() : 0;
}

// Takes no lock itself; callers hold it. The word's id sits above the two low bits of the run
// value. A missing layer or a run out of range gives 0, whose part and region are 0 as well.
uint32_t FoldAnalyzer::levelWordOfRun(int level, int run) const
{
    const WideningSkipRunStyles* layer = levels ? levels->level(level) : nullptr;
    if (!layer || run < 0 || run >= layer->runs())
        return 0;
    return definition.levelValues.value(int(layer->valueOfRun(run) >> 2));
}

// A block's header is the run just before its body and its footer the run just after: for body run
// 4, run 3 or run 5. It counts only with the wanted part and a region other than 0, else the
// answer is -1.
int FoldAnalyzer::partNeighbour(int run, int level, uint32_t part) const
{
    const WideningSkipRunStyles* layer = levels ? levels->level(level) : nullptr;
    if (!layer || (part != Header && part != Footer))
        return -1;
    const int other = part == Header ? run - 1 : run + 1;
    if (other < 0 || other >= layer->runs())
        return -1;
    const uint32_t word = levelWordOfRun(level, other);
    return FoldLevelWord::region(word) != 0 && partOfWord(word) == part ? other : -1;
}

// Gathers bits over the levels: 1 a body comes in from an earlier line, 2 a body goes on into the
// next, 4 such an incoming body ends here and none starts, 8 a body starts here. For a line from
// 100 to 120, body 80 to 105 gives 5; body 110 to 150 then sets 8 and 2 and clears 4, leaving 11.
// The other order gives 11 too.
uint8_t FoldAnalyzer::lineFoldFlags(int64_t line, int64_t lineStart, int64_t nextLineStart, int64_t lineCount) const
{
    std::lock_guard<SpinLock> guard(lock);
    if (!levels)
        return 0;
    const bool lastLine = line >= lineCount - 1;
    uint8_t flags = 0;
    for (int level = 0; level < levels->levelCount(); ++level) {
        const WideningSkipRunStyles* layer = levels->level(level);
        // Begins one position early so that a body ending exactly at lineStart is still seen; it
        // counts as reaching into the line.
        const int first = int(layer->runFromPosition(std::max<int64_t>(lineStart - 1, 0)));
        const int last = int(layer->runFromPosition(nextLineStart));
        for (int run = first; run <= last && run < layer->runs(); ++run) {
            const uint32_t word = levelWordOfRun(level, run);
            if (partOfWord(word) != Body)
                continue;
            const int64_t start = layer->runStart(run);
            const int64_t end = layer->runEnd(run);
            const bool reachesNext = end >= nextLineStart;
            if (start < lineStart && end >= lineStart) {
                flags |= 1;
                if (reachesNext && !lastLine)
                    flags |= 2;
                else if (!(flags & 8))
                    flags |= 4;
            } else if (start >= lineStart && start < nextLineStart) {
                flags = uint8_t((flags | 8) & ~4);
                if (reachesNext && !lastLine)
                    flags |= 2;
            }
            if (reachesNext)
                break;
        }
    }
    return flags;
}

// Needs levels set and run to be a body, which the callers check first. Without a header or footer
// the block begins or ends with the body. Only positions are worked out, so both line fields stay
// at -1.
void FoldAnalyzer::describeBlock(int level, int run, FoldBlockInfo& info) const
{
    const WideningSkipRunStyles* layer = levels->level(level);
    const uint32_t word = levelWordOfRun(level, run);
    info.closed = word & ClosedBit;
    info.bodyStart = layer->runStart(run);
    info.bodyEnd = layer->runEnd(run);
    const int header = partNeighbour(run, level, Header);
    const int footer = partNeighbour(run, level, Footer);
    info.blockStart = header >= 0 ? layer->runStart(header) : info.bodyStart;
    info.blockEnd = footer >= 0 ? layer->runEnd(footer) : info.bodyEnd;
    info.bodyStartLine = -1;
    info.bodyEndLine = -1;
}

// Finds the innermost block at position, a header or footer standing for its body, and caches it
// with the stretch it holds for. Calls with insideBodyOnly bypass the cache, since their answer
// depends on position lying strictly between the body's ends.
void FoldAnalyzer::foldRangeAt(int64_t position, FoldBlockInfo& info, int32_t insideBodyOnly)
{
    std::lock_guard<SpinLock> guard(lock);
    if (!insideBodyOnly && cacheValid && position >= cacheStart && position < cacheEnd) {
        info = cachedInfo;
        return;
    }
    FoldBlockInfo answer;
    int64_t windowStart = 0;
    int64_t windowEnd = INT64_MAX;
    // The second attempt looks one position back, so a position right at the end of a block still
    // finds it.
    for (int attempt = 0; attempt < 2 && answer.bodyStart < 0; ++attempt) {
        const int64_t at = position - attempt;
        if (at < 0 || !levels)
            break;
        for (int level = 0; level < levels->levelCount(); ++level) {
            const WideningSkipRunStyles* layer = levels->level(level);
            int run = int(layer->runFromPosition(at));
            if (attempt == 0) {
                // Narrows the window to text that meets the same run in every level: runs 0 to 100
                // and 20 to 60 leave 20 to 60.
                windowStart = std::max(windowStart, layer->runStart(run));
                windowEnd = std::min(windowEnd, layer->runEnd(run));
            }
            const uint32_t part = partOfWord(levelWordOfRun(level, run));
            if (part == Header)
                run += 1;
            else if (part == Footer)
                run -= 1;
            else if (part != Body)
                continue;
            if (run < 0 || run >= layer->runs() || partOfWord(levelWordOfRun(level, run)) != Body)
                continue;
            FoldBlockInfo block;
            describeBlock(level, run, block);
            if (insideBodyOnly && !(block.bodyStart < position && position < block.bodyEnd))
                continue;
            // The body that starts last is the innermost: of 10 to 90 and 30 to 50 around position
            // 40, the second wins.
            if (answer.bodyStart < 0 || block.bodyStart > answer.bodyStart)
                answer = block;
        }
    }
    info = answer;
    if (!insideBodyOnly) {
        cacheValid = true;
        cacheStart = levels && levels->levelCount() > 0 ? windowStart : 0;
        cacheEnd = levels && levels->levelCount() > 0 ? windowEnd : INT64_MAX;
        // The position before is read only when nothing holds position itself.
        if (answer.bodyStart < 0 || answer.bodyStart > position || answer.bodyEnd <= position)
            cacheValid = false;
        cachedInfo = answer;
    }
}

// Picks bodies by their start, both limits included: for 20 to 50, a body starting at 10 is left
// out even if it reaches in, and one starting at 50 is taken. Results come level by level, so they
// need not be in text order. A filter of 0 takes every body.
void FoldAnalyzer::foldRangesBetween(int64_t start, int64_t end, int32_t filterWord, std::vector<FoldRange>& ranges)
{
    ranges.clear();
    std::lock_guard<SpinLock> guard(lock);
    if (!levels)
        return;
    const uint32_t filter = uint32_t(filterWord) & FoldWordMask;
    for (int level = 0; level < levels->levelCount(); ++level) {
        const WideningSkipRunStyles* layer = levels->level(level);
        const int first = int(layer->runFromPosition(start));
        const int last = int(layer->runFromPosition(end));
        for (int run = first; run <= last && run < layer->runs(); ++run) {
            const uint32_t word = levelWordOfRun(level, run);
            const int64_t bodyStart = layer->runStart(run);
            if (partOfWord(word) != Body || bodyStart < start || bodyStart > end)
                continue;
            if (filter != 0 && (word & FoldWordMask) != filter)
                continue;
            FoldBlockInfo block;
            describeBlock(level, run, block);
            FoldRange range;
            range.blockStart = block.blockStart;
            range.blockEnd = block.blockEnd;
            range.bodyStart = block.bodyStart;
            range.bodyEnd = block.bodyEnd;
            range.level = word;
            ranges.push_back(range);
        }
    }
}

} // namespace Lang
