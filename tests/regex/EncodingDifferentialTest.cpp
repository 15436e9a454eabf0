// The encoding twins against the library's own pointer functions on random byte strings, for
// every encoding, wherever the two are meant to agree. Where they are meant to differ the
// case is excluded by name:
//  - UTF-8: our table keeps the 5- and 6-byte forms (leads 0xF5-0xFD) and the invalid codes of
//    0xFE and 0xFF; the library stops at 4 bytes and returns those bytes as they are.
//  - Unicode code points and folds: our twins read the whole announced length, the library
//    stops at end, so only characters that fit before end are compared.
//  - Unicode line terminators: the library ends lines at LF only (compared by table elsewhere).
//  - GB18030: a lead followed by a byte that cannot follow it is a character of one byte for
//    us, of two for the library.
//  - EUC-JP and Shift_JIS: we fold the full-width Latin, Greek and Cyrillic letters, which this
//    library leaves alone.
#include "RecordingSubject.h"
#include "regex/CallbackEncoding.h"
#include "regex/MemorySubject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int StringsPerEncoding = 400;
constexpr int LongestString = 20;
constexpr int Padding = 8; // zeros after each string for the library's reads past end

bool isGb18030Lead(uint8_t c)
{
    return c >= 0x81 && c <= 0xFE;
}
bool cannotFollowGb18030Lead(uint8_t c)
{
    return c < 0x30 || (c > 0x39 && c < 0x40) || c == 0x7F || c == 0xFF;
}

// Bytes that matter to each family, mixed with uniformly random ones.
std::vector<uint8_t> interestingBytes(const CallbackEncoding* encoding)
{
    if (encoding == &CallbackEncodingUTF8)
        return {0x00, 0x0A, 0x0D, 0x41, 0x7F, 0x80, 0x85, 0x9F, 0xA8, 0xBF, 0xC2, 0xC3,
                0xCE, 0xE1, 0xE2, 0xEF, 0xF0, 0xF4, 0xF5, 0xF8, 0xFC, 0xFE, 0xFF};
    if (encoding->isUnicode()) // UTF-16 and UTF-32
        return {0x00, 0x0A, 0x20, 0x28, 0x41, 0x85, 0xD8, 0xDB, 0xDC, 0xDF, 0xC9, 0x01, 0x10};
    if (encoding == &CallbackEncodingGB18030)
        return {0x00, 0x0A, 0x30, 0x39, 0x3A, 0x41, 0x7E, 0x7F, 0x80, 0x81, 0x90, 0xA1, 0xFE, 0xFF};
    if (encoding == &CallbackEncodingEUC_JP)
        return {0x0A, 0x41, 0x8E, 0x8F, 0xA1, 0xA3, 0xA6, 0xA7, 0xC1, 0xE1, 0xFE, 0xFF, 0x80};
    if (encoding == &CallbackEncodingSJIS || encoding == &CallbackEncodingCP932)
        return {0x0A, 0x40, 0x41, 0x60, 0x7F, 0x80, 0x81, 0x82, 0x84, 0x9F, 0xA0, 0xE0, 0xFC, 0xFD};
    if (encoding == &CallbackEncodingBIG5)
        return {0x0A, 0x40, 0x41, 0x7E, 0x7F, 0x80, 0xA0, 0xA1, 0xC0, 0xFE, 0xFF};
    if (!encoding->isSingleByte()) // EUC-KR, EUC-CN, EUC-TW
        return {0x0A, 0x41, 0x8E, 0xA0, 0xA1, 0xB0, 0xFE, 0xFF};
    return {0x0A, 0x0D, 0x41, 0x5A, 0x61, 0xB5, 0xC0, 0xC9, 0xDF, 0xE1, 0xFF};
}

// Bytes that keep a backward scan for a character head going: long runs of these reach the
// deep states of the backward searches.
std::vector<uint8_t> runBytes(const CallbackEncoding* encoding)
{
    if (encoding == &CallbackEncodingGB18030)
        return {0x81, 0xA1, 0x30, 0x39};
    if (encoding == &CallbackEncodingSJIS || encoding == &CallbackEncodingCP932)
        return {0x81, 0x82, 0x9F, 0xE0, 0xFC, 0x40, 0x60};
    if (encoding == &CallbackEncodingBIG5)
        return {0xA1, 0xC0, 0xFE, 0x40, 0x7E, 0x80};
    if (encoding == &CallbackEncodingUTF8)
        return {0x80, 0xBF, 0xC3, 0xE2, 0xF0};
    if (encoding->isUnicode())
        return {0xD8, 0xDC, 0x00, 0x41};
    return {0xA1, 0xB0, 0xFE, 0x8E, 0x8F};
}

