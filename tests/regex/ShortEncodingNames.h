/*
 * Binds one-word names to the addresses of the encoding objects from regex/CallbackEncoding.h. The
 * pointers are inline constants, so test files that include this header share one definition of
 * each, and none of them can be re-pointed.
 */
#pragma once
// Short names of the encodings for the pattern tests' case tables.

#include "regex/CallbackEncoding.h"

inline const CallbackEncoding* const utf8 = &CallbackEncodingUTF8;
inline const CallbackEncoding* const utf16le = &CallbackEncodingUTF16_LE;
inline const CallbackEncoding* const utf16be = &CallbackEncodingUTF16_BE;
inline const CallbackEncoding* const utf32le = &CallbackEncodingUTF32_LE;
inline const CallbackEncoding* const utf32be = &CallbackEncodingUTF32_BE;
inline const CallbackEncoding* const latin1 = &CallbackEncodingISO_8859_1;
inline const CallbackEncoding* const eucJp = &CallbackEncodingEUC_JP;
inline const CallbackEncoding* const shiftJis = &CallbackEncodingSJIS;
