#pragma once
// A search of a pattern over text that its store hands out in contiguous blocks. Where
// the pattern has an exact PCRE2 form (regex/Pcre2Emitter.h), PCRE2 with JIT runs over each
// block and proves stretches of start positions free of matches; the callback matcher then
// decides every position PCRE2 leaves open: the match PCRE2 found (one anchored attempt), a
// match that may run past the block's end (a partial PCRE2 result), and the start positions
// too close to a block's start for the pattern's look-behind. Backward searches walk windows of
// start positions back from the start (regex/BlockRegexBackward.cpp). Without such a form and
// with the not-begin/end-of-line options, the callback matcher searches alone.
// The answers, groups included, are always the callback matcher's.
//
// Immutable after create() and shared between threads; each search matches with the subject's
// own JIT context, which it gives the subject when it has none or one with too few groups.

#include "regex/BlockRegexForm.h"
#include "regex/OnigCompile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

struct CallbackEncoding;
struct MatchSubject;
struct OnigRegion64;
struct pcre2_real_code_8;

// The contiguous stored block holding pos, with its text range [start, end); at or past the
// text's length any block of at least one byte.
class TextBlocks
{
public:
    virtual const char* BlockAt(int64_t pos, int64_t& start, int64_t& end) = 0;

protected:
    ~TextBlocks() = default;
};

// Room for a find all's matches: [start, end) pairs in text order.
struct MatchSpans {
    std::pair<int64_t, int64_t>* spans = nullptr;
    int64_t capacity = 0;
    int64_t count = 0;
};

class BlockRegexSearch;
using BlockRegexSearchHandle = std::shared_ptr<const BlockRegexSearch>;

class BlockRegexSearch
{
public:
    // Compiles `pattern` with the regular-expression syntax for the callback matcher and, when
    // it has an exact form, for PCRE2. Null when the pattern does not compile (errorText then
    // holds the message).
    static BlockRegexSearchHandle create(const std::string& pattern, RegexOptions options,
                                         const CallbackEncoding* encoding, std::string& errorText);

    // ---- Block search of a compiled program ----
    // The block search of a program compiled before (the callback side), with the PCRE2 form
    // rendered from the pattern text, options, syntax and encoding the program keeps. Without
    // that form (or without the kept text) the search is the callback matcher's alone. Null
    // for a null program.
    static BlockRegexSearchHandle forProgram(const OnigRegexHandle& program);

    // onig_search_cb(subject, program(), end, start, start, range, region), found faster. The
    // subject reads the same text as blocks.
    int64_t search(MatchSubject& subject, TextBlocks& blocks, int64_t end, int64_t start, int64_t range,
                   OnigRegion64* region) const;

    // A find all's matches from start on, found in bulk: search() from start, then from the end
    // of each match, as long as the next match is one PCRE2 finds whole in text the subject
    // knows to be checked (most matches of a find all over well-formed UTF-8). Appends them to
    // `collected` up to its capacity, without writing a region, and returns how many it holds
    // now; none added leaves the next match to search().
    int64_t collectMatches(MatchSubject& subject, TextBlocks& blocks, int64_t end, int64_t start, int64_t range,
                           MatchSpans& collected) const;
    // Whether collectMatches can find any: the pattern has a PCRE2 form for UTF-8 text.
    bool collectsMatches() const;

    const OnigRegexHandle& program() const { return own; }
    bool hasPcre2() const { return code != nullptr; }

    // Takes the form's codes; its asciiCode (UTF-8 patterns only) searches stretches of plain
    // ASCII.
    BlockRegexSearch(OnigRegexHandle program, const BlockRegexForm& form);
    ~BlockRegexSearch();
    BlockRegexSearch(const BlockRegexSearch&) = delete;
    BlockRegexSearch& operator=(const BlockRegexSearch&) = delete;

private:
    // ---- Backward search ----
    // search() for range < start, once the PCRE2 form and the subject's JIT context are ready.
    int64_t searchBackward(MatchSubject& subject, TextBlocks& blocks, int64_t end, int64_t start, int64_t range,
                           OnigRegion64* region) const;

    OnigRegexHandle own;
    pcre2_real_code_8* code;
    uint32_t reach;
    pcre2_real_code_8* asciiCode;
    uint32_t readAhead; // BlockRegexForm::readAhead
    bool offsetLimit;   // the code takes an offset limit
};
