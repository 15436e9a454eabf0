#pragma once
// The Unicode script of a code point, for the whole-word rule that word characters of
// different scripts do not form one word.

#include "regex/OnigurumaApi.h"

// The index of the script (of the 102 scripts of Unicode 6.1, Common and Inherited included)
// whose ranges hold the code point, or -1 when none does. Two code points outside every script
// count as the same script. Thread-safe; the table is built on first use.
int onigenc_unicode_script_of(OnigCodePoint code);
