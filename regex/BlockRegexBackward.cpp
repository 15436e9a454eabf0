// The backward block search: the greatest start in [range, start] where the callback matcher
// finds a match, with that match and its groups. PCRE2 only searches forwards, so the walk takes
// windows of start positions that end at the last undecided start and double in size as they
// step back. Inside a window PCRE2 finds the first start where a match begins and searches
// again from the next character (starts, not match ends: matches at later starts may overlap
// the one found) until no start of the window is left; the last start found is the answer.
// Its groups are PCRE2's, as in the forward search, once a search from that start finds the
// match again (regex/Pcre2MatchRecheck.h); an empty match, a pattern with a capture history and
// a match not found again take one anchored attempt of the callback matcher.
//
// PCRE2 decides a start only where it sees every byte a match from there reads. The callback
// matcher decides the rest: starts whose match may run past the bytes PCRE2 was shown (a
// partial result), starts within the look-behind reach of a block's start, the end of the text
// and a start inside a character.
#include "regex/BlockRegexSearch.h"

#include "regex/CallbackEncoding.h"
#include "regex/MatchSubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternProgram.h"
#include "regex/PatternSearch.h"
#include "regex/Pcre2JitContext.h"
#include "regex/Pcre2MatchRecheck.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace {

// Start positions in the first window. Each window costs a PCRE2 scan of all of it, while the
// callback matcher stops at the match nearest to the start: a find-previous usually has one
// close by.
constexpr int64_t FirstWindow = 64;
constexpr int64_t LargestWindow = int64_t(1) << 20;

// Writes the groups of PCRE2's match over a block starting at blockStart into the region, as the
// callback matcher would; PCRE2's groups stand for the callback matcher's one for one.
int regionFromBlockMatch(OnigRegion64* region, const size_t* ovector, int pairs, int64_t blockStart)
{
    if (!region)
        return 0;
    if (const int r = onig_region64_resize(region, pairs))
        return r;
    onig_region64_clear(region);
    for (int group = 0; group < pairs; ++group) {
        const size_t from = ovector[2 * group];
        const size_t to = ovector[2 * group + 1];
        if (from == PCRE2_UNSET || to == PCRE2_UNSET)
            continue;
        region->beg[group] = blockStart + int64_t(from);
        region->end[group] = blockStart + int64_t(to);
    }
    return 0;
}

} // namespace

