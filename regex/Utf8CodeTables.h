#pragma once
// Character data of the UTF-8 encoding as the callback matcher sees it, spelled out as explicit
// code-point sets for the PCRE2 form of a pattern: word characters and case folds. Each table is
// computed once per process from the very functions the matcher calls (the encoding record's
// case fold, the library's character types), over every Unicode scalar value, so that the PCRE2
// form never rests on PCRE2's own Unicode data. Thread-safe; built on first use.

#include "regex/CodeSet.h"

#include <unordered_map>
#include <vector>

// ASCII letters, digits and the underscore: the word characters of \b limited to ASCII.
const CodeSet& asciiWordCodes();

// The characters the matcher's \b, \w tests and whole-word rules count as word characters:
// ASCII letters, digits and the underscore, and above 0x7F the library's word type.
const CodeSet& utf8WordCodes();

// The code points of one script as the whole-word rule sees scripts
// (onigenc_unicode_script_of; -1 for the code points outside every script).
const CodeSet& utf8ScriptCodes(int script);

struct Utf8CaseFolds {
    // For a fold f: every character other than f whose case fold is the single character f.
    std::unordered_map<CodePoint, std::vector<CodePoint>> variants;
    // Characters that do not fold to themselves (their fold may be several characters).
    CodeSet changing;
    // The folds of more than one character (sharp s to "ss"), each once.
    std::vector<std::vector<CodePoint>> multi;
};

const Utf8CaseFolds& utf8CaseFolds();
