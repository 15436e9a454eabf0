// The single-byte encodings: one byte per character, LF the only line terminator, the code
// point the byte itself. Each folds case through its library object's own table (the ISO-8859
// code pages with a sharp s fold it to "ss" under the multi-character flag).
#include "regex/EncodingFamily.h"

namespace {

using namespace EncodingFamily;

// The library object is a template argument, so each encoding gets its own set of static functions
// that need no state to know whose tables to use. Positions index S, a reader called like a
// function, which lets the same code serve different sources of bytes.
template <OnigEncodingType* Library>
struct SingleByte {
    template <class S>
    static int length(const S&, int64_t)
    {
        return 1;
    }

    template <class S>
    static int newline(const S& bytes, int64_t p, int64_t end)
    {
        // The bound is tested first, so the byte at end is never read. The result is 1 for a line
        // feed and 0 otherwise.
        return p < end && bytes(p) == 0x0A;
    }

    template <class S>
    static OnigCodePoint code(const S& bytes, int64_t p, int64_t)
    {
        // There is no bound check here: p must lie inside the data. Byte 0xE9 gives 0xE9 in every
        // code page, whichever letter it stands for there.
        return bytes(p);
    }

    static int codeLength(OnigCodePoint code) { return Library->code_to_mbclen(code); }
    static int writeCode(OnigCodePoint code, OnigUChar* buffer)
    {
        return Library->code_to_mbc(code, buffer);
    }

    template <class S>
    static int64_t leftAdjust(const S&, int64_t, int64_t p)
    {
        // Each byte starts a character, so any position is already a character head and start does
        // not matter.
        return p;
    }

    // The fold may be longer than the character: with the multi-character flag, 0xDF in ISO-8859-1
    // consumes one byte but writes "ss" and returns 2. The buffer at to needs room for that.
    template <class S>
    static int caseFold(const S& bytes, OnigCaseFoldType flag, int64_t* pp, int64_t,
                        OnigUChar* to)
    {
        const OnigUChar byte = bytes(*pp);
        // The library folds from a pointer range, so the byte is copied into a local and passed as
        // a range of one. The call advances q, not the caller's position, hence the separate step
        // of *pp.
        const OnigUChar* q = &byte;
        *pp += 1;
        return Library->mbc_case_fold(flag, &q, &byte + 1, to);
    }
};

template <OnigEncodingType* Library>
constexpr CallbackEncoding singleByte(const char* name)
{
    // The two ones are the shortest and longest character in bytes. The last argument is 0 where
    // the Unicode encodings pass CallbackEncodingUnicode.
    return EncodingRecord<SingleByte<Library>>::make(name, 1, 1, Library, 0);
}

} // namespace

const CallbackEncoding CallbackEncodingASCII = singleByte<&OnigEncodingASCII>("US-ASCII");
const CallbackEncoding CallbackEncodingISO_8859_1 =
    singleByte<&OnigEncodingISO_8859_1>("ISO-8859-1");
const CallbackEncoding CallbackEncodingISO_8859_2 =
    singleByte<&OnigEncodingISO_8859_2>("ISO-8859-2");
const CallbackEncoding CallbackEncodingISO_8859_3 =
    singleByte<&OnigEncodingISO_8859_3>("ISO-8859-3");
const CallbackEncoding CallbackEncodingISO_8859_4 =
    singleByte<&OnigEncodingISO_8859_4>("ISO-8859-4");
const CallbackEncoding CallbackEncodingISO_8859_5 =
    singleByte<&OnigEncodingISO_8859_5>("ISO-8859-5");
const CallbackEncoding CallbackEncodingISO_8859_6 =
    singleByte<&OnigEncodingISO_8859_6>("ISO-8859-6");
const CallbackEncoding CallbackEncodingISO_8859_7 =
    singleByte<&OnigEncodingISO_8859_7>("ISO-8859-7");
const CallbackEncoding CallbackEncodingISO_8859_8 =
    singleByte<&OnigEncodingISO_8859_8>("ISO-8859-8");
const CallbackEncoding CallbackEncodingISO_8859_9 =
    singleByte<&OnigEncodingISO_8859_9>("ISO-8859-9");
const CallbackEncoding CallbackEncodingISO_8859_10 =
    singleByte<&OnigEncodingISO_8859_10>("ISO-8859-10");
const CallbackEncoding CallbackEncodingISO_8859_11 =
    singleByte<&OnigEncodingISO_8859_11>("ISO-8859-11");
const CallbackEncoding CallbackEncodingISO_8859_13 =
    singleByte<&OnigEncodingISO_8859_13>("ISO-8859-13");
const CallbackEncoding CallbackEncodingISO_8859_14 =
    singleByte<&OnigEncodingISO_8859_14>("ISO-8859-14");
const CallbackEncoding CallbackEncodingISO_8859_15 =
    singleByte<&OnigEncodingISO_8859_15>("ISO-8859-15");
const CallbackEncoding CallbackEncodingISO_8859_16 =
    singleByte<&OnigEncodingISO_8859_16>("ISO-8859-16");
// The library exports no object for KOI8 proper; KOI8-R's tables are the nearest.
const CallbackEncoding CallbackEncodingKOI8 = singleByte<&OnigEncodingKOI8_R>("KOI8");
// This has the same template argument as the KOI8 record, so both use the same functions and
// differ only in name.
const CallbackEncoding CallbackEncodingKOI8_R = singleByte<&OnigEncodingKOI8_R>("KOI8-R");
const CallbackEncoding CallbackEncodingCP1251 = singleByte<&OnigEncodingCP1251>("CP1251");
