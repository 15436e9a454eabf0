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
//
// In UTF-8 PCRE2's subject is a stretch of the block checked to be well-formed (PCRE2's UTF
// mode reads nothing else, and there both read the same characters): from a character head at
// least the look-behind reach before the window's first start to the first malformed byte, the
// block's end or a tail past the window's last start, whichever comes first. Around malformed
// bytes the window shrinks to the starts after them, or the callback matcher decides the starts
// from the malformed bytes to the window's end. Where the subject is plain ASCII the form
// compiled for ASCII runs instead, without UTF mode.
#include "regex/BlockRegexSearch.h"

#include "regex/AsciiSuffix.h"
#include "regex/BlockMatchRegion.h"
#include "regex/CallbackEncoding.h"
#include "regex/MatchSubject.h"
#include "regex/OnigRegion64.h"
#include "regex/PatternProgram.h"
#include "regex/PatternSearch.h"
#include "regex/Pcre2JitContext.h"
#include "regex/Pcre2MatchRecheck.h"
#include "regex/Utf8Validity.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace {

// Start positions in the first window. Each window costs a PCRE2 scan of all of it, while the
// callback matcher stops at the match nearest to the start: a find-previous usually has one
// close by.
constexpr int64_t FirstBackwardWindow = 32;
constexpr int64_t LargestWindow = int64_t(1) << 20;
// A match running past the bytes PCRE2 sees after a window's last start (its tail) comes back
// partial; the tail then grows this many times and the search runs again, up to LargestWindow.
constexpr int64_t TailGrowth = 4;

// PCRE2's subject for one window of starts: [from, to) of the text, read at `bytes`.
struct WindowSubject {
    const char* bytes = nullptr;
    int64_t from = 0;
    int64_t to = 0;
    const pcre2_code_8* code = nullptr;
    bool ascii = false; // UTF-8: [from, to) is plain ASCII
};

class BackwardWalk
{
public:
    BackwardWalk(MatchSubject& subject, TextBlocks& blocks, const PatternProgram* program, const pcre2_code_8* code,
                 const pcre2_code_8* asciiCode, bool offsetLimit, uint32_t reach, int64_t end, int64_t start,
                 int64_t range, OnigRegion64* region)
        : subject_(subject), blocks_(blocks), program_(program), code_(code), asciiCode_(asciiCode),
          offsetLimit_(offsetLimit),
          reach_(int64_t(reach)), end_(end), start_(start), range_(range), region_(region),
          encoding_(program->encoding), singleByte_(encoding_->max_enc_len == 1),
          utf8_(encoding_ == &CallbackEncodingUTF8)
    {
    }

    int64_t run();

private:
    int64_t callback(int64_t from, int64_t to) const
    {
        return onig_search_cb(&subject_, program_, end_, start_, from, to, region_);
    }

    // The character stepping of the callback matcher's own backward search.
    int64_t headOf(int64_t p) const
    {
        return singleByte_ ? p : encoding_->left_adjust_char_head_cb(&subject_, 0, p);
    }
    int64_t previous(int64_t p) const { return p <= 0 ? int64_t(-1) : headOf(p - 1); }
    // The head after the character at head p, and the first head at or after p.
    int64_t next(int64_t p) const
    {
        return singleByte_ ? p + 1 : p + std::max(1, encoding_->mbc_enc_len_cb(&subject_, p));
    }
    int64_t headFrom(int64_t p) const
    {
        const int64_t head = headOf(p);
        return head < p ? next(head) : p;
    }

    // ---- UTF-8 subjects ----
    const uint8_t* at(int64_t p) const { return reinterpret_cast<const uint8_t*>(block_ + (p - blockStart_)); }
    uint8_t byteAt(int64_t p) const { return *at(p); }
    // The end of the whole well-formed characters in [from, to) of the block, from a head.
    int64_t validEnd(int64_t from, int64_t to) const
    {
        return from + int64_t(validUtf8Prefix(at(from), size_t(to - from)));
    }
    // Whether [from, to) of the block is plain ASCII, when there is a form for that.
    bool plainAscii(int64_t from, int64_t to) const
    {
        return asciiCode_ && asciiSuffix(at(from), size_t(to - from)) == size_t(to - from);
    }

    // The ASCII form matches nothing where the pattern wants a character beyond ASCII, not even
    // a partial match at the subject's end: it answers as the text does only where the text
    // ends with the subject or goes on with an ASCII character, which such a path refuses too.
    void chooseCode(WindowSubject& window) const
    {
        const bool asciiGoesOn = window.to >= end_ || subject_.readByte(window.to, subject_.userData) < 0x80;
        window.code = window.ascii && asciiGoesOn ? asciiCode_ : code_;
    }

