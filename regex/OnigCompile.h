#pragma once
// Compiling a pattern for the callback-subject matcher, comparing two compiled patterns, and
// walking their group names. Every compile runs under onigMutex(); compiled programs are
// immutable afterwards and may be shared by any number of threads.

#include "regex/PatternProgram.h"
#include "regex/RegexSyntax.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct CallbackEncoding;

using OnigRegexHandle = std::shared_ptr<const PatternProgram>;

// The compiled program of [begin, end), or null with the library's message in errorText.
PatternProgram* compileOnigRegex(const uint8_t* begin, const uint8_t* end, RegexOptions options,
                                 const CallbackEncoding* encoding, const RegexSyntax* syntax,
                                 std::string& errorText);

// The same as a shared handle that deletes the program (a null handle on failure).
OnigRegexHandle makeOnigRegex(const uint8_t* begin, const uint8_t* end, RegexOptions options,
                              const CallbackEncoding* encoding, const RegexSyntax* syntax,
                              std::string& errorText);

// Whether two compiled patterns are interchangeable. Strict: same program, encoding, options
// and syntax. Relaxed: same program and encoding, one of them compiled with literalSyntax and
// equal options once each syntax's own defaults are masked off.
bool sameOnigRegex(const PatternProgram* a, const PatternProgram* b, bool relaxed);

// Called once per group name with the numbers of the groups that carry it; a non-zero return
// stops the walk and is returned by onigForeachName.
using OnigNameCallback = int (*)(const uint8_t* nameBegin, const uint8_t* nameEnd, int count,
                                 const int* groups, const PatternProgram* regex, void* argument);

int onigForeachName(const PatternProgram* regex, OnigNameCallback callback, void* argument);

// (name, group number) pairs, one per group that carries a name.
using GroupNameList = std::vector<std::pair<std::string, int>>;

// An OnigNameCallback that appends to the GroupNameList `list` points to.
int collectGroupNames(const uint8_t* nameBegin, const uint8_t* nameEnd, int count,
                      const int* groups, const PatternProgram* regex, void* list);
