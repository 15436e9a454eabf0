#pragma once
// The character encodings of the pattern engine. Each record carries, next to the functions
// that work on pattern text in memory, a twin of each that reads a subject through its byte
// callback at signed 64-bit positions; the matcher never holds a subject in memory and uses only
// the twins. Character data the records do not carry themselves (character types, properties,
// case-fold lists) comes from the library's encoding object in `library`.
//
// Records are immutable and shared by all threads. Call initializeRegexLibrary()
// (regex/RegexLibrary.h) once before any thread uses them.

#include "regex/OnigurumaApi.h"

#include <array>
#include <cstdint>
#include <string_view>

struct MatchSubject;

// Reads the subject byte at a position (regex/MatchSubject.h holds the subject itself).
// Positions 0 .. end - 1 hold the subject; the twins also ask for up to max_enc_len - 1
// positions at and after end when a character straddles it, and every reader answers those
// (with any byte) without failing.
using SubjectReadByte = uint8_t (*)(int64_t position, void* userData);

enum CallbackEncodingFlag : unsigned {
    // UTF-8, UTF-16 and UTF-32: LF, VT, FF, CR, U+0085, U+2028 and U+2029 end lines and the
    // case fold is Unicode's. All other encodings end lines at LF only.
    CallbackEncodingUnicode = 1u << 0,
};

struct CallbackEncoding {
    // Byte length of the character whose first byte is at p (reads the lead byte, the first
    // unit in UTF-16, the first two bytes in GB18030).
    int (*mbc_enc_len)(const OnigUChar* p);
    int (*mbc_enc_len_cb)(const MatchSubject* subject, int64_t p);

    const char* name;
    int max_enc_len;
    int min_enc_len;

    // 1 when a line terminator begins at p and fits before end; never reads at or after end.
    int (*is_mbc_newline)(const OnigUChar* p, const OnigUChar* end);
    int (*is_mbc_newline_cb)(const MatchSubject* subject, int64_t p, int64_t end);

    // Code point of the character at p. The East Asian encodings stop reading at end (a
    // truncated character yields the bytes present); the Unicode twins read the whole length
    // the lead announces. The pointer function never reads at or after end (bytes there count
    // as 0), so pattern text needs no padding.
    OnigCodePoint (*mbc_to_code)(const OnigUChar* p, const OnigUChar* end);
    OnigCodePoint (*mbc_to_code_cb)(const MatchSubject* subject, int64_t p, int64_t end);

    // No subject access. Negative library error codes for values the encoding cannot hold.
    int (*code_to_mbclen)(OnigCodePoint code);
    int (*code_to_mbc)(OnigCodePoint code, OnigUChar* buffer);

    // Case-folds the character at *pp into `to` (ONIGENC_MBC_CASE_FOLD_MAXLEN bytes suffice),
    // advances *pp by the character's length and returns the number of bytes written.
    // Multi-character folds (sharp s to "ss") only with INTERNAL_ONIGENC_CASE_FOLD_MULTI_CHAR.
    int (*mbc_case_fold)(OnigCaseFoldType flag, const OnigUChar** pp, const OnigUChar* end,
                         OnigUChar* to);
    int (*mbc_case_fold_cb)(const MatchSubject* subject, OnigCaseFoldType flag, int64_t* pp,
                            int64_t end, OnigUChar* to);

    // Head of the character that contains p, never below start; p itself when p <= start.
    OnigUChar* (*left_adjust_char_head)(const OnigUChar* start, const OnigUChar* p);
    int64_t (*left_adjust_char_head_cb)(const MatchSubject* subject, int64_t start, int64_t p);

    // The library's object for this encoding's character data (never null). "KOI8" uses
    // KOI8-R's and "CP932" Shift_JIS's, the nearest data the library exports.
    OnigEncoding library;
    unsigned flags; // CallbackEncodingFlag bits

    bool isUnicode() const { return (flags & CallbackEncodingUnicode) != 0; }
    bool isSingleByte() const { return max_enc_len == 1; }
};

// The 32 encodings.
extern const CallbackEncoding CallbackEncodingUTF8;
extern const CallbackEncoding CallbackEncodingUTF16_BE;
extern const CallbackEncoding CallbackEncodingUTF16_LE;
extern const CallbackEncoding CallbackEncodingUTF32_BE;
extern const CallbackEncoding CallbackEncodingUTF32_LE;
extern const CallbackEncoding CallbackEncodingASCII;
extern const CallbackEncoding CallbackEncodingISO_8859_1;
extern const CallbackEncoding CallbackEncodingISO_8859_2;
extern const CallbackEncoding CallbackEncodingISO_8859_3;
extern const CallbackEncoding CallbackEncodingISO_8859_4;
extern const CallbackEncoding CallbackEncodingISO_8859_5;
extern const CallbackEncoding CallbackEncodingISO_8859_6;
extern const CallbackEncoding CallbackEncodingISO_8859_7;
extern const CallbackEncoding CallbackEncodingISO_8859_8;
extern const CallbackEncoding CallbackEncodingISO_8859_9;
extern const CallbackEncoding CallbackEncodingISO_8859_10;
extern const CallbackEncoding CallbackEncodingISO_8859_11;
extern const CallbackEncoding CallbackEncodingISO_8859_13;
extern const CallbackEncoding CallbackEncodingISO_8859_14;
extern const CallbackEncoding CallbackEncodingISO_8859_15;
extern const CallbackEncoding CallbackEncodingISO_8859_16;
extern const CallbackEncoding CallbackEncodingKOI8;
extern const CallbackEncoding CallbackEncodingKOI8_R;
extern const CallbackEncoding CallbackEncodingCP1251;
extern const CallbackEncoding CallbackEncodingEUC_JP;
extern const CallbackEncoding CallbackEncodingSJIS;
extern const CallbackEncoding CallbackEncodingCP932;
extern const CallbackEncoding CallbackEncodingEUC_KR;
extern const CallbackEncoding CallbackEncodingEUC_CN;
extern const CallbackEncoding CallbackEncodingEUC_TW;
extern const CallbackEncoding CallbackEncodingBIG5;
extern const CallbackEncoding CallbackEncodingGB18030;

constexpr int CallbackEncodingCount = 32;

// Every record, in the order declared above.
const std::array<const CallbackEncoding*, CallbackEncodingCount>& allCallbackEncodings();

// The record whose name equals `name` ignoring ASCII case ("UTF-8", "Shift_JIS", "KOI8-R"),
// or null.
const CallbackEncoding* callbackEncodingByName(std::string_view name);

// Common twins for stepping backwards, one for all encodings.
// -1 when p <= start, else the head of the character before p.
int64_t onigenc_get_prev_char_head_cb(const MatchSubject* subject, const CallbackEncoding* enc,
                                      int64_t start, int64_t p);
// Moves back n characters from p; -1 as soon as a step would start at 0 or below, or when p
// is -1.
int64_t onigenc_step_back_cb(const MatchSubject* subject, const CallbackEncoding* enc, int64_t p,
                             int n);