std::string randomString(std::mt19937& random, const std::vector<uint8_t>& interesting)
{
    std::uniform_int_distribution<int> lengthOf(1, LongestString);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<size_t> pick(0, interesting.size() - 1);
    std::string bytes(size_t(lengthOf(random)), '\0');
    for (char& c : bytes)
        c = char(random() % 4 == 0 ? anyByte(random) : interesting[pick(random)]);
    return bytes;
}

// Whether the library reads this character as we do.
bool libraryAgreesOnLength(const CallbackEncoding* encoding, const uint8_t* p)
{
    if (encoding == &CallbackEncodingUTF8) {
        // The library takes a lead's length from the lead alone, also where the bytes it
        // announces do not follow.
        const int announced = p[0] < 0xC0 ? 1 : p[0] < 0xE0 ? 2 : p[0] < 0xF0 ? 3 : 4;
        for (int i = 1; i < announced; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
        }
        return p[0] < 0xF5;
    }
    if (encoding == &CallbackEncodingGB18030)
        return !(isGb18030Lead(p[0]) && cannotFollowGb18030Lead(p[1]));
    return true;
}

// Code points: beyond the length rules, the Unicode twins read past end where the library stops,
// UTF-8 keeps invalid codes for 0xFE and 0xFF, and for ill-formed surrogate pairs and UTF-32
// values above 31 bits the library computes values of its own.
bool libraryAgreesOnCode(const CallbackEncoding* encoding, const uint8_t* p, int64_t left)
{
    if (!encoding->isUnicode())
        return true;
    if (left < encoding->mbc_enc_len(p))
        return false;
    if (encoding == &CallbackEncodingUTF8)
        return p[0] < 0xFE;
    if (encoding == &CallbackEncodingUTF16_BE)
        return !(p[0] >= 0xD8 && p[0] <= 0xDB) || (p[2] >= 0xDC && p[2] <= 0xDF);
    if (encoding == &CallbackEncodingUTF16_LE)
        return !(p[1] >= 0xD8 && p[1] <= 0xDB) || (p[3] >= 0xDC && p[3] <= 0xDF);
    return (encoding == &CallbackEncodingUTF32_BE ? p[0] : p[3]) < 0x80;
}

bool foldsFullWidthLetter(const CallbackEncoding* encoding, OnigCodePoint code)
{
    const auto in = [code](OnigCodePoint low, OnigCodePoint high) {
        return code >= low && code <= high;
    };
    if (encoding == &CallbackEncodingEUC_JP)
        return in(0xA3C1, 0xA3DA) || in(0xA6A1, 0xA6B8) || in(0xA7A1, 0xA7C1);
    if (encoding == &CallbackEncodingSJIS || encoding == &CallbackEncodingCP932)
        return in(0x8260, 0x8279) || in(0x839F, 0x83B6) || in(0x8440, 0x8460);
    return false;
}

std::string foldText(const OnigUChar* to, int written)
{
    return std::string(reinterpret_cast<const char*>(to), size_t(std::max(written, 0)));
}

class EncodingDifferential : public ::testing::TestWithParam<const CallbackEncoding*>
{
};

