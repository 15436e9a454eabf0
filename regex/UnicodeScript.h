#pragma once
// The Unicode script of a code point, for the whole-word rule that word characters of
// different scripts do not form one word.

#include "regex/OnigurumaApi.h"

#include <vector>

// The index of the script (of the 102 scripts of Unicode 6.1, Common and Inherited included)
// whose ranges hold the code point, or -1 when none does. Two code points outside every script
// count as the same script. Thread-safe; the table is built on first use.
int onigenc_unicode_script_of(OnigCodePoint code);

struct UnicodeScriptRun {
    OnigCodePoint from;
    OnigCodePoint to; // inclusive
    int script;       // as onigenc_unicode_script_of gives it
};

// The code points 0 to 0x10FFFF in runs of one script each (adjacent runs may share a
// script), as onigenc_unicode_script_of gives them: the tables built from scripts take a
// few hundred runs instead of a million look-ups. Thread-safe; built on first use.
const std::vector<UnicodeScriptRun>& unicodeScriptRuns();
