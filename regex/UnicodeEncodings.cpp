// UTF-8, UTF-16 and UTF-32. Our own code rather than the library's: our UTF-8 keeps the 5- and
// 6-byte forms and the invalid codes of bytes 0xFE and 0xFF, and all three end lines at the
// seven Unicode line terminators. Case folding uses the library's Unicode data.
#include "regex/EncodingFamily.h"

#include <cstring>

namespace {

using namespace EncodingFamily;

bool isUnicodeLineTerminator(OnigCodePoint code)
{
    return (code >= 0x0A && code <= 0x0D) || code == 0x85 || code == 0x2028 || code == 0x2029;
}

constexpr OnigCodePoint InvalidCodeFE = 0xFFFFFFFE;
constexpr OnigCodePoint InvalidCodeFF = 0xFFFFFFFF;

struct Utf8 {
    static int lengthOf(uint8_t lead)
    {
        if (lead < 0xC0)
            return 1; // ASCII, and a stray continuation byte stands alone
        if (lead < 0xE0)
            return 2;
        if (lead < 0xF0)
            return 3;
        if (lead < 0xF8)
            return 4;
        if (lead < 0xFC)
            return 5;
        if (lead < 0xFE)
            return 6;
        return 1;
    }

    static bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

    // A lead followed by the continuation bytes it announces is one character; any other byte
    // (a stray continuation, a lead cut short, 0xFE, 0xFF) is a character of its own. Reading
    // stops at the first byte that does not continue, so a reader that ends its data with a
    // byte below 0x80 (pattern text's terminator, a padded buffer) is never read past it.
    template <class S>
    static int length(const S& bytes, int64_t p)
    {
        const int n = lengthOf(bytes(p));
        for (int i = 1; i < n; ++i) {
            if (!isContinuation(bytes(p + i)))
                return 1;
        }
        return n;
    }

    template <class S>
    static int newline(const S& bytes, int64_t p, int64_t end)
    {
        if (p >= end)
            return 0;
        const uint8_t c = bytes(p);
        if (c >= 0x0A && c <= 0x0D)
            return 1;
        if (c == 0xC2)
            return end - p >= 2 && bytes(p + 1) == 0x85;
        if (c == 0xE2 && end - p >= 3 && bytes(p + 1) == 0x80) {
            const uint8_t last = bytes(p + 2);
            return last == 0xA8 || last == 0xA9;
        }
        return 0;
    }

    template <class S>
    static OnigCodePoint code(const S& bytes, int64_t p, int64_t /*end*/)
    {
        const uint8_t lead = bytes(p);
        const int n = lengthOf(lead);
        if (n == 1) {
            if (lead == 0xFE)
                return InvalidCodeFE;
            if (lead == 0xFF)
                return InvalidCodeFF;
            return lead;
        }
        // One pass: a lead cut short stands for itself, as a stray continuation byte does.
        OnigCodePoint value = lead & ((1u << (7 - n)) - 1);
        for (int i = 1; i < n; ++i) {
            const uint8_t next = bytes(p + i);
            if (!isContinuation(next))
                return lead;
            value = (value << 6) | (next & 0x3F);
        }
        return value;
    }

    static int codeLength(OnigCodePoint code)
    {
        if (code < 0x80)
            return 1;
        if (code < 0x800)
            return 2;
        if (code < 0x10000)
            return 3;
        if (code < 0x200000)
            return 4;
        if (code < 0x4000000)
            return 5;
        if (code < 0x80000000)
            return 6;
        if (code == InvalidCodeFE || code == InvalidCodeFF)
            return 1;
        return ONIGERR_INVALID_CODE_POINT_VALUE;
    }

