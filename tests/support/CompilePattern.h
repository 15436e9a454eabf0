#pragma once
// A regular expression compiled for UTF-8 text (or another encoding), as the search pane would
// hand it to the engine.
#include "regex/CallbackEncoding.h"
#include "regex/OnigCompile.h"
#include "regex/RegexLibrary.h"

#include <gtest/gtest.h>

#include <string>

inline OnigRegexHandle compilePattern(const std::string& pattern,
                                      const CallbackEncoding& encoding = CallbackEncodingUTF8)
{
    initializeRegexLibrary();
    std::string error;
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    OnigRegexHandle handle =
        makeOnigRegex(begin, begin + pattern.size(), RegexOption::None, &encoding, &regexSyntax, error);
    EXPECT_TRUE(handle) << error;
    return handle;
}
