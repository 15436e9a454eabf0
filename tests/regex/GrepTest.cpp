// Search requests: per-codec literal patterns and regexes, the encoding a codec's text is read
// with, compile errors reported once, and caches shared by threads.
#include "regex/AsisPattern.h"
#include "regex/CallbackEncoding.h"
#include "regex/CodecText.h"
#include "regex/Grep.h"

#include <QTextCodec>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Checks how a search request turns its text, options and replacement into compiled forms for one
// text codec. The AsisPattern tests build a literal straight from encoded bytes and look at its
// tables: shifts, compare vectors, alignment mask. The Grep tests fill the request's public fields
// first and then ask it for a literal, a regex or a replacement. It keeps what it made under the
// codec, so a repeated call gets the same object, or the same null, until reset(). The last test
// makes those calls from eight threads at once.
QTextCodec* codec(const char* name)
{
    QTextCodec* found = QTextCodec::codecForName(name);
    // ASSERT_NE cannot be used in a function that returns a value. An unknown codec therefore
    // marks the test as failed, but null still goes back to the caller.
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A shift is the length minus the index of the byte's last occurrence. In "abcab" the last 'a' is
// at 3, so 5 - 3 = 2, and 'c' at 2 gives 3. A byte that does not occur, like 'z', gives length + 1
// = 6.
TEST(AsisPattern, ShiftTableTakesTheLastOccurrence)
{
    const AsisPatternHandle pattern = AsisPattern::create(codec("UTF-8"), "abcab", true);
    ASSERT_TRUE(pattern->usable());
    EXPECT_EQ(pattern->length(), 5);
    EXPECT_EQ(pattern->shiftFor('a'), 2);
    EXPECT_EQ(pattern->shiftFor('b'), 1);
    EXPECT_EQ(pattern->shiftFor('c'), 3);
    EXPECT_EQ(pattern->shiftFor('z'), 6);
    ASSERT_TRUE(pattern->hasExactVectors());
    EXPECT_FALSE(pattern->hasFoldedVectors());
    // Aligned 16-byte vector loads fault on any other address, so the alignment is part of what
    // the pattern promises. Each vector repeats a single pattern byte in all its lanes.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pattern->exactVector(0)) % 16, 0u);
    for (int lane = 0; lane < 16; ++lane)
        EXPECT_EQ(pattern->exactVector(2)[lane], 'c');
}

// Case folding works on the encoded bytes. The accented letter is C3 A9 in lower case and C3 89 in
// upper case, so only its second byte differs. Both forms of a byte must have the same shift: A9
// and 89 stand at index 3 of 4, hence 1 for each.
TEST(AsisPattern, CaseInsensitiveVectorsHoldBothCases)
{
    const AsisPatternHandle pattern = AsisPattern::create(codec("UTF-8"), "aB\xc3\xa9", false);
    ASSERT_TRUE(pattern->usable());
    ASSERT_TRUE(pattern->hasFoldedVectors());
    EXPECT_FALSE(pattern->hasExactVectors());
    const QByteArray lower = "ab\xc3\xa9";
    const QByteArray upper = "AB\xc3\x89";
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(pattern->lowerByte(j), uint8_t(lower[j]));
        EXPECT_EQ(pattern->upperByte(j), uint8_t(upper[j]));
    }
    EXPECT_EQ(pattern->shiftFor('a'), 4);
    EXPECT_EQ(pattern->shiftFor('A'), 4);
    EXPECT_EQ(pattern->shiftFor(0xa9), 1);
    EXPECT_EQ(pattern->shiftFor(0x89), 1);
    EXPECT_EQ(pattern->shiftFor(0xc3), 2);
}

TEST(AsisPattern, CaseVariantsOfAnotherShapeAreNotUsable)
{
    // Upper-case sharp s is "SS" (another length); U+0130 lower-cases to two characters.
    EXPECT_FALSE(AsisPattern::create(codec("UTF-8"), "stra\xc3\x9f" "e", false)->usable());
    EXPECT_FALSE(AsisPattern::create(codec("UTF-8"), "\xc4\xb0", false)->usable());
    // A case-sensitive literal needs no case variants, so the same text is usable here. The string
    // is split before "e" because a hex escape would otherwise take in the 'e' as another digit.
    EXPECT_TRUE(AsisPattern::create(codec("UTF-8"), "stra\xc3\x9f" "e", true)->usable());
    // In UTF-16 a letter's two forms differ in one byte of its unit.
    EXPECT_TRUE(AsisPattern::create(codec("UTF-16LE"), QByteArray("a\0", 2), false)->usable());
}

