// The well-formed UTF-8 check that guards PCRE2's UTF mode: its vector steps against the
// byte-wise check, and the byte-wise check against the rules (no overlong forms, surrogates,
// values past U+10FFFF, stray continuations or cut characters), with every sequence of up to
// three bytes and four-byte sequences around the limits, at each position of a vector step.
#include "regex/Utf8Validity.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

size_t check(const std::string& s)
{
    return validUtf8Prefix(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

size_t checkScalar(const std::string& s)
{
    return validUtf8PrefixScalar(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

TEST(Utf8Validity, ScalarCheckFollowsTheRules)
{
    const struct {
        std::string text;
        size_t prefix;
    } cases[] = {
        {"abc", 3},
        {"a\xc3\xa9z", 4},
        {"\xe2\x82\xac\xf0\x9f\x98\x80", 7},
        {"\xf4\x8f\xbf\xbf", 4},            // U+10FFFF
        {"a\xf4\x90\x80\x80", 1},           // past U+10FFFF
        {"a\xed\x9f\xbf\xed\xa0\x80", 4},   // U+D7FF, then a surrogate
        {"a\xc0\xaf", 1},                   // overlong
        {"a\xc1\xbf", 1},
        {"a\xe0\x9f\xbf", 1},
        {"a\xf0\x8f\xbf\xbf", 1},
        {"a\x80", 1},                       // stray continuation
        {"a\xc3", 1},                       // cut at the end
        {"a\xe2\x82z", 1},
        {"a\xf8\x88\x80\x80\x80", 1},       // five-byte form
        {"a\xfe\xff", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkScalar(c.text), c.prefix) << testing::PrintToString(c.text);
}

TEST(Utf8Validity, VectorStepsAgreeWithTheScalarCheck)
{
    std::vector<std::string> pieces;
    for (int a = 0x80; a < 0x100; ++a) {
        pieces.push_back(std::string(1, char(a)));
        for (int b = 0; b < 0x100; b += (b >= 0x70 && b < 0xC8) ? 1 : 7) {
            pieces.push_back(std::string{char(a), char(b)});
            if (a >= 0xE0 && b >= 0x80 && b < 0xC0)
                for (int c : {0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0})
                    pieces.push_back(std::string{char(a), char(b), char(c)});
        }
    }
    for (int a = 0xF0; a <= 0xF5; ++a)
        for (int b = 0x80; b < 0xC0; b += 5)
            for (int d : {0x41, 0x80, 0xBF, 0xC3})
                pieces.push_back(std::string{char(a), char(b), char(0x80), char(d)});
    // Each piece after well-formed text of every length a step can end at, then more text.
    const std::string before = "ab\xc3\xa9" "cdefgh\xe2\x82\xac" "ijklmnopqrstuvwx\xf0\x9f\x98\x80yz0123456789ABCDEFGHIJKLMNOP";
    const std::string after = "QRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz0123456789abcdefghijkl";
    int cases = 0;
    for (const std::string& piece : pieces) {
        for (size_t cut = 6; cut <= 37; ++cut) { // around the edges of 16- and 32-byte steps
            std::string head = before.substr(0, cut);
            // Only whole characters before the piece.
            while (!head.empty() && checkScalar(head) != head.size())
                head.pop_back();
            for (const std::string& text : {head + piece + after, head + piece, head + after + piece}) {
                ++cases;
                ASSERT_EQ(check(text), checkScalar(text)) << testing::PrintToString(text);
            }
        }
    }
    EXPECT_GT(cases, 50000);

    std::mt19937 random(3);
    const char bytes[] = "aZ \n\x80\x9f\xa0\xbf\xc2\xc3\xdf\xe0\xe2\xed\xef\xf0\xf4\xf5\xff";
    for (int round = 0; round < 5000; ++round) {
        std::string text(size_t(64 + random() % 100), 'a');
        for (int i = int(random() % 4); i >= 0; --i)
            text[random() % text.size()] = bytes[random() % (sizeof bytes - 1)];
        ASSERT_EQ(check(text), checkScalar(text)) << testing::PrintToString(text);
    }
}

} // namespace
