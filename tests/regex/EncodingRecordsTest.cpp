// The set of encoding records, their look-up by name and the common backward-stepping twins.
#include "RecordingSubject.h"
#include "regex/CallbackEncoding.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The table is compared with the list position by position, so a record added, removed or moved in
// allCallbackEncodings() needs the same change at the same place here.
TEST(EncodingRecords, ThirtyTwoDistinctEncodingsWithTheirLengths)
{
    // The lengths are bytes per character. UTF-8 goes up to 6 because the five- and six-byte forms
    // count as characters too.
    const struct {
        const char* name;
        int min;
        int max;
        bool unicode;
    } expected[] = {
        {"UTF-8", 1, 6, true},        {"UTF-16BE", 2, 4, true},     {"UTF-16LE", 2, 4, true},
        {"UTF-32BE", 4, 4, true},     {"UTF-32LE", 4, 4, true},     {"US-ASCII", 1, 1, false},
        {"ISO-8859-1", 1, 1, false},  {"ISO-8859-2", 1, 1, false},  {"ISO-8859-3", 1, 1, false},
        {"ISO-8859-4", 1, 1, false},  {"ISO-8859-5", 1, 1, false},  {"ISO-8859-6", 1, 1, false},
        {"ISO-8859-7", 1, 1, false},  {"ISO-8859-8", 1, 1, false},  {"ISO-8859-9", 1, 1, false},
        {"ISO-8859-10", 1, 1, false}, {"ISO-8859-11", 1, 1, false}, {"ISO-8859-13", 1, 1, false},
        {"ISO-8859-14", 1, 1, false}, {"ISO-8859-15", 1, 1, false}, {"ISO-8859-16", 1, 1, false},
        {"KOI8", 1, 1, false},        {"KOI8-R", 1, 1, false},      {"CP1251", 1, 1, false},
        {"EUC-JP", 1, 3, false},      {"Shift_JIS", 1, 2, false},   {"CP932", 1, 2, false},
        {"EUC-KR", 1, 2, false},      {"EUC-CN", 1, 2, false},      {"EUC-TW", 1, 4, false},
        {"Big5", 1, 2, false},        {"GB18030", 1, 4, false},
    };
    const auto& all = allCallbackEncodings();
    // The loop below indexes expected with positions of all, so a longer list has to end the test
    // here before it reads past the table.
    ASSERT_EQ(std::size(expected), all.size());
    // A set of addresses drops a record that is listed twice, which leaves it smaller than the
    // list.
    std::set<const CallbackEncoding*> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        const CallbackEncoding* encoding = all[i];
        EXPECT_STREQ(encoding->name, expected[i].name);
        EXPECT_EQ(encoding->min_enc_len, expected[i].min) << expected[i].name;
        EXPECT_EQ(encoding->max_enc_len, expected[i].max) << expected[i].name;
        EXPECT_EQ(encoding->isUnicode(), expected[i].unicode) << expected[i].name;
        ASSERT_NE(encoding->library, nullptr) << expected[i].name;
        // Addresses are compared, so the look-up has to return the listed record itself and not an
        // equal copy.
        EXPECT_EQ(callbackEncodingByName(expected[i].name), encoding);
    }
}

// Letter case is the one difference the look-up forgives. A missing hyphen, a trailing blank or an
// empty name gives null, which a caller has to test for.
TEST(EncodingRecords, LookupIgnoresCaseAndRefusesUnknownNames)
{
    EXPECT_EQ(callbackEncodingByName("utf-8"), &CallbackEncodingUTF8);
    EXPECT_EQ(callbackEncodingByName("SHIFT_JIS"), &CallbackEncodingSJIS);
    EXPECT_EQ(callbackEncodingByName("big5"), &CallbackEncodingBIG5);
    EXPECT_EQ(callbackEncodingByName("UTF8"), nullptr);
    EXPECT_EQ(callbackEncodingByName(""), nullptr);
    EXPECT_EQ(callbackEncodingByName("UTF-8 "), nullptr);
}

// Two records can share one library encoding, so the library pointer does not tell which record it
// came from; the name does.
TEST(EncodingRecords, KoiAndCp932UseTheNearestLibraryData)
{
    EXPECT_EQ(CallbackEncodingKOI8.library, &OnigEncodingKOI8_R);
    EXPECT_EQ(CallbackEncodingCP932.library, &OnigEncodingSJIS);
    EXPECT_STREQ(CallbackEncodingCP932.name, "CP932");
}

TEST(EncodingStepBack, StepsCharacterByCharacterAndFailsPastZero)
{
    // The characters start at 0, 1, 3 and 6, and 7 is the end. The literal is split before b,
    // which would otherwise be read as another hex digit of \xAC.
    RecordingSubject subject("a\xC3\xA9\xE2\x82\xAC" "b"); // a é € b
    const CallbackEncoding* utf8 = &CallbackEncodingUTF8;
    EXPECT_EQ(onigenc_step_back_cb(&subject, utf8, 7, 1), 6);
    EXPECT_EQ(onigenc_step_back_cb(&subject, utf8, 7, 2), 3);
    EXPECT_EQ(onigenc_step_back_cb(&subject, utf8, 7, 3), 1);
    EXPECT_EQ(onigenc_step_back_cb(&subject, utf8, 7, 4), 0);
    // Only four characters lie before 7, so a fifth step gives -1 instead of stopping at 0.
    EXPECT_EQ(onigenc_step_back_cb(&subject, utf8, 7, 5), -1);
    EXPECT_EQ(onigenc_step_back_cb(&subject, utf8, 1, 2), -1);
    // Zero steps return the position untouched, even though 5 is inside the euro sign.
    EXPECT_EQ(onigenc_step_back_cb(&subject, utf8, 5, 0), 5);
    EXPECT_EQ(onigenc_step_back_cb(&subject, utf8, -1, 1), -1);

    EXPECT_EQ(onigenc_get_prev_char_head_cb(&subject, utf8, 0, 6), 3);
    EXPECT_EQ(onigenc_get_prev_char_head_cb(&subject, utf8, 0, 3), 1);
    EXPECT_EQ(onigenc_get_prev_char_head_cb(&subject, utf8, 0, 0), -1);
    // Nothing before start counts: the text has bytes below 4, but a position equal to start has
    // no previous character.
    EXPECT_EQ(onigenc_get_prev_char_head_cb(&subject, utf8, 4, 4), -1);
    // Read from 4, the rest of the euro sign is two stray continuation bytes, one character each.
    EXPECT_EQ(onigenc_get_prev_char_head_cb(&subject, utf8, 4, 6), 5);
    EXPECT_EQ(onigenc_get_prev_char_head_cb(&subject, utf8, 4, 5), 4); // not below start
}

} // namespace