TEST_P(EncodingDifferential, TwinsMatchTheLibraryWhereTheyAgree)
{
    const CallbackEncoding* encoding = GetParam();
    const OnigEncoding library = encoding->library;
    std::mt19937 random(20240611u + unsigned(encoding->name[0]) * 31u + unsigned(std::strlen(encoding->name)));
    const std::vector<uint8_t> interesting = interestingBytes(encoding);
    const std::vector<uint8_t> runs = runBytes(encoding);
    const OnigCaseFoldType folds[] = {0, INTERNAL_ONIGENC_CASE_FOLD_MULTI_CHAR};

    for (int round = 0; round < StringsPerEncoding; ++round) {
        const std::string text = randomString(random, round % 2 == 0 ? interesting : runs);
        std::vector<uint8_t> padded(text.begin(), text.end());
        padded.resize(text.size() + Padding, 0);
        const uint8_t* base = padded.data();
        const int64_t end = int64_t(text.size());
        MemorySubject subject(text.data(), end);
        const std::string where = std::string(encoding->name) + " text #" + std::to_string(round);

        for (int64_t p = 0; p < end; ++p) {
            const uint8_t* at = base + p;
            const int length = encoding->mbc_enc_len_cb(&subject, p);
            ASSERT_EQ(length, encoding->mbc_enc_len(at)) << where << " at " << p;
            const bool agrees = libraryAgreesOnLength(encoding, at);
            if (agrees) {
                ASSERT_EQ(length, library->mbc_enc_len(at)) << where << " at " << p;
            }
            const bool fits = p + length <= end;

            const OnigCodePoint code = encoding->mbc_to_code_cb(&subject, p, end);
            ASSERT_EQ(code, encoding->mbc_to_code(at, base + end)) << where << " at " << p;
            if (agrees && libraryAgreesOnCode(encoding, at, end - p)) {
                ASSERT_EQ(code, library->mbc_to_code(at, base + end)) << where << " at " << p;
            }

            const int newline = encoding->is_mbc_newline_cb(&subject, p, end);
            ASSERT_EQ(newline, encoding->is_mbc_newline(at, base + end)) << where << " at " << p;
            if (!encoding->isUnicode()) {
                ASSERT_EQ(newline, library->is_mbc_newline(at, base + end)) << where << " at " << p;
            }

            for (const OnigCaseFoldType flag : folds) {
                OnigUChar ours[ONIGENC_MBC_CASE_FOLD_MAXLEN];
                OnigUChar pointer[ONIGENC_MBC_CASE_FOLD_MAXLEN];
                OnigUChar theirs[ONIGENC_MBC_CASE_FOLD_MAXLEN];
                int64_t next = p;
                const int written = encoding->mbc_case_fold_cb(&subject, flag, &next, end, ours);
                ASSERT_EQ(next, p + length) << where << " at " << p;
                const OnigUChar* q = at;
                const int pointerWritten = encoding->mbc_case_fold(flag, &q, base + end, pointer);
                if (fits) { // the pointer function reads zeros past end, the subject too
                    ASSERT_EQ(foldText(ours, written), foldText(pointer, pointerWritten))
                        << where << " at " << p;
                }
                if (agrees && libraryAgreesOnCode(encoding, at, end - p)
                    && !foldsFullWidthLetter(encoding, code)) {
                    q = at;
                    const int libraryWritten = library->mbc_case_fold(flag, &q, base + end, theirs);
                    ASSERT_EQ(foldText(ours, written), foldText(theirs, libraryWritten))
                        << where << " at " << p << " flag " << flag;
                }
            }

            for (const int64_t start : {int64_t(0), p / 2, p}) {
                const int64_t head = encoding->left_adjust_char_head_cb(&subject, start, p);
                ASSERT_EQ(head, encoding->left_adjust_char_head(base + start, at) - base)
                    << where << " at " << p << " from " << start;
                // The library walks back over any run of UTF-8 continuation bytes; ours stops
                // short of a lead that does not announce a whole character reaching past p.
                const int64_t libraryHead = library->left_adjust_char_head(base + start, at) - base;
                const bool sameReading = encoding != &CallbackEncodingUTF8 || libraryHead == p
                    || ((base[libraryHead] & 0xC0) != 0x80
                        && libraryHead + encoding->mbc_enc_len(base + libraryHead) > p);
                if (sameReading) {
                    ASSERT_EQ(head, libraryHead) << where << " at " << p << " from " << start;
                }
            }
        }
    }
}

// The twins ask for at most max_enc_len - 1 positions at and after end, and the line
// terminator twin for none.
TEST_P(EncodingDifferential, ReadsPastEndStayWithinOneCharacter)
{
    const CallbackEncoding* encoding = GetParam();
    std::mt19937 random(77u + unsigned(std::strlen(encoding->name)));
    const std::vector<uint8_t> interesting = interestingBytes(encoding);
    for (int round = 0; round < StringsPerEncoding / 4; ++round) {
        RecordingSubject subject(randomString(random, interesting), 0xFF);
        const int64_t end = subject.size();
        const int64_t limit = end + encoding->max_enc_len - 2;
        for (int64_t p = 0; p < end; ++p) {
            subject.forget();
            encoding->mbc_enc_len_cb(&subject, p);
            encoding->mbc_to_code_cb(&subject, p, end);
            OnigUChar to[ONIGENC_MBC_CASE_FOLD_MAXLEN];
            int64_t next = p;
            encoding->mbc_case_fold_cb(&subject, INTERNAL_ONIGENC_CASE_FOLD_MULTI_CHAR, &next, end, to);
            encoding->left_adjust_char_head_cb(&subject, 0, p);
            ASSERT_LE(subject.highestRead, limit) << encoding->name << " at " << p;
            ASSERT_GE(subject.lowestRead, 0) << encoding->name << " at " << p;

            subject.forget();
            encoding->is_mbc_newline_cb(&subject, p, end);
            ASSERT_LT(subject.highestRead, end) << encoding->name << " at " << p;
        }
    }
}

std::string encodingName(const ::testing::TestParamInfo<const CallbackEncoding*>& info)
{
    std::string name = info.param->name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(AllEncodings, EncodingDifferential,
                         ::testing::ValuesIn(allCallbackEncodings().begin(),
                                             allCallbackEncodings().end()),
                         encodingName);

} // namespace
