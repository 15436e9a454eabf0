#pragma once
// The system's Oniguruma as a reference for the pattern engine: compiles a pattern with a
// library syntax built, flag by flag, from one of the engine's syntax records, and reports
// what the library makes of it.

#include "regex/OnigurumaApi.h"
#include "regex/RegexSyntax.h"

#include <string>
#include <vector>

struct CallbackEncoding;

struct OracleResult {
    bool accepted = false;
    int error = 0;
    int captures = 0;
    std::vector<std::pair<std::string, int>> names; // definition order, one entry per group
};

// Options the library knows, mapped by meaning; the engine's own bits (CR LF, whole word,
// ranges) have no counterpart and are dropped.
unsigned oracleOptions(RegexOptions options);

// The library syntax with the same constructs as `syntax`, flag by flag.
OnigSyntaxType oracleSyntax(const RegexSyntax& syntax);

OracleResult oracleCompile(const std::string& pattern, RegexOptions options,
                           const RegexSyntax& syntax, const CallbackEncoding& encoding);