TEST(AsisPattern, AlignmentMasksFollowTheCodeUnit)
{
    // The mask is the size of the code unit minus one: 0 for one byte, 1 for two, 3 for four. It
    // comes from the codec and not from the pattern, which is the single byte "x" in every case.
    const struct {
        const char* codec;
        int32_t mask;
    } cases[] = {{"UTF-8", 0}, {"UTF-16LE", 1}, {"UTF-16BE", 1}, {"UTF-32LE", 3},
                 {"UTF-32BE", 3}, {"windows-1252", 0}};
    for (const auto& c : cases) {
        const AsisPatternHandle pattern = AsisPattern::create(codec(c.codec), "x", true);
        EXPECT_EQ(pattern->alignMaskLow(), c.mask) << c.codec;
        EXPECT_EQ(pattern->alignMaskHigh(), 0) << c.codec;
    }
    // The length is given explicitly because the encoded text contains a zero byte. The positions
    // lie above 4 GiB to show that the check handles 64-bit offsets: the low bit is 0 for + 4,
    // which is accepted, and 1 for + 5, which is not.
    const AsisPatternHandle utf16 = AsisPattern::create(codec("UTF-16LE"), QByteArray("x\0", 2), true);
    EXPECT_TRUE(utf16->acceptsPosition(0x100000000LL + 4));
    EXPECT_FALSE(utf16->acceptsPosition(0x100000000LL + 5));
}

TEST(Grep, TextTheCodecCannotEncodeGivesNullPatternsWithoutMessage)
{
    Grep grep;
    grep.text = QString::fromUtf8("\xe6\xbc\xa2"); // a Han character
    QTextCodec* latin1 = codec("ISO-8859-1");
    // The second round asks again after the first failure. It must give the same nulls, still
    // without a message, and needsRegex() must stay true when there is no literal.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(grep.asisPattern(latin1), nullptr);
        EXPECT_EQ(grep.regex(latin1), nullptr);
        EXPECT_TRUE(grep.errorText().empty());
        EXPECT_TRUE(grep.needsRegex(latin1));
    }
    // The failure belongs to the Latin-1 codec alone; the same request still yields a literal for
    // UTF-8.
    EXPECT_NE(grep.asisPattern(codec("UTF-8")), nullptr);
}

TEST(Grep, CompileErrorIsReportedOnce)
{
    Grep grep;
    grep.options = Grep::Regex | Grep::CaseSensitive;
    grep.text = "a(b";
    QTextCodec* utf8 = codec("UTF-8");
    EXPECT_EQ(grep.regex(utf8), nullptr);
    EXPECT_EQ(grep.errorText(), "end pattern with unmatched parenthesis");
    // The second call returns null again but leaves the error text empty, so a caller that
    // searches many documents with one request shows the message once. Callers must not take an
    // empty text as success.
    EXPECT_EQ(grep.regex(utf8), nullptr);
    EXPECT_TRUE(grep.errorText().empty());
}

TEST(Grep, RegexOptionsFollowTheRequest)
{
    QTextCodec* utf8 = codec("UTF-8");
    // Bit 0x1 appears when CaseSensitive is missing, and WholeWord adds 0x10000 to 0x8100. The
    // syntax depends on Grep::Regex alone.
    const struct {
        uint32_t options;
        RegexOptions expected;
        const RegexSyntax* syntax;
    } cases[] = {
        {Grep::CaseSensitive, 0x8100, &literalSyntax},
        {0, 0x8101, &literalSyntax},
        {Grep::Regex | Grep::CaseSensitive | Grep::WholeWord, 0x18100, &regexSyntax},
    };
    for (const auto& c : cases) {
        Grep grep;
        grep.options = c.options;
        grep.text = "a.b";
        const OnigRegexHandle handle = grep.regex(utf8);
        ASSERT_NE(handle, nullptr);
        // The handle's options also include those its syntax brings along, so these are masked out
        // before the comparison.
        EXPECT_EQ(handle->options & ~handle->syntax->options, c.expected) << c.options;
        EXPECT_EQ(handle->syntax, c.syntax);
    }
}

// A single-byte codec with no encoding of its own falls back to the ASCII one, where each byte is
// a character. The multi-byte GBK falls back to UTF-8 instead.
TEST(Grep, SingleByteCodecsWithoutTheirOwnEncodingAreReadByteByByte)
{
    const struct {
        const char* codec;
        const CallbackEncoding* expected;
    } cases[] = {
        {"UTF-8", &CallbackEncodingUTF8},
        {"ISO-8859-1", &CallbackEncodingISO_8859_1},
        {"windows-1251", &CallbackEncodingCP1251},
        {"KOI8-R", &CallbackEncodingKOI8_R},
        {"Shift_JIS", &CallbackEncodingSJIS},
        {"UTF-16LE", &CallbackEncodingUTF16_LE},
        {"windows-1252", &CallbackEncodingASCII},
        {"KOI8-U", &CallbackEncodingASCII},
        {"IBM866", &CallbackEncodingASCII},
        {"GBK", &CallbackEncodingUTF8},
    };
    for (const auto& c : cases) {
        Grep grep;
        grep.options = Grep::Regex;
        grep.text = "x.";
        const OnigRegexHandle handle = grep.regex(codec(c.codec));
        ASSERT_NE(handle, nullptr) << c.codec;
        EXPECT_EQ(handle->encoding, c.expected) << c.codec;
    }
    // An encoding passed by the caller wins over the one the codec would select.
    Grep given;
    given.text = "x";
    EXPECT_EQ(given.regex(codec("UTF-8"), &CallbackEncodingISO_8859_2)->encoding,
              &CallbackEncodingISO_8859_2);
}

