// The Unicode encodings' twins: lengths, code points, line terminators, character heads and
// case folds read through a subject callback.
#include "RecordingSubject.h"
#include "regex/CallbackEncoding.h"

#include <gtest/gtest.h>

namespace {

// A lead byte counts with the continuation bytes it announces only when they all follow; cut
// short, by the text's end or by any other byte, it is a character of one byte.
TEST(EncodingUtf8, LengthFollowsTheLeadByteTableWithFiveAndSixByteFormsWhenTheyAreWhole)
{
    // Both ends of each lead range are listed, so a limit shifted by one shows up. Continuation
    // bytes (80 to BF) and FE and FF count as one byte.
    const struct {
        uint8_t lead;
        int length;
    } cases[] = {
        {0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
        {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFD, 6}, {0xFE, 1}, {0xFF, 1},
    };
    for (const auto& c : cases) {
        // Five continuation bytes complete the longest form, FC or FD with six bytes. Shorter
        // forms have some left over, which must not be counted.
        const std::string whole = std::string(1, char(c.lead)) + std::string(5, '\x80');
        RecordingSubject subject(whole);
        EXPECT_EQ(CallbackEncodingUTF8.mbc_enc_len_cb(&subject, 0), c.length) << int(c.lead);
        EXPECT_EQ(CallbackEncodingUTF8.mbc_enc_len(reinterpret_cast<const OnigUChar*>(whole.c_str())), c.length)
            << int(c.lead);
        // The cuts run from the lead alone up to one byte short: E0 is tried with 1 and 2 bytes,
        // and leads of length 1 skip the loop.
        for (int cut = 1; cut < c.length; ++cut) {
            // The last announced byte missing, or replaced by an ASCII letter.
            const std::string shorter = whole.substr(0, size_t(cut));
            // The answer depends on what the subject returns past its end. With a continuation
            // byte as filler, as in ReadsPastEndStayWithinTheLongestCharacter, a cut lead counts
            // with its full length.
            RecordingSubject shortSubject(shorter);
            EXPECT_EQ(CallbackEncodingUTF8.mbc_enc_len_cb(&shortSubject, 0), 1) << int(c.lead) << " cut at " << cut;
            // The pointer function is given no end, so the break has to be a real byte in the
            // text.
            const std::string broken = shorter + "a";
            EXPECT_EQ(CallbackEncodingUTF8.mbc_enc_len(reinterpret_cast<const OnigUChar*>(broken.c_str())), 1)
                << int(c.lead) << " broken at " << cut;
        }
    }
}

TEST(EncodingUtf8, CodePointsIncludeLongFormsAndInvalidCodes)
{
    // In the five-byte row, F8 adds no bits and 88 adds 8 shifted by 18, which is 0x200000. The
    // six-byte row fills all 31 bits. FE and FF get codes above that range, so they cannot collide
    // with a decoded character and still write back as one byte.
    const struct {
        const char* bytes;
        OnigCodePoint code;
    } cases[] = {
        {"A", 0x41},
        {"\xC3\xA9", 0xE9},
        {"\xE2\x80\xA8", 0x2028},
        {"\xF0\x9F\x98\x80", 0x1F600},
        {"\xF8\x88\x80\x80\x80", 0x200000},
        {"\xFD\xBF\xBF\xBF\xBF\xBF", 0x7FFFFFFF},
        {"\xFE", 0xFFFFFFFE},
        {"\xFF", 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        // The conversion stops at the first zero byte, so a row for code point 0 would arrive
        // empty.
        const std::string bytes = c.bytes;
        RecordingSubject subject(bytes);
        EXPECT_EQ(CallbackEncodingUTF8.mbc_to_code_cb(&subject, 0, subject.size()), c.code)
            << bytes;
        // Writing the code point back gives the same bytes.
        OnigUChar buffer[ONIGENC_CODE_TO_MBC_MAXLEN];
        const int length = CallbackEncodingUTF8.code_to_mbc(c.code, buffer);
        // This has to stop the test on a mismatch: an error code cast to size_t below would ask
        // for a huge string.
        ASSERT_EQ(length, int(bytes.size())) << bytes;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size_t(length)), bytes);
        // The length asked for in advance has to equal the bytes really written, including 1 for
        // the two codes of FE and FF.
        EXPECT_EQ(CallbackEncodingUTF8.code_to_mbclen(c.code), length);
    }
    // This case stays out of the table because it does not survive the way back: code point 0x80
    // is written with two bytes.
    RecordingSubject stray("\x80"); // a stray continuation byte stands for itself
    EXPECT_EQ(CallbackEncodingUTF8.mbc_to_code_cb(&stray, 0, 1), 0x80u);
}

TEST(EncodingUtf8, CodeLengthRefusesValuesBeyondThirtyOneBits)
{
    OnigUChar buffer[ONIGENC_CODE_TO_MBC_MAXLEN];
    // The length function and the writer refuse the same value with different error codes, so a
    // caller cannot test for just one of them.
    EXPECT_EQ(CallbackEncodingUTF8.code_to_mbclen(0x80000000), ONIGERR_INVALID_CODE_POINT_VALUE);
    EXPECT_EQ(CallbackEncodingUTF8.code_to_mbc(0x80000000, buffer), ONIGERR_TOO_BIG_WIDE_CHAR_VALUE);
    // A five-byte form carries 2 bits in the lead and 6 in each of four others, 26 in all.
    // 0x3FFFFFF is the largest such value, and the next one needs six bytes.
    EXPECT_EQ(CallbackEncodingUTF8.code_to_mbclen(0x3FFFFFF), 5);
    EXPECT_EQ(CallbackEncodingUTF8.code_to_mbclen(0x4000000), 6);
}

// Line terminators: whether one begins at p with the subject ending at end.
struct TerminatorCase {
    const CallbackEncoding* encoding;
    const char* name;
    // A std::string and not a char pointer, because the UTF-16 and UTF-32 rows contain zero bytes.
    std::string bytes;
    int64_t p;
    // May lie before the end of bytes, which is how a row cuts a terminator short.
    int64_t end;
    int expected;
};

// The Unicode encodings take CR, U+0085, U+2028 and U+2029 besides LF, while the ASCII, ISO-8859-1
// and EUC-JP rows take LF and refuse the others they try. Units are compared as whole values: the
// bytes 0A 0D in UTF-16LE are the one unit 0D0A, neither LF nor CR.
TEST(EncodingUnicode, LineTerminatorsMustFitBeforeEnd)
{
    using namespace std::string_literals;
    // U+2028 takes three bytes in UTF-8, so from 2 it fits with end 5 and fails with end 4.
    const TerminatorCase cases[] = {
        {&CallbackEncodingUTF8, "LF", "a\n", 1, 2, 1},
        {&CallbackEncodingUTF8, "VT FF CR", "\v\f\r", 2, 3, 1},
        {&CallbackEncodingUTF8, "U+2028 fits", "ab\xE2\x80\xA8", 2, 5, 1},
        {&CallbackEncodingUTF8, "U+2029 fits", "\xE2\x80\xA9", 0, 3, 1},
        {&CallbackEncodingUTF8, "U+2028 cut by end", "ab\xE2\x80\xA8", 2, 4, 0},
        {&CallbackEncodingUTF8, "U+0085 fits", "\xC2\x85", 0, 2, 1},
        {&CallbackEncodingUTF8, "U+0085 cut by end", "\xC2\x85", 0, 1, 0},
        {&CallbackEncodingUTF8, "U+00A8 is no terminator", "\xC2\xA8", 0, 2, 0},
        {&CallbackEncodingUTF8, "at end", "\n", 1, 1, 0},
        {&CallbackEncodingUTF8, "past end", "\n", 0, 0, 0},
        {&CallbackEncodingUTF16_LE, "CR unit fits", "\r\0"s, 0, 2, 1},
        {&CallbackEncodingUTF16_LE, "CR unit's second byte at end", "\r\0"s, 0, 1, 0},
        {&CallbackEncodingUTF16_LE, "U+2029", "\x29\x20"s, 0, 2, 1},
        {&CallbackEncodingUTF16_LE, "U+0D0A is no terminator", "\x0A\x0D"s, 0, 2, 0},
        {&CallbackEncodingUTF16_BE, "U+0085", "\0\x85"s, 0, 2, 1},
        {&CallbackEncodingUTF16_BE, "LF low byte first is U+0A00", "\n\0"s, 0, 2, 0},
        {&CallbackEncodingUTF32_LE, "LF fits", "\n\0\0\0"s, 0, 4, 1},
        {&CallbackEncodingUTF32_LE, "LF cut by end", "\n\0\0\0"s, 0, 3, 0},
        {&CallbackEncodingUTF32_BE, "U+2028", "\0\0\x20\x28"s, 0, 4, 1},
        {&CallbackEncodingASCII, "CR is no terminator", "\r", 0, 1, 0},
        {&CallbackEncodingISO_8859_1, "CR is no terminator", "\r", 0, 1, 0},
        {&CallbackEncodingISO_8859_1, "NEL byte is no terminator", "\x85", 0, 1, 0},
        {&CallbackEncodingISO_8859_1, "LF", "\n", 0, 1, 1},
        {&CallbackEncodingEUC_JP, "VT is no terminator", "\v", 0, 1, 0},
    };
    for (const TerminatorCase& c : cases) {
        RecordingSubject subject(c.bytes, '\n');
        EXPECT_EQ(c.encoding->is_mbc_newline_cb(&subject, c.p, c.end), c.expected)
            << c.encoding->name << ": " << c.name;
        // The test never reads at or after end: the filler would read as LF there.
        EXPECT_TRUE(subject.reads == 0 || subject.highestRead < c.end)
            << c.encoding->name << ": " << c.name;
        // The pointer function gets the same range as addresses in the same string, so both forms
        // answer for identical bytes.
        const auto* base = reinterpret_cast<const OnigUChar*>(c.bytes.data());
        EXPECT_EQ(c.encoding->is_mbc_newline(base + c.p, base + c.end), c.expected)
            << c.encoding->name << ": " << c.name << " (pointer)";
    }
}

struct HeadCase {
    const CallbackEncoding* encoding;
    const char* name;
    std::string bytes;
    // The lower bound of the search, and for the fixed-width units also the origin from which
    // alignment is counted.
    int64_t start;
    int64_t p;
    // Counted from the beginning of bytes, not from start.
    int64_t head;
};

// A start above p is the exception to the bound: p then comes back unchanged, even in the middle
// of a unit.
TEST(EncodingUnicode, LeftAdjustFindsTheHeadNeverBelowStart)
{
    using namespace std::string_literals;
    // For UTF-32 from 1, position 6 is 5 bytes in, one past a multiple of four, so the head is 5.
    // For UTF-16LE, 3 aligns down to 2; the unit there is the low surrogate DE00 after D83D, so
    // the head moves on to 0. With start at 2 the high surrogate is out of reach and the head
    // stays at 2.
    const HeadCase cases[] = {
        {&CallbackEncodingUTF8, "continuation of C3 A9", "x\xC3\xA9", 0, 2, 1},
        {&CallbackEncodingUTF8, "lead itself", "x\xC3\xA9", 0, 1, 1},
        {&CallbackEncodingUTF8, "at 0", "\xA9\xA9", 0, 0, 0},
        {&CallbackEncodingUTF8, "start above p", "x\xC3\xA9", 2, 1, 1},
        // Read from start, the continuation byte there and the one after it stand alone.
        {&CallbackEncodingUTF8, "continuation at start", "\xE2\x80\xA8", 1, 2, 2},
        {&CallbackEncodingUTF8, "continuation after a whole character", "\xC3\xA9\xA9", 0, 2, 2},
        {&CallbackEncodingUTF8, "continuation of a cut lead", "\xE2\x80" "a", 0, 1, 1},
        {&CallbackEncodingUTF8, "four-byte", "\xF0\x9F\x98\x80", 0, 3, 0},
        {&CallbackEncodingUTF16_LE, "odd offset aligns", "a\0b\0"s, 0, 3, 2},
        {&CallbackEncodingUTF16_LE, "low surrogate of a pair", "\x3D\xD8\x00\xDE"s, 0, 2, 0},
        {&CallbackEncodingUTF16_LE, "odd offset in a pair", "\x3D\xD8\x00\xDE"s, 0, 3, 0},
        {&CallbackEncodingUTF16_LE, "lone low surrogate", "A\0\x00\xDE"s, 0, 2, 2},
        {&CallbackEncodingUTF16_LE, "pair cut by start", "\x3D\xD8\x00\xDE"s, 2, 3, 2},
        {&CallbackEncodingUTF16_BE, "alignment counts from start", "\0a\0b\0c"s, 1, 4, 3},
        {&CallbackEncodingUTF32_LE, "multiple of four", "a\0\0\0b\0\0\0"s, 0, 7, 4},
        {&CallbackEncodingUTF32_BE, "from start", "\0\0\0a\0\0\0b\0"s, 1, 6, 5},
        {&CallbackEncodingUTF32_BE, "start above p", "\0\0\0a"s, 3, 2, 2},
    };
    for (const HeadCase& c : cases) {
        RecordingSubject subject(c.bytes);
        EXPECT_EQ(c.encoding->left_adjust_char_head_cb(&subject, c.start, c.p), c.head)
            << c.encoding->name << ": " << c.name;
        const auto* base = reinterpret_cast<const OnigUChar*>(c.bytes.data());
        // Subtracting base turns the returned pointer into an offset, so one expected head serves
        // both forms.
        EXPECT_EQ(c.encoding->left_adjust_char_head(base + c.start, base + c.p) - base, c.head)
            << c.encoding->name << ": " << c.name << " (pointer)";
    }
}

TEST(EncodingUnicode, Utf16AndUtf32CodePointsJoinUnits)
{
    using namespace std::string_literals;
    RecordingSubject pairLe("\x3D\xD8\x00\xDE"s);
    EXPECT_EQ(CallbackEncodingUTF16_LE.mbc_enc_len_cb(&pairLe, 0), 4);
    // D83D gives 0x3D and DE00 gives 0x200, so the code is 0x10000 + 0x3D * 0x400 + 0x200 =
    // 0x1F600.
    EXPECT_EQ(CallbackEncodingUTF16_LE.mbc_to_code_cb(&pairLe, 0, 4), 0x1F600u);
    RecordingSubject pairBe("\xD8\x3D\xDE\x00"s);
    EXPECT_EQ(CallbackEncodingUTF16_BE.mbc_to_code_cb(&pairBe, 0, 4), 0x1F600u);
    // The s suffix keeps the leading zero byte; a plain literal would end before it and leave the
    // subject empty.
    RecordingSubject bmp("\x00\xE9"s);
    EXPECT_EQ(CallbackEncodingUTF16_BE.mbc_enc_len_cb(&bmp, 0), 2);
    EXPECT_EQ(CallbackEncodingUTF16_BE.mbc_to_code_cb(&bmp, 0, 2), 0xE9u);
    RecordingSubject wide("\x00\xF6\x01\x00"s);
    EXPECT_EQ(CallbackEncodingUTF32_LE.mbc_to_code_cb(&wide, 0, 4), 0x1F600u);
}

// Case folds: bytes written, bytes advanced.
struct FoldCase {
    const CallbackEncoding* encoding;
    std::string bytes;
    OnigCaseFoldType flag;
    std::string folded;
    // Differs from the size of folded in some rows: the Kelvin sign advances 3 and writes 1, sharp
    // s in ISO-8859-1 advances 1 and writes 2.
    int64_t advance;
};

// Sharp s folds to "ss" in the code pages only under the multi-character flag; the Unicode
// fold always writes the full folded form, as the library's Unicode data does.
TEST(EncodingCaseFold, FoldedBytesAndAdvanceInEveryFamily)
{
    using namespace std::string_literals;
    const OnigCaseFoldType multi = INTERNAL_ONIGENC_CASE_FOLD_MULTI_CHAR;
    // In the double-byte rows just the second byte changes, by a distance that depends on the row.
    // EUC-JP adds 0x20 to full-width and Greek letters and 0x30 to Cyrillic. Shift_JIS adds 0x30
    // to 4E, giving 7E, but 0x31 to 4F, because 7F is not a valid second byte there.
    const FoldCase cases[] = {
        {&CallbackEncodingUTF8, "\xC3\x9F", multi, "ss", 2},
        {&CallbackEncodingUTF8, "\xC3\x9F", 0, "ss", 2},
        {&CallbackEncodingUTF8, "A", multi, "a", 1},
        {&CallbackEncodingUTF8, "\xC3\x89", multi, "\xC3\xA9", 2},        // É
        {&CallbackEncodingUTF8, "\xE2\x84\xAA", multi, "k", 3},           // Kelvin sign
        {&CallbackEncodingUTF8, "\xF8\x88\x80\x80\x80", multi, "\xF8\x88\x80\x80\x80", 5},
        {&CallbackEncodingUTF8, "\xFE", multi, "\xFE", 1},
        {&CallbackEncodingUTF16_LE, "\xDF\x00"s, multi, "s\0s\0"s, 2},
        {&CallbackEncodingUTF16_BE, "\x00\x41"s, multi, "\x00\x61"s, 2},
        {&CallbackEncodingUTF32_LE, "\xDF\0\0\0"s, multi, "s\0\0\0s\0\0\0"s, 4},
        {&CallbackEncodingISO_8859_1, "\xDF", multi, "ss", 1},
        {&CallbackEncodingISO_8859_1, "\xDF", 0, "\xDF", 1},
        {&CallbackEncodingISO_8859_1, "\xC9", multi, "\xE9", 1},
        {&CallbackEncodingISO_8859_15, "\xDF", multi, "ss", 1},
        {&CallbackEncodingASCII, "Q", multi, "q", 1},
        {&CallbackEncodingKOI8_R, "\xE1", multi, "\xC1", 1}, // Cyrillic A
        {&CallbackEncodingEUC_KR, "Z", multi, "z", 1},
        {&CallbackEncodingEUC_KR, "\xB0\xA1", multi, "\xB0\xA1", 2},
        {&CallbackEncodingEUC_JP, "\xA3\xC1", multi, "\xA3\xE1", 2}, // full-width A
        {&CallbackEncodingEUC_JP, "\xA6\xA1", multi, "\xA6\xC1", 2}, // Greek Alpha
        {&CallbackEncodingEUC_JP, "\xA7\xA1", multi, "\xA7\xD1", 2}, // Cyrillic A
        {&CallbackEncodingEUC_JP, "\xA4\xA2", multi, "\xA4\xA2", 2}, // hiragana a
        {&CallbackEncodingSJIS, "\x82\x60", multi, "\x82\x81", 2},   // full-width A
        {&CallbackEncodingSJIS, "\x84\x4E", multi, "\x84\x7E", 2},   // Cyrillic N
        {&CallbackEncodingSJIS, "\x84\x4F", multi, "\x84\x80", 2},   // Cyrillic O skips 7F
        {&CallbackEncodingCP932, "\x83\x9F", multi, "\x83\xBF", 2},  // Greek Alpha
        {&CallbackEncodingGB18030, "\x81\x30\x81\x30", multi, "\x81\x30\x81\x30", 4},
    };
    for (const FoldCase& c : cases) {
        RecordingSubject subject(c.bytes);
        OnigUChar to[ONIGENC_MBC_CASE_FOLD_MAXLEN];
        // Goes in as the start of the character and comes out just past it, so each row needs a
        // fresh zero.
        int64_t p = 0;
        const int written = c.encoding->mbc_case_fold_cb(&subject, c.flag, &p, subject.size(), to);
        // A negative error code is raised to 0, since as a size_t it would become a huge length;
        // the row then fails on an empty string.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(to), size_t(std::max(written, 0))), c.folded)
            << c.encoding->name << " " << c.bytes;
        EXPECT_EQ(p, c.advance) << c.encoding->name << " " << c.bytes;

        const auto* base = reinterpret_cast<const OnigUChar*>(c.bytes.data());
        const OnigUChar* q = base;
        // This call writes into the same buffer, so the bytes of the callback form have to be
        // compared before it.
        const int pointerWritten =
            c.encoding->mbc_case_fold(c.flag, &q, base + c.bytes.size(), to);
        EXPECT_EQ(pointerWritten, written) << c.encoding->name << " (pointer)";
        EXPECT_EQ(q - base, c.advance) << c.encoding->name << " (pointer)";
    }
}

// A subject that ends inside a character: the twins that read the announced length ask for
// positions at and after end and get an answer; the terminator twin stays before end.
TEST(EncodingUnicode, ReadsPastEndStayWithinTheLongestCharacter)
{
    // The filler is itself a continuation byte, so the character seems to go on past the end,
    // which draws the twins as far as they will read.
    RecordingSubject subject("\xF0\x9F\x98", 0xBF); // a four-byte lead cut after three bytes
    const int64_t end = subject.size();
    // The length twin is not told where the text ends, so it counts the filler at 3 as the fourth
    // byte.
    EXPECT_EQ(CallbackEncodingUTF8.mbc_enc_len_cb(&subject, 0), 4);

    // Reads are recorded afresh for each twin. The read at end made below would otherwise still
    // count in the terminator check, which allows none.
    subject.forget();
    const OnigCodePoint code = CallbackEncodingUTF8.mbc_to_code_cb(&subject, 0, end);
    // The lead adds no bits, and the filler BF adds 3F as the last six, so the result is 0x1F63F.
    EXPECT_EQ(code, ((0x0u << 18) | (0x1Fu << 12) | (0x18u << 6) | 0x3Fu));
    EXPECT_EQ(subject.highestRead, end); // the filler byte at end completed the character
    // The latest place a character can begin is end - 1, and six bytes from there reach end + 4,
    // here 7.
    EXPECT_LE(subject.highestRead, end + CallbackEncodingUTF8.max_enc_len - 2);

    subject.forget();
    OnigUChar to[ONIGENC_MBC_CASE_FOLD_MAXLEN];
    int64_t p = 0;
    EXPECT_EQ(CallbackEncodingUTF8.mbc_case_fold_cb(&subject, INTERNAL_ONIGENC_CASE_FOLD_MULTI_CHAR,
                                                    &p, end, to),
              4);
    // The position lands one past end, so a loop over a subject has to test for p >= end and not
    // for equality.
    EXPECT_EQ(p, 4);
    EXPECT_LE(subject.highestRead, end + CallbackEncodingUTF8.max_enc_len - 2);

    subject.forget();
    // The end itself is asked about too; the answer there has to come without a read.
    for (int64_t at = 0; at <= end; ++at)
        EXPECT_EQ(CallbackEncodingUTF8.is_mbc_newline_cb(&subject, at, end), 0);
    EXPECT_TRUE(subject.reads == 0 || subject.highestRead < end);

    // The pointer function on pattern text never reads past the text: there the character is
    // cut short, so its lead stands alone.
    const auto* bytes = reinterpret_cast<const OnigUChar*>("\xF0\x9F\x98");
    // Unlike the twin, this form does not go past the end it is given: the character is incomplete
    // and the lead's own value comes back.
    EXPECT_EQ(CallbackEncodingUTF8.mbc_to_code(bytes, bytes + 3), 0xF0u);
}

} // namespace
