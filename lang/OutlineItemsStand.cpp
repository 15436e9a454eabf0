// Telling, from the text around the edits alone, that a whole build would find the shown items
// again. The items are made from the outline tokens (their kinds, rules and places), the text of
// the items' own tokens, tag names, and whether the text between a head and its prefix or suffix
// is blank. When the rescan wrote back the tokens it removed and no changed text reached an
// item, a tag or such a gap, none of that changed.
#include "lang/OutlineAnalyzer.h"

#include "document/Document.h"
#include "lang/OutlineRules.h"

#include <algorithm>
#include <mutex>

namespace Lang {

namespace {

// A gap longer than this many runs is taken as changed rather than walked.
constexpr int GapRunLimit = 64;

} // namespace

bool OutlineAnalyzer::itemsStandAsShown()
{
    if (!publishedTreeFromItems || !shownWhole || !tokensAsShown.recorded())
        return false;
    const int64_t length = document.Length();
    if (resumePosition.load() < length)
        return false;
    const std::vector<LanguageRunInfo> runs = TokenScanner::languageRunsOf(document);
    if (runs.size() != 1 || runs[0].index != 0)
        return false;
    const OutlineChangedStretch& edited = tokensAsShown.edited();
    if (!edited.empty()) {
        if (!tokensAsShown.covers(edited.startPosition(), edited.endPosition()))
            return false;
        // Text typed right beside a token or an item may have joined it.
        const int64_t from = std::max<int64_t>(0, edited.startPosition() - 1);
        const int64_t to = std::min(length, edited.endPosition() + 1);
        if (anyTagRule && OutlineTokenRecord::holdsToken(tokens, from, to))
            return false;
        {
            std::lock_guard<SpinLock> guard(lock);
            if (holdsItem(pendingItems ? *pendingItems : *publishedItems, from, to))
                return false;
        }
        if (gapMayHaveTurned(from, to))
            return false;
    }
    return tokensAsShown.holdsAgain(tokens);
}

bool OutlineAnalyzer::gapMayHaveTurned(int64_t from, int64_t to) const
{
    if (headsPrefixedRegion.empty() && !anySuffix)
        return false;
    const WideningSkipRunStyles& runs = tokens.runs;
    const int count = runs.runs();
    auto isToken = [&](int run) { return OutlineTokenRecord::isToken(tokens.wordOfRun(run)); };
    // Each gap between two tokens (possibly empty) that reaches [from, to], from the token
    // holding `from` or the last one before it.
    int before = int(runs.runFromPosition(from));
    for (int walked = 0; before >= 0 && !isToken(before); --before)
        if (++walked > GapRunLimit)
            return true;
    for (;;) {
        int after = before + 1;
        for (; after < count && !isToken(after); ++after)
            if (after - before > GapRunLimit)
                return true;
        const int64_t gapStart = before >= 0 ? runs.runEnd(before) : 0;
        const int64_t gapEnd = after < count ? runs.runStart(after) : runs.length();
        if (gapStart > to)
            return false;
        const uint32_t nextRule = after < count ? OutlineWord::rule(tokens.wordOfRun(after)) : 0;
        const bool prefixGap = after < count && nextRule < headsPrefixedRegion.size() && headsPrefixedRegion[nextRule];
        const bool suffixGap = anySuffix && before >= 0;
        if (gapEnd >= from && (prefixGap || suffixGap)) {
            // Text outside the changed stretch was there before the edits too: if some of it is
            // not blank, the gap was not blank before and is not now. An empty gap may have
            // been a blank or a non-blank one.
            const OutlineChangedStretch& edited = tokensAsShown.edited();
            const int64_t changedStart = std::clamp(edited.startPosition(), gapStart, gapEnd);
            const int64_t changedEnd = std::clamp(edited.endPosition(), gapStart, gapEnd);
            if (document.IsRangeBlank(gapStart, changedStart) && document.IsRangeBlank(changedEnd, gapEnd))
                return true;
        }
        if (after >= count)
            return false;
        before = after;
    }
}

} // namespace Lang