TEST(Grep, NeedsRegexForRegexWholeWordAndUnusableLiterals)
{
    QTextCodec* utf8 = codec("UTF-8");
    // A literal search is enough unless the request is a regex, asks for whole words, or ignores
    // case in a text whose case variants change length. The sharp s shows the last rule: it needs
    // a regex with options 0 but not with CaseSensitive.
    const struct {
        uint32_t options;
        const char* text;
        bool needsRegex;
    } cases[] = {
        {Grep::CaseSensitive, "plain", false},
        {0, "plain", false},
        {Grep::Regex | Grep::CaseSensitive, "plain", true},
        {Grep::WholeWord | Grep::CaseSensitive, "plain", true},
        {0, "stra\xc3\x9f" "e", true},
        {Grep::CaseSensitive, "stra\xc3\x9f" "e", false},
    };
    for (const auto& c : cases) {
        Grep grep;
        grep.options = c.options;
        grep.text = QString::fromUtf8(c.text);
        EXPECT_EQ(grep.needsRegex(utf8), c.needsRegex) << c.text << " " << c.options;
    }
}

TEST(Grep, ResetDropsTheRequestButKeepsInFiles)
{
    Grep grep;
    grep.options = Grep::Regex;
    grep.action = 4;
    grep.text = "a";
    grep.replacement = "b";
    grep.paths = "/tmp";
    grep.state = Grep::InFiles | Grep::Wrapped;
    grep.count = 7;
    QTextCodec* utf8 = codec("UTF-8");
    // Both caches are filled before the reset, so the checks below would notice a compiled form
    // that outlived its request.
    const AsisPatternHandle before = grep.asisPattern(utf8);
    ASSERT_NE(grep.replacementTemplate(utf8, nullptr), nullptr);
    grep.reset();
    EXPECT_EQ(grep.options, 0u);
    EXPECT_EQ(grep.action, 1);
    EXPECT_TRUE(grep.text.isEmpty() && grep.replacement.isEmpty() && grep.paths.isEmpty());
    // Wrapped describes the finished search and is dropped, while InFiles stays.
    EXPECT_EQ(grep.state, Grep::InFiles);
    EXPECT_EQ(grep.count, 0);
    grep.text = "b";
    // The codec is the same as before, so a cache that survived the reset would hand back the
    // literal for "a".
    EXPECT_NE(grep.asisPattern(utf8), before);
    EXPECT_EQ(grep.asisPattern(utf8)->bytes(), QByteArray("b"));
}

TEST(Grep, ThreadsShareOneCompiledFormPerCodec)
{
    Grep grep;
    grep.options = Grep::Regex;
    grep.text = "(?<w>fo+)";
    grep.replacement = "<${w}>";
    const char* names[] = {"UTF-8", "UTF-16LE", "windows-1252"};
    // Raw addresses are enough to show sharing. They stay valid after the local handles are gone
    // because the request, which lives to the end of the test, keeps the compiled forms.
    struct Seen {
        const AsisPattern* literal[3];
        const PatternProgram* regex[3];
        const ReplacementTemplate* replacement[3];
        QByteArray bytes[3];
    };
    // The vector gets its full size before any thread starts and never grows, so no element moves.
    // Each thread writes only its own element and needs no lock.
    std::vector<Seen> seen(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        // The index must be captured by value, since the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                // Threads begin with different codecs, so first requests for the same and for
                // different codecs overlap. Thread 0 takes 0, 1, 2 and thread 1 takes 1, 2, 0.
                const int c = int((i + t) % 3);
                QTextCodec* textCodec = QTextCodec::codecForName(names[c]);
                const OnigRegexHandle regex = grep.regex(textCodec);
                seen[t].regex[c] = regex.get();
                seen[t].literal[c] = grep.asisPattern(textCodec).get();
                // The template is built against the regex of the same codec, which defines the
                // group named in the replacement.
                seen[t].replacement[c] = grep.replacementTemplate(textCodec, regex.get());
                seen[t].bytes[c] = grep.replacementBytes(textCodec);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int c = 0; c < 3; ++c) {
        // Without this check, eight equal nulls would pass the comparisons below.
        EXPECT_NE(seen[0].regex[c], nullptr);
        for (const Seen& s : seen) {
            EXPECT_EQ(s.regex[c], seen[0].regex[c]);
            EXPECT_EQ(s.literal[c], seen[0].literal[c]);
            EXPECT_EQ(s.replacement[c], seen[0].replacement[c]);
            EXPECT_EQ(s.bytes[c], seen[0].bytes[c]);
        }
    }
    EXPECT_EQ(seen[0].replacement[0]->references.size(), 1);
    // The replacement bytes are the encoded text with its reference left unexpanded: six
    // characters of two bytes each in UTF-16LE, hence the explicit 12.
    EXPECT_EQ(seen[0].bytes[1], QByteArray("<\0$\0{\0w\0}\0>\0", 12));
}

} // namespace
