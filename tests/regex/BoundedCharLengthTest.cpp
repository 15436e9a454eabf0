// Character lengths of bytes that end where the data ends (a read from a host cut short, a
// line's end): the length function reads no byte past them, whole characters keep their
// length and a cut one never reaches past the data.
#include "regex/BoundedCharLength.h"
#include "regex/CallbackEncoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct Case {
    const CallbackEncoding* encoding;
    std::string whole; // one whole character
};

} // namespace

TEST(BoundedCharLength, CutCharactersAtTheDataEndAreReadOnlyAsFarAsTheyGo)
{
    const Case cases[] = {
        {&CallbackEncodingGB18030, "\xB6\xB6"},         {&CallbackEncodingGB18030, "\x81\x30\x81\x30"},
        {&CallbackEncodingBIG5, "\xA4\xA4"},            {&CallbackEncodingSJIS, "\x93\xFA"},
        {&CallbackEncodingCP932, "\x82\xA0"},           {&CallbackEncodingEUC_JP, "\xC6\xFC"},
        {&CallbackEncodingEUC_JP, "\x8F\xB0\xA1"},      {&CallbackEncodingEUC_KR, "\xC7\xD1"},
        {&CallbackEncodingEUC_CN, "\xD6\xD0"},          {&CallbackEncodingEUC_TW, "\x8E\xA2\xA1\xA1"},
        {&CallbackEncodingUTF8, "\xE2\x82\xAC"},        {&CallbackEncodingUTF8, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        const int length = int(c.whole.size());
        for (int available = 1; available <= length; ++available) {
            SCOPED_TRACE(std::string(c.encoding->name) + " with " + std::to_string(available) + " of "
                         + std::to_string(length) + " bytes");
            // A buffer of exactly the bytes that exist: the sanitizer tree sees any read past it.
            const auto bytes = std::make_unique<char[]>(size_t(available));
            std::copy(c.whole.begin(), c.whole.begin() + available, bytes.get());
            // At a text's end a cut character is its lead alone (in UTF-8, whose other bytes
            // each stand alone too); in a host's read it goes as far as it goes.
            const int atEnd = boundedCharLength(*c.encoding, bytes.get(), available);
            const int inRead = boundedCharLength(*c.encoding, bytes.get(), available, true);
            EXPECT_GE(atEnd, 1);
            EXPECT_LE(atEnd, available);
            EXPECT_EQ(inRead, available);
            if (available == length) {
                EXPECT_EQ(atEnd, length);
            } else if (c.encoding == &CallbackEncodingUTF8) {
                EXPECT_EQ(atEnd, 1);
            }
        }
    }
}
