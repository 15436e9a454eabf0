#pragma once
// Pattern text to syntax tree, for the constructs a RegexSyntax enables.

#include "regex/PatternError.h"
#include "regex/PatternTree.h"
#include "regex/RegexSyntax.h"

#include <cstdint>

struct CallbackEncoding;

// Deepest nesting of groups, classes and quantifiers a pattern may have; deeper patterns fail
// with PatternParseDepthLimit instead of exhausting the thread's stack. The address sanitizer
// pads every frame several times over (more still with coverage instrumentation), so its builds
// stop sooner to stay within the same stack.
#if defined(__SANITIZE_ADDRESS__)
#define VELM_PATTERN_FRAMES_PADDED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELM_PATTERN_FRAMES_PADDED
#endif
#endif
#ifdef VELM_PATTERN_FRAMES_PADDED
constexpr int PatternMaxParseDepth = 250;
#else
constexpr int PatternMaxParseDepth = 1000;
#endif
constexpr int PatternParseDepthLimit = -16;

// Parses [begin, end) written in `encoding`. `options` already holds the syntax's defaults.
// On failure returns false with the error code (and the offending name) in `failure`.
bool parsePattern(const uint8_t* begin, const uint8_t* end, RegexOptions options,
                  const RegexSyntax& syntax, const CallbackEncoding& encoding,
                  ParsedPattern& result, PatternFailure& failure);

// The character-type set of a library ctype (ONIGENC_CTYPE_*) in `encoding`, as the parser
// builds it for \w, \d, \s, \h, POSIX brackets and \p{...}. `negate` complements it.
void addCharacterType(CodeSet& set, int ctype, bool negate, bool asciiRange,
                      const CallbackEncoding& encoding);
