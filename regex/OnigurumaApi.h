#pragma once
// The pattern library's public header, as every source of the program includes it. The
// header declares `struct re_registers`, `struct re_pattern_buffer` and `regex_t`, which the C
// library's <regex.h> (pulled in by GoogleTest, among others) declares too. The library's
// functions are extern "C", so giving its two structs other names in our translation units
// changes no symbol and lets both headers live in one translation unit. Include this header,
// never <oniguruma.h> directly, so that all sources agree on those names.

#ifndef ONIG_ESCAPE_UCHAR_COLLISION
#define ONIG_ESCAPE_UCHAR_COLLISION // keep the library's UChar macro out of the program
#endif
#ifndef ONIG_ESCAPE_REGEX_T_COLLISION
#define ONIG_ESCAPE_REGEX_T_COLLISION
#endif
#define re_registers onig_re_registers
#define re_pattern_buffer onig_re_pattern_buffer
#include <oniguruma.h>
#undef re_registers
#undef re_pattern_buffer
