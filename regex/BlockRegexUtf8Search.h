#pragma once
// The forward block search for documents in UTF-8 (regex/BlockRegexSearch.h). PCRE2's UTF mode
// reads only well-formed UTF-8, while the callback matcher reads any bytes as characters in its
// own way (a stray continuation byte is one character, a lead takes whatever bytes follow it).
// So PCRE2 sees only stretches of a block checked to be well-formed, cut at character
// boundaries; the callback matcher decides every start where that is not so: around malformed
// bytes, at characters cut by a block edge or by the end of the text, and where the pattern's
// look-back would reach before the checked stretch. Where a stretch is plain ASCII the form
// compiled for ASCII subjects runs instead, without UTF mode. The answers are the callback
// matcher's.

#include <cstdint>

struct MatchSpans;
struct MatchSubject;
struct OnigRegion64;
struct PatternProgram;
struct pcre2_real_code_8;
class TextBlocks;

// A program's PCRE2 forms: for well-formed UTF-8 (UTF mode), and for plain ASCII (may be null),
// with the bytes a match attempt of either reads (BlockRegexForm::readAhead).
struct Utf8BlockCodes {
    const pcre2_real_code_8* utf8;
    const pcre2_real_code_8* ascii;
    uint32_t readAhead;
};

// onig_search_cb(subject, program, end, start, start, range, region) for range > start + 1,
// with `codes` the program's PCRE2 forms and `reach` their look-back in bytes. The subject's JIT
// context must have match data for every group of the program.
int64_t searchUtf8Blocks(MatchSubject& subject, TextBlocks& blocks, const PatternProgram* program,
                         Utf8BlockCodes codes, uint32_t reach, int64_t end, int64_t start, int64_t range,
                         OnigRegion64* region);

// A find all's run of whole matches from start (searchUtf8Blocks from there, then from the end
// of each match found) while each is one PCRE2 finds in a block already checked to its end;
// appended to `collected`, whose count it returns. None added leaves the next match to
// searchUtf8Blocks.
int64_t collectUtf8BlockMatches(MatchSubject& subject, TextBlocks& blocks, const PatternProgram* program,
                                Utf8BlockCodes codes, uint32_t reach, int64_t end, int64_t start, int64_t range,
                                MatchSpans& collected);
