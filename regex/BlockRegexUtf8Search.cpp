#include "regex/BlockRegexUtf8Search.h"

#include "base/AsciiPrefix.h"
#include "regex/AsciiSuffix.h"
#include "regex/BlockMatchRegion.h"
#include "regex/BlockRegexForm.h"
#include "regex/BlockRegexSearch.h"
#include "regex/CallbackEncoding.h"
#include "regex/MatchSubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternProgram.h"
#include "regex/PatternSearch.h"
#include "regex/Pcre2JitContext.h"
#include "regex/Utf8Validity.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace {

// The first window past a start is short, so that a search whose match is near costs little
// checking; each window that leaves the match open is four times longer, up to this.
constexpr int64_t FirstWindow = 64;
constexpr int64_t LongestWindow = int64_t(4) << 20;
constexpr int64_t WindowGrowth = 4;
// Bytes before the remembered plain-ASCII stretch that a window's look-back may still read one
// by one.
constexpr int64_t LongestAsciiLookBack = 64;

class Utf8BlockSearch
{
public:
    Utf8BlockSearch(MatchSubject& subject, TextBlocks& blocks, const PatternProgram* program,
                    Utf8BlockCodes codes, uint32_t reach, int64_t end, int64_t start, int64_t range,
                    OnigRegion64* region)
        : subject_(subject), blocks_(blocks), program_(program), codes_(codes), reach_(reach),
          end_(end), start_(start), range_(std::min(range, end)), region_(region)
    {
    }

    int64_t run();

    // ---- The common call of a scan ----
    // A search that goes on from the end of the last match, in a block already checked to its
    // end: match calls over the rest of the block, stretch by stretch, none of the window
    // bookkeeping. True with the answer in `found` when PCRE2 found a whole match; false leaves
    // the starts from `resumeAt` on to run(). With `collected`, each whole match goes there
    // instead and the scan goes on from its end, as a new search from there would, until the
    // buffer is full or the next start needs more than this scan: true when any was collected.
    bool matchInCheckedBlock(int64_t& found, int64_t& resumeAt, MatchSpans* collected = nullptr);

private:

    int64_t callback(int64_t from, int64_t to) const
    {
        return onig_search_cb(&subject_, program_, end_, start_, from, to, region_);
    }

    uint8_t byteAt(int64_t p) const { return subject_.readByte(p, subject_.userData); }

    // Length of the well-formed character at p before the text's end; 0 when there is none.
    int validCharAt(int64_t p) const
    {
        uint8_t bytes[4];
        const int n = int(std::min<int64_t>(4, end_ - p));
        for (int i = 0; i < n; ++i)
            bytes[i] = byteAt(p + i);
        return n > 0 ? validUtf8CharAt(bytes, bytes + n) : 0;
    }

    // A clean start: one where the callback matcher's search goes on the same way whether it
    // started there or came from any start before. The search walks characters by their lead
    // bytes (up to six bytes long) and jumps to candidates found by its optimiser, stepping back
    // over continuation bytes to find a head and the character before it; over malformed bytes
    // each path can see other characters. A start is clean when it is no continuation byte
    // (no step back passes it) and follows at least five bytes of well-formed characters (no
    // character from before reaches past it, and the character before it is the one every
    // path sees), or follows well-formed characters from the search's own start on.
    //
    // Walking the callback matcher's characters from the clean start `from`: the first clean
    // start at or after `target`; -1 when the walk reaches range - 1 first.
    int64_t cleanStartAfter(int64_t from, int64_t target) const
    {
        int64_t p = from;
        int64_t run = from == start_ ? from : -1; // where the well-formed characters before p begin
        while (p < range_ - 1) {
            if (validCharAt(p) == 0)
                run = -1;
            else if (run < 0)
                run = p;
            p += CallbackEncodingUTF8.mbc_enc_len_cb(&subject_, p);
            if (p >= target && p < range_ - 1 && run >= 0 && (p - run >= 5 || run == start_)
                && !isUtf8Continuation(byteAt(p)))
                return p;
        }
        return -1;
    }

    // Whether the checked text may end at p with p a clean start: the checked characters before
    // it are (see run()), so only the byte at p counts.
    bool cleanAfterChecked(int64_t p) const { return p >= end_ || !isUtf8Continuation(byteAt(p)); }