    // PCRE2's subject for the starts [low, high] in UTF-8 (high a character head inside the
    // block, low at least the look-behind reach past the block's start unless that is the
    // text's start), reaching `tail` bytes past high where it can. It may take a later low (the
    // starts after malformed bytes); false when no start of the window can go to PCRE2, with
    // `handTo` the lowest start the callback matcher must decide down to.
    bool utf8Subject(int64_t& low, int64_t high, int64_t tail, WindowSubject& window, int64_t& handTo) const
    {
        int64_t from = std::max(blockStart_, low - reach_);
        for (int i = 0; i < 3 && from > blockStart_ && isUtf8Continuation(byteAt(from)); ++i)
            --from;
        const int64_t tailEnd = std::min(textEnd_, high + 1 + tail);
        const bool ascii = plainAscii(from, tailEnd);
        int64_t checked = tailEnd;
        if (!ascii) {
            // Past malformed bytes to the last well-formed stretch that holds the character at
            // high (each check stops at the first malformed byte).
            checked = validEnd(from, tailEnd);
            int64_t bad = -1;
            while (checked <= high) {
                bad = checked;
                from = checked + 1;
                if (from > high) {
                    handTo = bad;
                    return false;
                }
                checked = validEnd(from, tailEnd);
            }
            if (bad >= 0) {
                // The look-behind of a start closer to the malformed bytes would read them.
                if (from + reach_ > high) {
                    handTo = bad;
                    return false;
                }
                low = std::max(low, from + reach_);
            }
        }
        window.bytes = block_ + (from - blockStart_);
        window.from = from;
        window.to = checked;
        window.ascii = ascii;
        chooseCode(window);
        return true;
    }

    // Makes the subject of a window longer after a partial result where it ended at its tail,
    // not at malformed bytes, the block's end or the text's end; false when it cannot grow.
    bool growSubject(WindowSubject& window, int64_t high, int64_t& tail) const
    {
        if (window.to >= textEnd_ || tail >= LargestWindow)
            return false;
        const int64_t tailEnd = std::min(textEnd_, high + 1 + tail);
        // Short of its tail only by a character the tail cut.
        if (utf8_ && (window.to < tailEnd - 3 || validUtf8CharAt(at(window.to), at(textEnd_)) == 0))
            return false;
        tail = std::min(tail * TailGrowth, LargestWindow);
        const int64_t grownEnd = std::min(textEnd_, high + 1 + tail);
        if (utf8_) {
            window.ascii = window.ascii && plainAscii(window.to, grownEnd);
            window.to = window.ascii ? grownEnd : validEnd(window.to, grownEnd);
            chooseCode(window);
        } else {
            window.to = grownEnd;
        }
        return true;
    }

    MatchSubject& subject_;
    TextBlocks& blocks_;
    const PatternProgram* program_;
    const pcre2_code_8* code_;
    const pcre2_code_8* asciiCode_;
    // Codes compiled to take an offset limit try no start past the window's last one, and then
    // see the whole block past it (in UTF-8, a tail of it).
    const bool offsetLimit_;
    const int64_t reach_;
    const int64_t end_;
    const int64_t start_;
    int64_t range_;
    OnigRegion64* region_;
    const CallbackEncoding* encoding_;
    const bool singleByte_;
    const bool utf8_;
    // The block holding the window's starts, and where it ends inside the text.
    const char* block_ = nullptr;
    int64_t blockStart_ = 0;
    int64_t textEnd_ = 0;
};