int64_t BlockRegexSearch::searchBackward(MatchSubject& subject, TextBlocks& blocks, int64_t end, int64_t start,
                                         int64_t range, OnigRegion64* region) const
{
    const PatternProgram* program = own.get();
    auto callback = [&](int64_t from, int64_t to) {
        return onig_search_cb(&subject, program, end, start, from, to, region);
    };
    if (start > end)
        return callback(start, range);
    // A code in PCRE2's UTF mode may only read well-formed UTF-8, which this walk does not check
    // (the forward search does, regex/BlockRegexUtf8Search.h): the callback matcher answers.
    uint32_t allOptions = 0;
    pcre2_pattern_info(code, PCRE2_INFO_ALLOPTIONS, &allOptions);
    if ((allOptions & PCRE2_UTF) != 0)
        return callback(start, range);
    range = std::max<int64_t>(range, 0);

    const CallbackEncoding* encoding = program->encoding;
    const bool singleByte = encoding->max_enc_len == 1;
    // The character stepping of the callback matcher's own backward search.
    auto headOf = [&](int64_t p) { return singleByte ? p : encoding->left_adjust_char_head_cb(&subject, 0, p); };
    auto previous = [&](int64_t p) { return p <= 0 ? int64_t(-1) : headOf(p - 1); };
    // The head after the character at head p, and the first head at or after p.
    auto next = [&](int64_t p) { return singleByte ? p + 1 : p + std::max(1, encoding->mbc_enc_len_cb(&subject, p)); };
    auto headFrom = [&](int64_t p) {
        const int64_t head = headOf(p);
        return head < p ? next(head) : p;
    };

    // FindNotEmpty refuses empty matches and backtracks for a longer one, as PCRE2_NOTEMPTY does.
    const uint32_t notEmpty = (program->options & RegexOption::FindNotEmpty) != 0 ? PCRE2_NOTEMPTY : 0;
    const Pcre2::JitContext& context = *subject.jit;
    const size_t* ovector = pcre2_get_ovector_pointer(context.matchData);
    const int64_t reachBytes = int64_t(reach);
    // A whole PCRE2 match is the callback matcher's, as in the forward search; a capture history
    // and empty matches take the callback matcher's anchored attempt.
    const bool trustMatches = program->captureHistory == 0;
    const int pairs = program->groupCount + 1;
    // A code compiled to take an offset limit tries no start past the window's last one, and
    // then sees the whole block past it.
    uint32_t compileOptions = 0;
    pcre2_pattern_info(code, PCRE2_INFO_ARGOPTIONS, &compileOptions);
    const bool offsetLimit = (compileOptions & PCRE2_USE_OFFSET_LIMIT) != 0;

    int64_t high = start; // the last undecided start: later ones hold no match
    int64_t window = FirstWindow;
    while (high >= range) {
        // PCRE2 sees the text's end only from the block before it, and starts only at heads.
        if (high >= end || headOf(high) != high) {
            const int64_t found = callback(high, high);
            if (found != ONIG_MISMATCH)
                return found;
            high = previous(high);
            continue;
        }
        int64_t blockStart = 0;
        int64_t blockEnd = 0;
        const char* block = blocks.BlockAt(high, blockStart, blockEnd);
        const int64_t textEnd = std::min(blockEnd, end);
        if (high < blockStart || high >= textEnd)
            return callback(high, range);
        // Starts whose look-behind would read before the block.
        const int64_t exactFrom = blockStart > 0 ? blockStart + reachBytes : 0;
        if (high < exactFrom) {
            const int64_t to = std::max(range, blockStart);
            const int64_t found = callback(high, to);
            if (found != ONIG_MISMATCH)
                return found;
            high = previous(to);
            continue;
        }
        int64_t low = std::max({range, exactFrom, high - window + 1});
        low = headFrom(low);
        // Without an offset limit PCRE2 sees as many bytes past the window's last start as the
        // window holds (where the block and the text go on): a window without a match costs at
        // most twice its size. Longer matches come back partial and go to the callback matcher.
        const int64_t limit = offsetLimit ? textEnd : std::min(textEnd, high + 1 + window);
        const uint32_t options = notEmpty | (limit < end ? PCRE2_PARTIAL_HARD : 0);
        const auto* bytes = reinterpret_cast<PCRE2_SPTR>(block);

        int64_t last = -1;      // the last start of the window where PCRE2 matched
        int64_t undecided = -1; // the first start of a partial result, when at or before high
        bool failed = false;
        bool lastHeld = false; // the match data holds the match at last
        int64_t lastFrom = 0;  // where the search that found it began
        if (offsetLimit)
            pcre2_set_offset_limit(context.matchContext, PCRE2_SIZE(high - blockStart));
        for (int64_t pos = low; pos <= high;) {
            lastHeld = false;
            const int rc = pcre2_jit_match(code, bytes, PCRE2_SIZE(limit - blockStart), PCRE2_SIZE(pos - blockStart),
                                           options, context.matchData, context.matchContext);
            if (rc == PCRE2_ERROR_NOMATCH)
                break;
            if (rc == PCRE2_ERROR_PARTIAL) {
                // A partial result may report a start inside its look-behind.
                const int64_t from = std::max(pos, blockStart + int64_t(ovector[0]) - reachBytes);
                if (from <= high)
                    undecided = headFrom(from);
                break;
            }
            if (rc < 0) {
                failed = true;
                break;
            }
            const int64_t at = blockStart + int64_t(ovector[0]);
            if (at > high)
                break;
            // A match inside a character is none the callback matcher would try.
            if (headOf(at) != at) {
                failed = true;
                break;
            }
            last = at;
            lastHeld = true;
            lastFrom = pos;
            pos = next(at);
        }
        // The match context's other users search without a limit.
        if (offsetLimit)
            pcre2_set_offset_limit(context.matchContext, PCRE2_UNSET);

        if (failed) {
            const int64_t found = callback(high, low);
            if (found != ONIG_MISMATCH)
                return found;
        } else {
            if (undecided >= 0) {
                const int64_t found = callback(high, undecided);
                if (found != ONIG_MISMATCH)
                    return found;
            }
            if (last >= 0 && trustMatches) {
                // The match data may still hold the match at last; unless the search that found
                // it began there, this searches from last again.
                const int64_t from = lastHeld ? lastFrom : limit;
                if (pcre2MatchHoldsFromItsStart(code, block, size_t(limit - blockStart), size_t(last - blockStart),
                                                size_t(from - blockStart), options, context)) {
                    const int r = regionFromBlockMatch(region, ovector, pairs, blockStart);
                    return r != 0 ? r : last;
                }
            }
            if (last >= 0) {
                int64_t found = callback(last, last);
                // Only a match the callback matcher refuses (none is known) leaves the starts
                // below it to be searched again.
                if (found == ONIG_MISMATCH && previous(last) >= low)
                    found = callback(previous(last), low);
                if (found != ONIG_MISMATCH)
                    return found;
            }
        }
        high = previous(low);
        window = std::min(window * 2, LargestWindow);
    }
    // No match: the region as the callback matcher leaves it after a failed search.
    if (region) {
        const int r = onig_region64_resize(region, pairs);
        if (r != 0)
            return r;
        onig_region64_clear(region);
    }
    return ONIG_MISMATCH;
}