    // At least reach bytes before pos in the block [blockStart, ..), back over up to three
    // continuation bytes to a character's head (pos itself without a look-back); -1 where the
    // look-back would reach into the block before.
    int64_t lookBackFrom(const char* block, int64_t blockStart, int64_t pos) const
    {
        if (reach_ == 0)
            return pos;
        int64_t w = pos - int64_t(reach_);
        if (w < blockStart) {
            if (blockStart > 0)
                return -1;
            w = 0;
        }
        for (int i = 0; i < 3 && w > blockStart && isUtf8Continuation(uint8_t(block[w - blockStart])); ++i)
            --w;
        return w;
    }

    // Where PCRE2's subject may begin for a match at pos in the block [blockStart, ..): far
    // enough back for the look-back, at a character boundary, well-formed up to pos. -1 when
    // there is no such start; `needed` then says from where on one may exist.
    int64_t windowStart(const char* block, int64_t blockStart, int64_t pos, int64_t& needed) const
    {
        const int64_t w = lookBackFrom(block, blockStart, pos);
        if (w < 0) {
            needed = blockStart + int64_t(reach_);
            return -1;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(block + (w - blockStart));
        const int64_t valid = int64_t(validUtf8Prefix(bytes, size_t(pos - w)));
        if (valid == pos - w)
            return w;
        needed = w + valid + int64_t(reach_) + 1;
        return -1;
    }

    // ---- Plain-ASCII stretches of a checked block ----
    // Whether the bytes [from, to) are all below 0x80; only a look-back's few bytes are asked.
    template <class At>
    static bool plainAsciiBytes(const At& at, int64_t from, int64_t to)
    {
        for (int64_t p = from; p < to; ++p)
            if (*at(p) >= 0x80)
                return false;
        return true;
    }

    // Length of the plain-ASCII run from p, at most n bytes (a window is far below 2 GiB, a
    // block may not be).
    template <class At>
    static int64_t asciiPrefixLength(const At& at, int64_t p, int64_t n)
    {
        int64_t length = 0;
        while (length < n) {
            const int step = int(std::min<int64_t>(n - length, int64_t(1) << 30));
            const int run = ::asciiPrefixLength(reinterpret_cast<const char*>(at(p + length)), step);
            length += run;
            if (run < step)
                break;
        }
        return length;
    }

    // The first start q at or after `from` whose byte and look-back [q - reach, q] (not before
    // `floor`) are plain ASCII, so that the ASCII form may take it; `limit` where there is none
    // before.
    template <class At>
    int64_t asciiTakesOver(const At& at, int64_t from, int64_t floor, int64_t limit) const
    {
        int64_t q = from;
        while (q < limit) {
            int64_t last = -1; // the last byte of 0x80 or more in the look-back
            for (int64_t p = std::max(floor, q - int64_t(reach_)); p <= q; ++p)
                if (*at(p) >= 0x80)
                    last = p;
            if (last < 0)
                return q;
            int64_t p = last + 1;
            while (p < limit && *at(p) >= 0x80)
                ++p;
            q = p + int64_t(reach_);
        }
        return limit;
    }

    // One PCRE2 match over the subject [subject, subject + length) from `offset`, trying starts
    // before `startsEnd` only, with partial matching where the text goes on past the subject.
    int matchStretch(const pcre2_real_code_8* code, const uint8_t* subject, int64_t length, int64_t offset,
                     int64_t startsEnd, bool textGoesOn) const
    {
        const Pcre2::JitContext* context = subject_.jit.get();
        const bool limited = startsEnd < length;
        if (limited)
            pcre2_set_offset_limit(context->matchContext, PCRE2_SIZE(startsEnd - 1));
        const int rc = pcre2_jit_match(code, subject, PCRE2_SIZE(length), PCRE2_SIZE(offset),
                                       textGoesOn ? PCRE2_PARTIAL_HARD : 0, context->matchData,
                                       context->matchContext);
        if (limited)
            pcre2_set_offset_limit(context->matchContext, PCRE2_UNSET);
        return rc;
    }

    // ---- Checked extent kept between calls ----
    // The subject remembers one stretch of whole well-formed characters (DocumentReader's
    // memo), so that calls searching on from one another's matches check each byte once and
    // need not start over with a short window.

    // How far the text from `from` up to `wanted` (both in the block that `at` reads) is whole
    // well-formed characters; `from` ends checked characters or is where checking starts.
    template <class At>
    int64_t checkAhead(const At& at, int64_t from, int64_t wanted) const
    {
        const int64_t memoFrom = subject_.reader.utf8CheckedFrom;
        const int64_t memoTo = subject_.reader.utf8CheckedTo;
        int64_t to = from;
        // A byte that is no continuation is a character head in well-formed text.
        if (memoFrom <= from && from < memoTo && !isUtf8Continuation(*at(from))) {
            if (memoTo >= wanted) {
                // Stop before a character that `wanted` cuts.
                int64_t head = wanted - 1;
                while (head > from && isUtf8Continuation(*at(head)))
                    --head;
                return *at(head) < 0x80 || validUtf8CharAt(at(head), at(wanted)) != 0 ? wanted : head;
            }
            to = memoTo;
        }
        const int64_t checked = to + int64_t(validUtf8Prefix(at(to), size_t(wanted - to)));
        noteAscii(at, to, checked);
        return checked;
    }

    // Adds [from, to), whole well-formed characters from a character head, to the memo; a
    // stretch apart from the memo's replaces it.
    void remember(int64_t from, int64_t to) const
    {
        int64_t& memoFrom = subject_.reader.utf8CheckedFrom;
        int64_t& memoTo = subject_.reader.utf8CheckedTo;
        if (to <= from)
            return;
        if (memoFrom < memoTo && from <= memoTo && to >= memoFrom) {
            memoFrom = std::min(memoFrom, from);
            memoTo = std::max(memoTo, to);
        } else {
            memoFrom = from;
            memoTo = to;
        }
    }

    // ---- Plain-ASCII stretch kept between calls ----
    // The subject also remembers where the text checked last ends in plain ASCII, so that a
    // window can go to the ASCII form without a look at its bytes.

    // Notes the just checked [from, to) in the block that `at` reads.
    template <class At>
    void noteAscii(const At& at, int64_t from, int64_t to) const
    {
        int64_t& asciiFrom = subject_.reader.asciiFrom;
        int64_t& asciiTo = subject_.reader.asciiTo;
        if (to <= from)
            return;
        const int64_t tail = int64_t(asciiSuffix(at(from), size_t(to - from)));
        if (tail < to - from || asciiTo != from)
            asciiFrom = to - tail;
        asciiTo = to;
    }

    // Whether [from, to) in the block that `at` reads is plain ASCII: the remembered stretch
    // holds it, or all but a look-back before it, which is read here.
    template <class At>
    bool plainAscii(const At& at, int64_t from, int64_t to) const
    {
        const int64_t asciiFrom = subject_.reader.asciiFrom;
        if (to > subject_.reader.asciiTo || asciiFrom - from > LongestAsciiLookBack)
            return false;
        for (int64_t p = from; p < std::min(asciiFrom, to); ++p)
            if (*at(p) >= 0x80)
                return false;
        return true;
    }

    // The first window from pos: as long as the stretch known to be well-formed (checking past
    // it then grows with what was checked before), short where nothing is known yet; never far
    // past the range, whose later starts the window would only search in vain.
    template <class At>
    int64_t firstWindow(const At& at, int64_t pos) const
    {
        const int64_t memoFrom = subject_.reader.utf8CheckedFrom;
        const int64_t memoTo = subject_.reader.utf8CheckedTo;
        if (memoFrom > pos || pos >= memoTo || isUtf8Continuation(*at(pos)))
            return FirstWindow;
        const int64_t known = std::min(memoTo - memoFrom, LongestWindow);
        const int64_t beforeRangeEnd = std::max<int64_t>(range_ - pos, 0) + FirstWindow;
        return std::max(FirstWindow, std::min(known, beforeRangeEnd));
    }

    int64_t takeMatch(int64_t base, const size_t* ovector) const
    {
        return regionFromBlockMatch(region_, ovector, program_->groupCount + 1, base);
    }

    MatchSubject& subject_;
    TextBlocks& blocks_;
    const PatternProgram* program_;
    const Utf8BlockCodes codes_;
    const uint32_t reach_;
    const int64_t end_;
    const int64_t start_;
    const int64_t range_;
    OnigRegion64* region_;
};

bool Utf8BlockSearch::matchInCheckedBlock(int64_t& found, int64_t& resumeAt, MatchSpans* collected)
{
    resumeAt = start_;
    int64_t blockStart = 0;
    int64_t blockEnd = 0;
    const char* block = blocks_.BlockAt(start_, blockStart, blockEnd);
    const int64_t limit = std::min(blockEnd, end_);
    if (start_ < blockStart || program_->captureHistory != 0)
        return false;
    auto at = [&](int64_t p) { return reinterpret_cast<const uint8_t*>(block + (p - blockStart)); };
    // The starts from the head of the character at range - 1 on are the callback matcher's
    // (see run()): where the block reaches them, an offset limit keeps PCRE2 before them. This
    // is the usual case of a find all, whose every search runs to the end of the text.
    int64_t stopAt = limit;
    if (range_ - 1 < limit) {
        stopAt = range_ - 1;
        while (stopAt > start_ && isUtf8Continuation(*at(stopAt)))
            --stopAt;
        if (stopAt <= start_)
            return false;
    }
    // The checked stretch holds [from, limit) as whole characters when it reaches the block's
    // end from before `from` and `from` and the start are character heads.
    const int64_t memoFrom = subject_.reader.utf8CheckedFrom;
    const int64_t memoTo = subject_.reader.utf8CheckedTo;
    auto checkedStart = [&](int64_t p) {
        const int64_t from = lookBackFrom(block, blockStart, p);
        return from >= 0 && memoFrom <= from && memoTo == limit && !isUtf8Continuation(*at(from))
            && !isUtf8Continuation(*at(p));
    };
    if (!checkedStart(start_))
        return false;
    // Every character head of the checked stretch is a clean start (see run()), so the search
    // may go on from stretch to stretch: plain-ASCII stretches whose look-back is plain ASCII
    // too go to the ASCII form, cut before the next other character with partial matching, and
    // the rest to the UTF-8 form with its starts kept before the next such stretch. Each
    // stretch costs a match call; that pays where the UTF-8 form reads back over characters
    // (word boundaries, look-behinds), which makes it several times slower than the ASCII form.
    // Otherwise the ASCII form runs only where the rest of the block is plain ASCII.
    const bool byStretches = codes_.ascii && reach_ > 0;
    int64_t pos = start_;
    int64_t utfUntil = start_; // starts before it stay with the UTF-8 form
    while (pos < stopAt) {
        const int64_t subjectFrom = lookBackFrom(block, blockStart, pos);
        if (subjectFrom < 0 || isUtf8Continuation(*at(subjectFrom)))
            break;
        const bool ascii = byStretches ? pos >= utfUntil && plainAsciiBytes(at, subjectFrom, pos + 1)
                                       : codes_.ascii && plainAscii(at, subjectFrom, limit);
        const int64_t subjectEnd = byStretches && ascii ? pos + asciiPrefixLength(at, pos, limit - pos) : limit;
        const int64_t utfStartsEnd =
            byStretches ? asciiTakesOver(at, std::max(pos, utfUntil), blockStart, limit) : limit;
        const int64_t startsEnd = std::min(ascii ? subjectEnd : utfStartsEnd, stopAt);
        if (startsEnd <= pos)
            break;
        const int rc = matchStretch(ascii ? codes_.ascii : codes_.utf8, at(subjectFrom), subjectEnd - subjectFrom,
                                    pos - subjectFrom, startsEnd - subjectFrom, subjectEnd < end_);
        const size_t* ovector = pcre2_get_ovector_pointer(subject_.jit->matchData);
        if (rc > 0 && ovector[1] > ovector[0] && subjectFrom + int64_t(ovector[0]) < stopAt) {
            if (!collected) {
                found = takeMatch(subjectFrom, ovector);
                return true;
            }
            const int64_t matchEnd = subjectFrom + int64_t(ovector[1]);
            collected->spans[collected->count++] = {subjectFrom + int64_t(ovector[0]), matchEnd};
            // A search from the match's end sees this same block, checked stretch and stop.
            if (collected->count == collected->capacity || matchEnd >= stopAt || !checkedStart(matchEnd))
                return true;
            pos = matchEnd;
            utfUntil = matchEnd;
            continue;
        }
        if (rc == PCRE2_ERROR_NOMATCH) {
            pos = startsEnd;
            continue;
        }
        // An attempt ran into the non-ASCII character that ends the stretch: the UTF-8 form
        // decides from where it began on, past that character.
        if (byStretches && ascii && rc == PCRE2_ERROR_PARTIAL) {
            pos = std::max(pos, subjectFrom + int64_t(ovector[0]));
            utfUntil = subjectEnd + 1;
            continue;
        }
        break;
    }
    resumeAt = pos;
    return collected && collected->count > 0;
}

int64_t Utf8BlockSearch::run()
{
    int64_t fastFound = ONIG_MISMATCH;
    int64_t resumeAt = start_;
    if (matchInCheckedBlock(fastFound, resumeAt))
        return fastFound;
    const Pcre2::JitContext* context = subject_.jit.get();
    const bool trustMatches = program_->captureHistory == 0;
    // pos is always a clean start (see cleanStartAfter); starts before it hold no match. PCRE2
    // starts at pos only with well-formed text from pos on, so every character head it tries is
    // clean too and the callback matcher would read there what PCRE2 reads. Starts from stopAt
    // on go to the callback matcher: it is range - 1 until the head of the character there is
    // known.
    int64_t pos = resumeAt;
    int64_t stopAt = range_ - 1;
    bool stopKnown = false;
    int64_t windowFrom = -1;  // PCRE2's subject starts here; [windowFrom, checkedTo) is well-formed
    int64_t checkedTo = -1;
    int64_t window = FirstWindow;
    int64_t blockStart = 0;
    int64_t blockEnd = 0;
    // The callback matcher decides the starts from pos up to the next clean start at or after
    // target; false when it went on to the end of the search (its answer is then in `found`).
    int64_t found = ONIG_MISMATCH;
    auto handOver = [&](int64_t target) {
        const int64_t to = cleanStartAfter(pos, target);
        found = callback(pos, to < 0 ? range_ : to);
        if (to < 0 || found != ONIG_MISMATCH)
            return false;
        pos = to;
        windowFrom = -1;
        return true;
    };
    while (pos < stopAt) {
        const char* block = blocks_.BlockAt(pos, blockStart, blockEnd);
        const int64_t limit = std::min(blockEnd, end_);
        if (limit <= pos || pos < blockStart)
            break;
        auto at = [&](int64_t p) { return reinterpret_cast<const uint8_t*>(block + (p - blockStart)); };
        if (windowFrom < blockStart || windowFrom > pos || checkedTo < pos || checkedTo > limit) {
            int64_t needed = pos + 1;
            windowFrom = windowStart(block, blockStart, pos, needed);
            if (windowFrom < 0) {
                if (!handOver(needed))
                    return found;
                continue;
            }
            checkedTo = pos;
            window = firstWindow(at, pos);
        }
        const int64_t wanted = std::min(limit, pos + window);
        if (checkedTo < wanted) {
            checkedTo = checkAhead(at, checkedTo, wanted);
            remember(windowFrom, checkedTo);
        }
        // The character at pos is malformed or cut by the block's end.
        if (checkedTo <= pos) {
            if (!handOver(pos + 1))
                return found;
            continue;
        }
        const int64_t windowEnd = checkedTo;
        const pcre2_real_code_8* code =
            codes_.ascii && plainAscii(at, windowFrom, windowEnd) ? codes_.ascii : codes_.utf8;
        if (windowEnd > range_ - 1 && !stopKnown) {
            stopKnown = true;
            while (stopAt > pos && isUtf8Continuation(*at(stopAt)))
                --stopAt;
            if (pos >= stopAt)
                break;
        }
        const bool textGoesOn = windowEnd < end_;
        // Starts whose attempts read no further than the window need no partial matching, which
        // PCRE2 runs several times slower: up to `decided` (the head there, at least five bytes of
        // well-formed characters past pos, starts clean) the window's starts are decided at once.
        int64_t decided = -1;
        if (textGoesOn && codes_.readAhead != BlockRegexForm::NoReadBound
            && windowEnd - int64_t(codes_.readAhead) > pos + 8) {
            decided = std::min(windowEnd - int64_t(codes_.readAhead), stopAt);
            while (decided < std::min(stopAt, windowEnd) && isUtf8Continuation(*at(decided)))
                ++decided;
            pcre2_set_offset_limit(context->matchContext, PCRE2_SIZE(decided - 1 - windowFrom));
        }
        const int rc = pcre2_jit_match(code, at(windowFrom), PCRE2_SIZE(windowEnd - windowFrom),
                                       PCRE2_SIZE(pos - windowFrom),
                                       textGoesOn && decided < 0 ? PCRE2_PARTIAL_HARD : 0, context->matchData,
                                       context->matchContext);
        if (decided >= 0)
            pcre2_set_offset_limit(context->matchContext, PCRE2_UNSET);
        const size_t* ovector = pcre2_get_ovector_pointer(context->matchData);
        // The common case first, before what only the others need.
        if (rc > 0 && trustMatches && ovector[1] > ovector[0] && windowFrom + int64_t(ovector[0]) < stopAt)
            return takeMatch(windowFrom, ovector);
        // The window stopped where the checking stopped (at most inside a whole character), not
        // at the block's end or a malformed character: a longer one can go on.
        const bool canGrow = wanted < limit
            && (windowEnd == wanted || validUtf8CharAt(at(windowEnd), at(limit)) != 0);
        // A stray continuation byte right after the checked text: the start after the checked
        // text is not clean, the head of the last checked character is.
        const bool cleanEnd = windowEnd >= stopAt || cleanAfterChecked(windowEnd);
        // The callback matcher decides the starts from pos to the window's end (on to the next
        // clean start when the end is not one); false when it went on to the end of the search.
        auto decideRestOfWindow = [&] {
            if (!cleanEnd)
                return handOver(windowEnd + 1);
            const int64_t to = std::min(windowEnd, stopAt);
            found = callback(pos, to);
            if (found != ONIG_MISMATCH)
                return false;
            pos = to;
            return true;
        };
        auto lastHead = [&] {
            int64_t p = windowEnd - 1;
            while (p > pos && isUtf8Continuation(*at(p)))
                --p;
            return p;
        };
        if (rc == PCRE2_ERROR_NOMATCH && decided >= 0) {
            pos = decided;
            window = std::min(window * WindowGrowth, LongestWindow);
            continue;
        }
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (!cleanEnd) {
                pos = lastHead();
                if (!handOver(windowEnd + 1))
                    return found;
                continue;
            }
            pos = std::min(windowEnd, stopAt);
            window = std::min(window * WindowGrowth, LongestWindow);
            continue;
        }
        if (rc > 0) {
            const int64_t at0 = windowFrom + int64_t(ovector[0]);
            if (trustMatches && ovector[1] > ovector[0] && at0 < stopAt)
                return takeMatch(windowFrom, ovector);
            if (at0 >= stopAt) {
                pos = stopAt;
                break;
            }
            // An empty match or one with a capture history: the callback matcher decides the
            // rest of the window.
            pos = at0 < windowEnd || cleanEnd ? at0 : lastHead();
            if (!decideRestOfWindow())
                return found;
            continue;
        }
        if (rc == PCRE2_ERROR_PARTIAL) {
            // PCRE2 reports the earliest character it inspected, a boundary at or before the
            // start of the partial match.
            int64_t candidate = std::max(pos, windowFrom + int64_t(ovector[0]));
            if (candidate >= windowEnd && !cleanEnd)
                candidate = lastHead();
            if (candidate >= stopAt) {
                pos = stopAt;
                break;
            }
            pos = candidate;
            if (canGrow) {
                window = std::min(window * WindowGrowth, LongestWindow);
                continue;
            }
            if (!handOver(windowEnd + 1))
                return found;
            continue;
        }
        // Any other failure (a JIT stack too small): the callback matcher decides the window.
        if (!decideRestOfWindow())
            return found;
    }
    return callback(pos, range_);
}

} // namespace

int64_t collectUtf8BlockMatches(MatchSubject& subject, TextBlocks& blocks, const PatternProgram* program,
                                Utf8BlockCodes codes, uint32_t reach, int64_t end, int64_t start, int64_t range,
                                MatchSpans& collected)
{
    int64_t found = ONIG_MISMATCH;
    int64_t resumeAt = start;
    Utf8BlockSearch(subject, blocks, program, codes, reach, end, start, range, nullptr)
        .matchInCheckedBlock(found, resumeAt, &collected);
    return collected.count;
}

int64_t searchUtf8Blocks(MatchSubject& subject, TextBlocks& blocks, const PatternProgram* program,
                         Utf8BlockCodes codes, uint32_t reach, int64_t end, int64_t start, int64_t range,
                         OnigRegion64* region)
{
    return Utf8BlockSearch(subject, blocks, program, codes, reach, end, start, range, region).run();
}
