#pragma once
// The PCRE2 form of a pattern, written from the analysed syntax tree of the callback matcher
// so that both engines give the same answer. Handing PCRE2 the pattern's own text does not:
// '.', '^', '$', \h, (?m), && and \R mean other things there, and its anchors see the start
// and end of the window it is given, not of the text.
//
// Patterns of the single-byte US-ASCII encoding render over bytes, every byte one character.
// Patterns of UTF-8 render for PCRE2's UTF mode (`utf`) where the caller asks for it and hands
// PCRE2 only well-formed UTF-8 (regex/Utf8Validity.h) cut at character boundaries; their
// classes are code-point classes computed from the encoding's own character data, never from
// PCRE2's Unicode tables. In both, classes become explicit classes (case folds, POSIX brackets,
// properties and set operations resolved), '.' excludes the line terminators, '^', '$', \Z, \b
// and the whole-word tests become look-arounds, \R and \X are spelled out. A construct without
// an exact rendering (subexpression calls, back-references with a level or to several groups,
// find-longest, \K where backtracking could leave it behind, empty loops that capture; for
// UTF-8 also a case-insensitive literal that a character folding to several characters could
// match, case-insensitive back-references and whole-word searches) gives no rendering, and the
// pattern always runs on the callback matcher.
//
// The rendering is exact when PCRE2 matches it anchored at the start offset (the wrap of
// Pcre2::compile) on a window of the text that holds at least `lookBehindReach` bytes before
// the match position (for UTF-8 four bytes for each character a look-back steps over) or starts
// at the text's start, with partial-hard matching whenever the window ends before the text,
// with \G only at the \G position of the callback matcher, and without the not-begin-of-line
// and not-end-of-line search options.

#include "regex/RegexSyntax.h"

#include <cstdint>
#include <string>

struct CallbackEncoding;
struct ParsedPattern;

struct Pcre2Rendering {
    bool exact = false;        // false: no rendering, `pattern` is empty
    std::string pattern;       // PCRE2 syntax, no options needed (none of its meta characters depend on them)
    uint32_t lookBehindReach = 0; // bytes before the match position the pattern may read
    bool beginPosition = false;   // holds \G
    bool keep = false;            // holds \K
    bool utf = false;             // compile with PCRE2_UTF; match only well-formed UTF-8
    // The fewest characters a match can hold, and whether the pattern has atomic groups: the
    // compiler checks PCRE2's own start optimisations against them.
    uint32_t minCharacters = 0;
    bool atomic = false;
    // The most characters a match attempt reads from its start on, look-aheads included;
    // UINT32_MAX where the pattern sets no bound (repeats without one, back-references).
    uint32_t maxReadCharacters = UINT32_MAX;
};

// What the caller hands PCRE2 to match: any bytes, only well-formed UTF-8 (which lets patterns
// of the UTF-8 encoding render), or only bytes below 0x80 (patterns of UTF-8 render too, without
// UTF mode, their classes cut to what such text can hold: most source text is plain ASCII,
// and PCRE2 matches it faster so).
enum class Pcre2Subjects : uint8_t { Bytes, ValidUtf8, Ascii };

// Renders an analysed tree compiled with `options` (the syntax's defaults included).
Pcre2Rendering renderPcre2(const ParsedPattern& pattern, RegexOptions options,
                           const CallbackEncoding& encoding);

// Parses and analyses [begin, end) as compileOnigRegex does, under the compile mutex, and
// renders the result. No rendering when the pattern does not compile.
Pcre2Rendering renderPcre2(const uint8_t* begin, const uint8_t* end, RegexOptions options,
                           const CallbackEncoding& encoding, const RegexSyntax& syntax);

// As the two above, for the subjects given: with ValidUtf8 patterns of the UTF-8 encoding
// render as well. The two above render for Bytes.
Pcre2Rendering renderPcre2(const ParsedPattern& pattern, RegexOptions options,
                           const CallbackEncoding& encoding, Pcre2Subjects subjects);
Pcre2Rendering renderPcre2(const uint8_t* begin, const uint8_t* end, RegexOptions options,
                           const CallbackEncoding& encoding, const RegexSyntax& syntax,
                           Pcre2Subjects subjects);
