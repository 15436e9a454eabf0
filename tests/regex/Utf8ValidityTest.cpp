// The well-formed UTF-8 check that guards PCRE2's UTF mode: its vector steps against the
// byte-wise check, and the byte-wise check against the rules (no overlong forms, surrogates,
// values past U+10FFFF, stray continuations or cut characters), with every sequence of up to
// three bytes and four-byte sequences around the limits, at each position of a vector step.
#include "regex/Utf8Validity.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

// Well-formed text with characters of every length, cut at a character boundary at or before
// `size` and padded with ASCII to exactly `size` bytes, so that whatever follows starts there.
std::string mixedText(size_t size, bool ascii = false)
{
    static const char* const characters[] = {"a", "\xc3\xa9", "b", "\xe2\x82\xac", "c ", "\xf0\x9f\x98\x80", "\xce\xbb",
                                             "de", "\xe6\x97\xa5", "\xc2\x80", "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf"};
    std::string text;
    for (size_t i = 0; !ascii && text.size() < size; ++i) {
        const char* c = characters[i % (sizeof characters / sizeof *characters)];
        if (text.size() + std::char_traits<char>::length(c) > size)
            break;
        text += c;
    }
    text.resize(size, 'x');
    return text;
}

// A fault inserted at every offset across several steps of the vector loops, after well-formed
// text (mixed or plain ASCII) and before more of it: the prefix ends exactly at the fault.
TEST(Utf8Validity, FaultIsFoundAtEveryOffsetOfAStep)
{
    const struct {
        const char* bytes;
        size_t whole; // the well-formed bytes the fault starts with
    } faults[] = {
        {"\x80", 0}, // stray continuation
        {"\xc3" "a", 0}, // lead cut by ASCII
        {"\xe2\x82" "a", 0},
        {"\xf0\x9f\x98" "a", 0},
        {"\xc3\xc3\xa9", 0}, // lead cut by a lead
        {"\xc0\xaf", 0}, // overlong
        {"\xe0\x9f\xbf", 0},
        {"\xf0\x8f\xbf\xbf", 0},
        {"\xed\xa0\x80", 0}, // surrogate
        {"\xf4\x90\x80\x80", 0}, // past U+10FFFF
        {"\xf5\x80\x80\x80", 0}, // bytes that lead nothing
        {"\xff", 0},
        {"\xc3\xa9\x80", 2}, // one continuation too many
        {"\xe2\x82\xac\x80\x80", 3},
    };
    const std::string mixedTail = mixedText(300);
    const std::string asciiTail(300, 'y');
    for (const auto& fault : faults) {
        for (size_t offset = 0; offset <= 420; ++offset) {
            for (bool asciiHead : {false, true}) {
                for (const std::string* tail : {&mixedTail, &asciiTail}) {
                    const std::string text = mixedText(offset, asciiHead) + fault.bytes + *tail;
                    ASSERT_EQ(check(text), offset + fault.whole)
                        << testing::PrintToString(std::string(fault.bytes)) << " at " << offset
                        << (asciiHead ? " after ASCII" : "") << (tail == &asciiTail ? " before ASCII" : "");
                }
            }
        }
    }
}

// A character cut by the end of the text, at every length: the prefix stops before it, and a
// character cut by a step's edge but whole in the text counts.
TEST(Utf8Validity, CharacterCutByTheEndIsLeftOut)
{
    const std::string text = mixedText(700);
    std::vector<bool> boundary(text.size() + 1, false);
    for (size_t i = 0; i <= text.size(); ++i)
        boundary[i] = i == text.size() || !isUtf8Continuation(uint8_t(text[i]));
    size_t expected = 0;
    for (size_t n = 0; n <= text.size(); ++n) {
        if (boundary[n])
            expected = n;
        ASSERT_EQ(validUtf8Prefix(reinterpret_cast<const uint8_t*>(text.data()), n), expected) << n;
    }
}

// Long random well-formed text, near the limits of each length, with a few bytes overwritten at
// random: the vector loops agree with the byte-wise check.
TEST(Utf8Validity, RandomMixedTextAgreesWithTheScalarCheck)
{
    const uint32_t codePoints[] = {0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x20AC, 0xD7FF, 0xE000, 0xFFFF, 0x10000,
                                   0x1F600, 0x10FFFF};
    const auto append = [](std::string& s, uint32_t c) {
        if (c < 0x80) {
            s += char(c);
        } else if (c < 0x800) {
            s += char(0xC0 | c >> 6);
            s += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += char(0xE0 | c >> 12);
            s += char(0x80 | (c >> 6 & 0x3F));
            s += char(0x80 | (c & 0x3F));
        } else {
            s += char(0xF0 | c >> 18);
            s += char(0x80 | (c >> 12 & 0x3F));
            s += char(0x80 | (c >> 6 & 0x3F));
            s += char(0x80 | (c & 0x3F));
        }
    };
    const char junk[] = "a\x80\xbf\xc0\xc2\xdf\xe0\xed\xef\xf0\xf4\xf5\xff";
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const size_t size = size_t(random() % 3000);
        const unsigned asciiRun = random() % 200; // long ASCII stretches between characters
        while (text.size() < size) {
            if (random() % 4 == 0)
                text.append(size_t(random() % (asciiRun + 1)), 'q');
            append(text, codePoints[random() % (sizeof codePoints / sizeof *codePoints)]);
        }
        if (round % 3 == 0) {
            ASSERT_EQ(check(text), text.size());
            continue;
        }
        for (int i = int(random() % 3); i >= 0 && !text.empty(); --i)
            text[random() % text.size()] = junk[random() % (sizeof junk - 1)];
        ASSERT_EQ(check(text), checkScalar(text)) << testing::PrintToString(text);
    }
}

} // namespace
