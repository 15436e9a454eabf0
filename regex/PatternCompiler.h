#pragma once
// Pattern text to PatternProgram: parse, semantic pass, code generation and optimisation
// record. Not locked: compileOnigRegex (regex/OnigCompile.h) serialises calls.

#include "regex/PatternError.h"
#include "regex/PatternProgram.h"
#include "regex/RegexSyntax.h"

#include <cstdint>
#include <memory>

struct CallbackEncoding;
struct ParsedPattern;

// The options a pattern is compiled with: the caller's plus the syntax's defaults (without
// SingleLine when the caller asks NegateSingleLine). -403 in `failure` for contradicting
// capture options.
bool effectivePatternOptions(RegexOptions options, const RegexSyntax& syntax,
                             RegexOptions& effective, PatternFailure& failure);

std::unique_ptr<PatternProgram> compilePatternProgram(const uint8_t* begin, const uint8_t* end,
                                                      RegexOptions options,
                                                      const CallbackEncoding& encoding,
                                                      const RegexSyntax& syntax,
                                                      PatternFailure& failure);

// Code generation alone, for an analysed tree.
void generatePatternCode(const ParsedPattern& pattern, const CallbackEncoding& encoding,
                         PatternProgram& program);
