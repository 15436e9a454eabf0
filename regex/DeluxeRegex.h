#pragma once
// The compiled pattern of grammar rules and analyzers: one pattern compiled for the callback
// matcher, which reads any text through its byte callback and is always right, and, where a
// rendering with the same meaning exists (regex/Pcre2Emitter.h), for PCRE2 with JIT, which is
// much faster but sees only a contiguous window of the text. An anchored match tries PCRE2 on
// the subject's window when the pattern and the window allow it and falls back to the callback
// matcher whenever PCRE2 cannot decide.
//
// Immutable after create() and shared freely between threads; all per-match state lives in the
// MatchSubject, which belongs to one thread at a time.

#include "regex/FirstByteSet.h"
#include "regex/OnigCompile.h"

#include <cstdint>
#include <memory>
#include <string>

struct CallbackEncoding;
struct MatchSubject;
struct PatternProgram;
struct pcre2_real_code_8;

class DeluxeRegex;
using DeluxeRegexHandle = std::shared_ptr<const DeluxeRegex>;

class DeluxeRegex
{
public:
    enum Flag : uint8_t {
        HasCaptures = 1u << 0,
        HasAnchorEscapes = 1u << 1, // the PCRE2 form holds \G: PCRE2 only at the \G position
        FindNotEmpty = 1u << 2,
    };

    // A gate larger than any window: no PCRE2 path.
    static constexpr uint32_t ClosedGate = 2147483647u;

    // Compiles `pattern` (bytes in `encoding`) with the regular-expression syntax. Null when
    // the pattern does not compile, with the library's message in errorText; a pattern PCRE2
    // cannot take is no error, it just always runs on the callback matcher.
    static DeluxeRegexHandle create(const std::string& pattern, RegexOptions options,
                                    const CallbackEncoding* encoding, std::string& errorText);

    // The length of the match that begins exactly at `at`, -1 for none, or an error code below
    // -1. \G matches at gpos; the text ends at `end`. Records in subject.state which engine
    // answered (1 PCRE2, 2 the callback matcher, 0 no result) so that MatchSubject::groupBegin
    // and groupEnd read its groups. A null handle gives -1.
    static int64_t matchAt(MatchSubject& subject, const DeluxeRegexHandle& handle, int64_t gpos,
                           int64_t at, int64_t end);

    uint8_t flags() const { return flagBits; }
    // Bytes the PCRE2 form needs before the match position in the window (unless the window
    // starts at the text's start); ClosedGate without PCRE2 code.
    uint32_t lookbehindGate() const { return lookbehind; }
    // 1 when a PCRE2 match needs at least one byte, 0 when it may be empty; ClosedGate
    // without PCRE2 code.
    uint32_t minLengthGate() const { return minLength; }
    const PatternProgram* onigRegex() const { return program.get(); }
    const pcre2_real_code_8* pcreCode() const { return code; }
    // The bytes a match can begin with (PCRE2 forms only); null means any byte.
    const FirstByteSet* firstBytes() const { return first.get(); }

    DeluxeRegex(std::unique_ptr<PatternProgram> compiled, RegexOptions options);
    ~DeluxeRegex();
    DeluxeRegex(const DeluxeRegex&) = delete;
    DeluxeRegex& operator=(const DeluxeRegex&) = delete;

private:
    uint8_t flagBits = HasCaptures | HasAnchorEscapes;
    uint32_t lookbehind = ClosedGate;
    uint32_t minLength = ClosedGate;
    std::unique_ptr<PatternProgram> program;
    pcre2_real_code_8* code = nullptr;
    std::unique_ptr<FirstByteSet> first;
};
