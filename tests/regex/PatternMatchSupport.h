/*
 * Test support that turns pattern text into a compiled program and holds the group offsets a match
 * or search writes, readable as begin/end pairs.
 */
#pragma once
// Helpers of the matcher and search tests: compiling a pattern of the editor's syntax, and a
// region that frees itself.

#include "regex/CallbackEncoding.h"
#include "regex/OnigCompile.h"
#include "regex/OnigRegion64.h"
#include "regex/RegexLibrary.h"

#include <gtest/gtest.h>

#include <string>

inline OnigRegexHandle compilePattern(const std::string& pattern, RegexOptions options = 0,
                                      const CallbackEncoding& encoding = CallbackEncodingUTF8,
                                      const RegexSyntax& syntax = regexSyntax)
{
    std::string error;
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    // The length comes from size(), so the zero bytes of a UTF-16 pattern stay in.
    OnigRegexHandle handle = makeOnigRegex(begin, begin + pattern.size(), options, &encoding, &syntax, error);
    // This records a failure without stopping the test: an empty handle still reaches the caller.
    EXPECT_TRUE(handle) << "pattern " << pattern << ": " << error;
    return handle;
}

struct ScopedRegion : OnigRegion64 {
    ScopedRegion() : OnigRegion64{0, 0, nullptr, nullptr, nullptr} {}
    ~ScopedRegion() { onig_region64_free_contents(this); }
    // A copied region would free the same arrays twice.
    ScopedRegion(const ScopedRegion&) = delete;
    ScopedRegion& operator=(const ScopedRegion&) = delete;

    // A group that took no part gives (-1, -1), as (x)? does in "(a)(x)?b\K(c)" on "zabc".
    std::pair<int64_t, int64_t> group(int i) const { return {onigRegionBegin(this, i), onigRegionEnd(this, i)}; }
};
