#pragma once
// The 8-bit PCRE2 library with its JIT compiler, as the rest of the program uses it: patterns
// compiled to match only at the start offset, what a compiled code reveals about itself, and
// the per-thread JIT context (stack, match context, match data) every match needs.
//
// A compiled code is read-only and shared by all threads; match data, match context and JIT
// stack are per thread, so every thread matches with its own JitContext.

#include "base/ThreadLocal.h"
#include "regex/FirstByteSet.h"
#include "regex/Pcre2JitContext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct pcre2_real_code_8;

// Frees a code held by a shared handle.
void pcreCodeDeleter(pcre2_real_code_8* code);

namespace Pcre2 {

// Compiles `pattern` (bytes) with PCRE2 `options`. With wrap the pattern becomes
// "\G(?:" pattern ")", so it matches only at the start offset; with partial the code also
// gets PCRE2_DOTALL and JIT code for partial-hard matching. Returns a code owned by the caller,
// or null when PCRE2 refuses the pattern (no error text). A JIT failure is not an error:
// matches then report it and callers fall back to the other engine.
pcre2_real_code_8* compile(const std::string& pattern, uint32_t options, bool wrap, bool partial);

// The named groups of a code: (name, group number) in the code's name-table order.
std::vector<std::pair<std::string, int>> nameTable(const pcre2_real_code_8* code);

// One compiled pattern with a JIT context per thread that matches with it.
class Regex
{
public:
    enum Flag : uint32_t {
        HasCaptures = 1u << 1,
        HasAnchorEscapes = 1u << 2, // an unescaped \A, \G, \Z or \z in the pattern
        Wrapped = 1u << 3,          // anchored at the start offset
        Partial = 1u << 4,          // JIT code for partial-hard matching
    };

    // Compiles at once, always for partial matching; code() is null when PCRE2 refused.
    Regex(const std::string& pattern, bool wrap, uint32_t compileOptions);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    pcre2_real_code_8* code() const { return compiled; }
    // Hands the code to the caller, who frees it; the regex keeps no code afterwards.
    pcre2_real_code_8* takeCode() { return std::exchange(compiled, nullptr); }

    uint32_t compileOptions() const { return options; }
    uint32_t flags() const { return flagBits; }
    bool hasCaptures() const { return flagBits & HasCaptures; }
    bool hasAnchorEscapes() const { return flagBits & HasAnchorEscapes; }
    // PCRE2's maximum lookbehind and minimum match length; -1 when it does not say.
    int32_t maxLookbehind() const { return lookbehind; }
    int32_t minLength() const { return minimumLength; }

    // The bytes a match of `pattern` (the text this regex was compiled from) can begin with;
    // null when any byte may.
    std::unique_ptr<FirstByteSet> firstByteSet(const std::string& pattern);

    // The calling thread's context, created on its first use; dropped when the thread ends or
    // the regex is destroyed.
    JitContext* jitContext();

private:
    pcre2_real_code_8* compiled = nullptr; // read-only once compiled; shared by all threads
    ThreadLocal<JitContext> contexts;      // one per thread; ThreadLocal locks its own lists
    uint32_t options;
    uint32_t flagBits;
    int32_t lookbehind = -1;
    int32_t minimumLength = -1;
};

} // namespace Pcre2
