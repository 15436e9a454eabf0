/*
 * Looks up encoding records by name and steps backwards through a subject by whole characters. The
 * lookup walks a constant table of pointers to the shared records. Both backward functions pass
 * the byte before a position to the record's left_adjust_char_head_cb, which finds the head of the
 * character holding that byte.
 */
#include "regex/CallbackEncoding.h"

namespace {

// Folds only A to Z, whatever the locale; bytes from 0x80 up must be identical.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A missing entry would still compile, but leave a null pointer at the end that the name lookup
// dereferences.
const std::array<const CallbackEncoding*, CallbackEncodingCount> encodings = {
    &CallbackEncodingUTF8,        &CallbackEncodingUTF16_BE,    &CallbackEncodingUTF16_LE,
    &CallbackEncodingUTF32_BE,    &CallbackEncodingUTF32_LE,    &CallbackEncodingASCII,
    &CallbackEncodingISO_8859_1,  &CallbackEncodingISO_8859_2,  &CallbackEncodingISO_8859_3,
    &CallbackEncodingISO_8859_4,  &CallbackEncodingISO_8859_5,  &CallbackEncodingISO_8859_6,
    &CallbackEncodingISO_8859_7,  &CallbackEncodingISO_8859_8,  &CallbackEncodingISO_8859_9,
    &CallbackEncodingISO_8859_10, &CallbackEncodingISO_8859_11, &CallbackEncodingISO_8859_13,
    &CallbackEncodingISO_8859_14, &CallbackEncodingISO_8859_15, &CallbackEncodingISO_8859_16,
    &CallbackEncodingKOI8,        &CallbackEncodingKOI8_R,      &CallbackEncodingCP1251,
    &CallbackEncodingEUC_JP,      &CallbackEncodingSJIS,        &CallbackEncodingCP932,
    &CallbackEncodingEUC_KR,      &CallbackEncodingEUC_CN,      &CallbackEncodingEUC_TW,
    &CallbackEncodingBIG5,        &CallbackEncodingGB18030,
};

} // namespace

const std::array<const CallbackEncoding*, CallbackEncodingCount>& allCallbackEncodings()
{
    return encodings;
}

const CallbackEncoding* callbackEncodingByName(std::string_view name)
{
    for (const CallbackEncoding* encoding : encodings) {
        if (equalsIgnoringAsciiCase(name, encoding->name))
            return encoding;
    }
    return nullptr;
}

int64_t onigenc_get_prev_char_head_cb(const MatchSubject* subject, const CallbackEncoding* enc,
                                      int64_t start, int64_t p)
{
    if (p <= start)
        return -1;
    // With a two-byte character at 4 and 5, p = 6 asks about byte 5 and gets 4.
    return enc->left_adjust_char_head_cb(subject, start, p - 1);
}

int64_t onigenc_step_back_cb(const MatchSubject* subject, const CallbackEncoding* enc, int64_t p,
                             int n)
{
    // A zero or negative n returns p unchanged. With one-byte characters, p = 2 and n = 3 goes to
    // 1, then 0, then gives -1.
    while (p != -1 && n-- > 0) {
        if (p <= 0)
            return -1;
        p = enc->left_adjust_char_head_cb(subject, 0, p - 1);
    }
    return p;
}