int64_t BackwardWalk::run()
{
    if (start_ > end_)
        return callback(start_, range_);
    range_ = std::max<int64_t>(range_, 0);

    // FindNotEmpty refuses empty matches and backtracks for a longer one, as PCRE2_NOTEMPTY does.
    const uint32_t notEmpty = (program_->options & RegexOption::FindNotEmpty) != 0 ? PCRE2_NOTEMPTY : 0;
    const Pcre2::JitContext& context = *subject_.jit;
    const size_t* ovector = pcre2_get_ovector_pointer(context.matchData);
    // A whole PCRE2 match is the callback matcher's, as in the forward search; a capture history
    // and empty matches take the callback matcher's anchored attempt.
    const bool trustMatches = program_->captureHistory == 0;
    const int pairs = program_->groupCount + 1;

    int64_t high = start_; // the last undecided start: later ones hold no match
    int64_t windowSize = FirstBackwardWindow;
    while (high >= range_) {
        // PCRE2 sees the text's end only from the block before it, and starts only at heads.
        if (high >= end_ || headOf(high) != high) {
            const int64_t found = callback(high, high);
            if (found != ONIG_MISMATCH)
                return found;
            high = previous(high);
            continue;
        }
        int64_t blockEnd = 0;
        block_ = blocks_.BlockAt(high, blockStart_, blockEnd);
        textEnd_ = std::min(blockEnd, end_);
        if (high < blockStart_ || high >= textEnd_)
            return callback(high, range_);
        // Starts whose look-behind would read before the block.
        const int64_t exactFrom = blockStart_ > 0 ? blockStart_ + reach_ : 0;
        if (high < exactFrom) {
            const int64_t to = std::max(range_, blockStart_);
            const int64_t found = callback(high, to);
            if (found != ONIG_MISMATCH)
                return found;
            high = previous(to);
            continue;
        }
        int64_t low = std::max({range_, exactFrom, high - windowSize + 1});
        // PCRE2 sees as many bytes past the window's last start as the window holds (where the
        // block and the text go on): without an offset limit a window without a match costs at
        // most twice its size, and in UTF-8 each of them is checked. Longer matches come back
        // partial; the subject then grows. Over other text, a code with an offset limit sees the
        // rest of the block at once.
        int64_t tail = offsetLimit_ && !utf8_ ? LargestWindow : windowSize;
        const int64_t wantedLow = low;
        WindowSubject window;
        if (utf8_) {
            int64_t handTo = 0;
            if (!utf8Subject(low, high, tail, window, handTo)) {
                const int64_t to = std::max(range_, handTo);
                const int64_t found = callback(high, to);
                if (found != ONIG_MISMATCH)
                    return found;
                high = previous(to);
                windowSize = FirstBackwardWindow;
                continue;
            }
        } else {
            window.bytes = block_ + 0;
            window.from = blockStart_;
            window.to = offsetLimit_ ? textEnd_ : std::min(textEnd_, high + 1 + tail);
            window.code = code_;
        }
        // The window shrank to the starts after malformed bytes: the next one starts small.
        const bool shrunk = low > wantedLow;
        low = headFrom(low);

        int64_t last = -1;      // the last start of the window where PCRE2 matched
        int64_t undecided = -1; // the first start of a partial result, when at or before high
        bool failed = false;
        bool lastHeld = false; // the match data holds the match at last
        int64_t lastFrom = 0;  // where the search that found it began
        uint32_t options = 0;
        if (offsetLimit_)
            pcre2_set_offset_limit(context.matchContext, PCRE2_SIZE(high - window.from));
        for (int64_t pos = low; pos <= high;) {
            lastHeld = false;
            options = notEmpty | (window.to < end_ ? PCRE2_PARTIAL_HARD : 0);
            const int rc = pcre2_jit_match(window.code, reinterpret_cast<PCRE2_SPTR>(window.bytes),
                                           PCRE2_SIZE(window.to - window.from), PCRE2_SIZE(pos - window.from),
                                           options, context.matchData, context.matchContext);
            if (rc == PCRE2_ERROR_NOMATCH)
                break;
            if (rc == PCRE2_ERROR_PARTIAL) {
                if (growSubject(window, high, tail))
                    continue;
                // A partial result may report a start inside its look-behind.
                const int64_t from = std::max(pos, window.from + int64_t(ovector[0]) - reach_);
                if (from <= high)
                    undecided = headFrom(from);
                break;
            }
            if (rc < 0) {
                failed = true;
                break;
            }
            const int64_t at = window.from + int64_t(ovector[0]);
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
        if (offsetLimit_)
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
                const int64_t from = lastHeld ? lastFrom : window.to;
                if (pcre2MatchHoldsFromItsStart(window.code, window.bytes, size_t(window.to - window.from),
                                                size_t(last - window.from), size_t(from - window.from), options,
                                                context)) {
                    const int64_t r = regionFromBlockMatch(region_, ovector, pairs, window.from);
                    return r < 0 ? r : last;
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
        windowSize = shrunk ? FirstBackwardWindow : std::min(windowSize * 2, LargestWindow);
    }
    // No match: the region as the callback matcher leaves it after a failed search.
    if (region_) {
        const int r = onig_region64_resize(region_, pairs);
        if (r != 0)
            return r;
        onig_region64_clear(region_);
    }
    return ONIG_MISMATCH;
}

} // namespace

int64_t BlockRegexSearch::searchBackward(MatchSubject& subject, TextBlocks& blocks, int64_t end, int64_t start,
                                         int64_t range, OnigRegion64* region) const
{
    const PatternProgram* program = own.get();
    // A code in PCRE2's UTF mode reads well-formed UTF-8 only, which the walk checks for UTF-8
    // text alone.
    uint32_t allOptions = 0;
    pcre2_pattern_info(code, PCRE2_INFO_ALLOPTIONS, &allOptions);
    if ((allOptions & PCRE2_UTF) != 0 && program->encoding != &CallbackEncodingUTF8)
        return onig_search_cb(&subject, program, end, start, start, range, region);
    return BackwardWalk(subject, blocks, program, code, asciiCode, offsetLimit, reach, end, start, range, region).run();
}