    static int writeCode(OnigCodePoint code, OnigUChar* buffer)
    {
        if (code < 0x80) {
            buffer[0] = OnigUChar(code);
            return 1;
        }
        if (code == InvalidCodeFE || code == InvalidCodeFF) {
            buffer[0] = code == InvalidCodeFE ? 0xFE : 0xFF;
            return 1;
        }
        if (code > 0x7FFFFFFF)
            return ONIGERR_TOO_BIG_WIDE_CHAR_VALUE;
        const int n = codeLength(code);
        static constexpr OnigUChar leadMarks[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
        for (int i = n - 1; i > 0; --i) {
            buffer[i] = OnigUChar(0x80 | (code & 0x3F));
            code >>= 6;
        }
        buffer[0] = OnigUChar(leadMarks[n] | code);
        return n;
    }

    // The same characters as length() finds going forwards: p is inside a character only when
    // a lead at most five bytes back, with nothing but continuation bytes between, announces
    // a character that reaches past p and is complete.
    template <class S>
    static int64_t leftAdjust(const S& bytes, int64_t start, int64_t p)
    {
        if (p <= start || !isContinuation(bytes(p)))
            return p;
        for (int64_t q = p - 1; q >= start && q >= p - 5; --q) {
            if (isContinuation(bytes(q)))
                continue;
            // The bytes from q + 1 to p continue; only those the lead announces past p are
            // left to check.
            const int64_t end = q + lengthOf(bytes(q));
            if (end <= p)
                return p;
            for (int64_t i = p + 1; i < end; ++i) {
                if (!isContinuation(bytes(i)))
                    return p;
            }
            return q;
        }
        return p;
    }

    template <class S>
    static int caseFold(const S& bytes, OnigCaseFoldType flag, int64_t* pp, int64_t end,
                        OnigUChar* to);
};

// The folded form of one code point from the library's Unicode data: the number of code points
// written to `folded` (one to three), or 0 when the character folds to itself. The library
// works on UTF-8, so the code point makes a round trip through its canonical UTF-8 form.
int unicodeFold(OnigCodePoint code, OnigCaseFoldType flag, OnigCodePoint folded[3])
{
    if (code < 0x80 && (flag & ONIGENC_CASE_FOLD_TURKISH_AZERI) == 0) {
        folded[0] = asciiLower(code);
        return folded[0] == code ? 0 : 1;
    }
    if (code > 0x10FFFF)
        return 0;
    OnigUChar in[4];
    const int inLength = Utf8::writeCode(code, in);
    OnigUChar out[ONIGENC_MBC_CASE_FOLD_MAXLEN];
    const OnigUChar* q = in;
    const int outLength = OnigEncodingUTF8.mbc_case_fold(flag, &q, in + inLength, out);
    if (outLength <= 0 || (outLength == inLength && std::memcmp(in, out, size_t(inLength)) == 0))
        return 0;
    const MemoryBytes outBytes{out, outLength};
    int count = 0;
    for (int64_t i = 0; i < outLength && count < ONIGENC_MAX_COMP_CASE_FOLD_CODE_LEN;
         i += Utf8::length(outBytes, i))
        folded[count++] = Utf8::code(outBytes, i, outLength);
    return count;
}

// The case fold of all three Unicode families: the code point's folded form written in the
// encoding, or the character's own bytes when it folds to itself.
template <class Family, class S>
int unicodeCaseFold(const S& bytes, OnigCaseFoldType flag, int64_t* pp, int64_t end, OnigUChar* to)
{
    const int64_t p = *pp;
    const int length = Family::length(bytes, p);
    const OnigCodePoint code = Family::code(bytes, p, end);
    *pp = p + length;
    OnigCodePoint folded[ONIGENC_MAX_COMP_CASE_FOLD_CODE_LEN];
    const int count = unicodeFold(code, flag, folded);
    if (count == 0)
        return copyBytes(bytes, p, length, to);
    int written = 0;
    for (int i = 0; i < count; ++i)
        written += Family::writeCode(folded[i], to + written);
    return written;
}

template <class S>
int Utf8::caseFold(const S& bytes, OnigCaseFoldType flag, int64_t* pp, int64_t end, OnigUChar* to)
{
    return unicodeCaseFold<Utf8>(bytes, flag, pp, end, to);
}

template <bool BigEndian>
struct Utf16 {
    static OnigEncoding library()
    {
        return BigEndian ? &OnigEncodingUTF16_BE : &OnigEncodingUTF16_LE;
    }
    // The byte that says whether a unit is a surrogate.
    template <class S>
    static uint8_t highByte(const S& bytes, int64_t p)
    {
        return BigEndian ? bytes(p) : bytes(p + 1);
    }
    template <class S>
    static unsigned unit(const S& bytes, int64_t p)
    {
        return BigEndian ? unsigned(bytes(p)) << 8 | bytes(p + 1)
                         : unsigned(bytes(p + 1)) << 8 | bytes(p);
    }
    static bool isHighSurrogate(uint8_t high) { return high >= 0xD8 && high <= 0xDB; }
    static bool isLowSurrogate(uint8_t high) { return high >= 0xDC && high <= 0xDF; }

    template <class S>
    static int length(const S& bytes, int64_t p)
    {
        return isHighSurrogate(highByte(bytes, p)) ? 4 : 2;
    }

    template <class S>
    static int newline(const S& bytes, int64_t p, int64_t end)
    {
        return end - p >= 2 && isUnicodeLineTerminator(unit(bytes, p));
    }

    template <class S>
    static OnigCodePoint code(const S& bytes, int64_t p, int64_t /*end*/)
    {
        const unsigned first = unit(bytes, p);
        if (!isHighSurrogate(uint8_t(first >> 8)))
            return first;
        const unsigned second = unit(bytes, p + 2);
        return (((first & 0x3FF) << 10) | (second & 0x3FF)) + 0x10000;
    }

    // Every value above the basic plane takes a surrogate pair, as the pattern library's
    // version the engine follows counts it; values beyond U+10FFFF only ever appear in classes,
    // where they match nothing.
    static int codeLength(OnigCodePoint code) { return code > 0xFFFF ? 4 : 2; }
    static int writeCode(OnigCodePoint code, OnigUChar* buffer)
    {
        return library()->code_to_mbc(code, buffer);
    }

    // Aligns p to a unit, then moves to the high surrogate of a pair whose low surrogate holds
    // p. A lone low surrogate is a character of its own.
    template <class S>
    static int64_t leftAdjust(const S& bytes, int64_t start, int64_t p)
    {
        if (p <= start)
            return p;
        if ((p - start) % 2 == 1)
            --p;
        if (isLowSurrogate(highByte(bytes, p)) && p - start >= 2
            && isHighSurrogate(highByte(bytes, p - 2)))
            p -= 2;
        return p;
    }

    template <class S>
    static int caseFold(const S& bytes, OnigCaseFoldType flag, int64_t* pp, int64_t end,
                        OnigUChar* to)
    {
        return unicodeCaseFold<Utf16>(bytes, flag, pp, end, to);
    }
};

template <bool BigEndian>
struct Utf32 {
    static OnigEncoding library()
    {
        return BigEndian ? &OnigEncodingUTF32_BE : &OnigEncodingUTF32_LE;
    }

    template <class S>
    static int length(const S&, int64_t)
    {
        return 4;
    }

    template <class S>
    static OnigCodePoint code(const S& bytes, int64_t p, int64_t /*end*/)
    {
        OnigCodePoint value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | bytes(BigEndian ? p + i : p + 3 - i);
        return value;
    }

    template <class S>
    static int newline(const S& bytes, int64_t p, int64_t end)
    {
        return end - p >= 4 && isUnicodeLineTerminator(code(bytes, p, end));
    }

    static int codeLength(OnigCodePoint code) { return library()->code_to_mbclen(code); }
    static int writeCode(OnigCodePoint code, OnigUChar* buffer)
    {
        return library()->code_to_mbc(code, buffer);
    }

    template <class S>
    static int64_t leftAdjust(const S&, int64_t start, int64_t p)
    {
        return p <= start ? p : p - (p - start) % 4;
    }

    template <class S>
    static int caseFold(const S& bytes, OnigCaseFoldType flag, int64_t* pp, int64_t end,
                        OnigUChar* to)
    {
        return unicodeCaseFold<Utf32>(bytes, flag, pp, end, to);
    }
};

} // namespace

const CallbackEncoding CallbackEncodingUTF8 =
    EncodingRecord<Utf8>::make("UTF-8", 1, 6, &OnigEncodingUTF8, CallbackEncodingUnicode);
const CallbackEncoding CallbackEncodingUTF16_BE = EncodingRecord<Utf16<true>>::make(
    "UTF-16BE", 2, 4, &OnigEncodingUTF16_BE, CallbackEncodingUnicode);
const CallbackEncoding CallbackEncodingUTF16_LE = EncodingRecord<Utf16<false>>::make(
    "UTF-16LE", 2, 4, &OnigEncodingUTF16_LE, CallbackEncodingUnicode);
const CallbackEncoding CallbackEncodingUTF32_BE = EncodingRecord<Utf32<true>>::make(
    "UTF-32BE", 4, 4, &OnigEncodingUTF32_BE, CallbackEncodingUnicode);
const CallbackEncoding CallbackEncodingUTF32_LE = EncodingRecord<Utf32<false>>::make(
    "UTF-32LE", 4, 4, &OnigEncodingUTF32_LE, CallbackEncodingUnicode);
