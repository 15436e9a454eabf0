// Replacement templates: escapes, group references by number and name, what stays as typed,
// and codecs whose bytes cannot be scanned as ASCII text.
#include "regex/CallbackEncoding.h"
#include "regex/OnigRegion64.h"
#include "regex/ReplacementTemplate.h"

#include <QTextCodec>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A region over a fixed subject: group i spans `spans[i]`, {-1, -1} for a group that did not
// take part.
class FixedRegion
{
public:
    // Span 0 is the whole match, as in a region filled by a search. The member has no initialiser,
    // so it is cleared before the resize gets to see it.
    explicit FixedRegion(std::vector<std::pair<int64_t, int64_t>> spans)
    {
        region = OnigRegion64{};
        onig_region64_resize(&region, int32_t(spans.size()));
        for (size_t i = 0; i < spans.size(); ++i) {
            region.beg[i] = spans[i].first;
            region.end[i] = spans[i].second;
        }
    }
    // Frees just the contents, because the struct itself is a member and not a heap allocation.
    ~FixedRegion() { onig_region64_free_contents(&region); }
    const OnigRegion64* get() const { return &region; }

private:
    OnigRegion64 region;
};

struct ByteText {
    QByteArray bytes;
};

// The callback through which expand() fetches the text of a group. Positions are bytes, and
// userData must point to a ByteText.
QByteArray readText(int64_t begin, int64_t length, void* userData)
{
    const auto* text = static_cast<const ByteText*>(userData);
    return text->bytes.mid(int(begin), int(length));
}

// CaptureGroup lets plain parentheses capture even beside named groups; without it the named group
// would turn the others into non-capturing ones. A failed compile is reported but does not stop
// the test, and the handle returned is then null.
OnigRegexHandle compile(const std::string& pattern, const CallbackEncoding* encoding = &CallbackEncodingUTF8)
{
    std::string error;
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    OnigRegexHandle handle = makeOnigRegex(begin, begin + pattern.size(), RegexOption::CaptureGroup,
                                           encoding, &regexSyntax, error);
    EXPECT_NE(handle, nullptr) << error;
    return handle;
}

// Qt owns the codec, so callers must not delete it.
QTextCodec* codec(const char* name)
{
    QTextCodec* found = QTextCodec::codecForName(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(ReplacementTemplate, RegularExpressionReplacementReadsAsTyped)
{
    // Subject "hello world!": 12 numbered groups, group 1 named "word", group 13 unset.
    const ByteText subject{"hello world!"};
    const OnigRegexHandle regex =
        compile("(?<word>h)(e)(l)(l)(o)( )(w)(o)(r)(l)(d)(!)(z)?");
    // The regex is never run here: it supplies group numbers and names, while the spans below
    // stand in for a match. Both must agree on 13 groups.
    ASSERT_EQ(regex->groupCount, 13);
    std::vector<std::pair<int64_t, int64_t>> spans{{0, 12}};
    // Group i + 1 covers the single byte i, so group 2 is {1, 2}, the 'e'.
    for (int64_t i = 0; i < 12; ++i)
        spans.emplace_back(i, i + 1);
    spans.emplace_back(-1, -1);
    const FixedRegion region(spans);

    // A dollar sign can introduce an escape as a backslash does: "$n" is a line feed and "$x42" is
    // 'B'. Malformed references and escapes stay as typed, whereas a well-formed reference to an
    // unknown group expands to nothing.
    const struct {
        const char* replacement;
        QByteArray expected;
    } cases[] = {
        {"\\\\", "\\"},
        {"\\$", "$"},
        {"<$1>", "<h>"},
        {"<\\1>", "<h>"},
        {"${12}", "!"},
        {"${ word }", "h"},
        {"${word}${2}$3", "hel"},
        {"a$nb\\nc", "a\nb\nc"},
        {"\\t\\r\\a\\b\\e\\f\\v", "\t\r\a\b\x1b\f\v"},
        {"\\x41$x42", "AB"},
        {"\\u00E9", "\xc3\xa9"},
        {"\\uD83D\\uDE00", "\xf0\x9f\x98\x80"},
        {"${nosuch}x", "x"},
        {"$$", "$$"},
        {"end\\", "end\\"},
        {"end$", "end$"},
        {"$\\", "\\"},
        {"\\q\\x4", "\\q\\x4"},
        {"\\uDE00", "\\uDE00"},   // a low surrogate alone
        {"\\uD83Dx", "\\uD83Dx"}, // a high surrogate without its low half
        {"\\uFFFF", "\\uFFFF"},   // a noncharacter
        {"${}${a-b}${1", "${}${a-b}${1"},
        {"[${13}]$13", "[]h3"},   // a group that did not take part; one digit only
        {"[${99}]", "[]"},        // a group the pattern does not have
        {"\xc3\xa9$1", "\xc3\xa9h"},
    };
    QTextCodec* utf8 = codec("UTF-8");
    for (const auto& c : cases) {
        const auto prepared =
            ReplacementTemplate::build(utf8, QString::fromUtf8(c.replacement), true, regex.get());
        // The callback takes a plain void pointer, hence the cast; readText turns it back into a
        // const one and does not write to the subject.
        const QByteArray expanded =
            prepared->expand(regex.get(), region.get(), &readText, const_cast<ByteText*>(&subject));
        EXPECT_EQ(expanded, c.expected) << c.replacement;
    }
}

TEST(ReplacementTemplate, ReferencesRecordOffsetsAndNames)
{
    const OnigRegexHandle regex = compile("(?<word>a)(b)");
    const auto prepared =
        ReplacementTemplate::build(codec("UTF-8"), "x$1yy${ word }z${2}", true, regex.get());
    // References are cut out of the bytes, and each offset is the place in what remains: "x" puts
    // the first at 1, "xyy" the second at 3, and "xyyz" the third at 4.
    EXPECT_EQ(prepared->bytes, QByteArray("xyyz"));
    ASSERT_EQ(prepared->references.size(), 3);
    EXPECT_EQ(prepared->references[0].offset, 1);
    EXPECT_EQ(prepared->references[0].group, 1);
    EXPECT_TRUE(prepared->references[0].name.isEmpty());
    EXPECT_EQ(prepared->references[1].offset, 3);
    EXPECT_EQ(prepared->references[1].name, QByteArray("word"));
    EXPECT_EQ(prepared->references[2].offset, 4);
    EXPECT_EQ(prepared->references[2].group, 2);
    // Digits in braces fill in both the number and the name, while the bare $1 above leaves the
    // name empty.
    EXPECT_EQ(prepared->references[2].name, QByteArray("2"));
}

TEST(ReplacementTemplate, NameOfSeveralGroupsTakesTheLastThatMatched)
{
    const ByteText subject{"ab"};
    const OnigRegexHandle regex = compile("(?<n>a)(?<n>b)?|(?<n>c)");
    const auto prepared = ReplacementTemplate::build(codec("UTF-8"), "[${n}]", true, regex.get());
    ASSERT_EQ(prepared->references.size(), 1);
    // Three groups share the name, so no single number fits, and the choice has to wait until
    // expand() sees the region.
    EXPECT_EQ(prepared->references[0].group, -1);
    auto* text = const_cast<ByteText*>(&subject);

    const FixedRegion both({{0, 2}, {0, 1}, {1, 2}, {-1, -1}});
    EXPECT_EQ(prepared->expand(regex.get(), both.get(), &readText, text), QByteArray("[b]"));
    // Group 2 did not take part, so the name falls back to group 1.
    const FixedRegion first({{0, 1}, {0, 1}, {-1, -1}, {-1, -1}});
    EXPECT_EQ(prepared->expand(regex.get(), first.get(), &readText, text), QByteArray("[a]"));
    const FixedRegion none({{0, 0}, {-1, -1}, {-1, -1}, {-1, -1}});
    EXPECT_EQ(prepared->expand(regex.get(), none.get(), &readText, text), QByteArray("[]"));
}

TEST(ReplacementTemplate, PlainReplacementIsInsertedAsTyped)
{
    const auto prepared =
        ReplacementTemplate::build(codec("UTF-8"), "$1\\n${x}\\", false, nullptr);
    EXPECT_TRUE(prepared->references.isEmpty());
    // readText would dereference the null userData, so this also requires that expand() does not
    // call it for a template without references.
    EXPECT_EQ(prepared->expand(nullptr, nullptr, &readText, nullptr), QByteArray("$1\\n${x}\\"));
}

TEST(ReplacementTemplate, WideCodecsExpandToTheirOwnBytes)
{
    // UTF-16LE text "ab": group 1 is the two bytes of 'b'. The escape and the group both land
    // in UTF-16LE after the final conversion.
    QTextCodec* utf16 = codec("UTF-16LE");
    // The length is given explicitly because the text contains zero bytes, which would otherwise
    // end it early.
    const ByteText subject{QByteArray("a\0b\0", 4)};
    const OnigRegexHandle regex = compile("(b)");
    const FixedRegion region({{2, 4}, {2, 4}});
    const auto prepared = ReplacementTemplate::build(utf16, "x$1\\u00E9\\n", true, regex.get());
    EXPECT_TRUE(prepared->viaUtf8);
    // The four characters take two bytes each, low byte first, and no byte order mark is added.
    EXPECT_EQ(prepared->expand(regex.get(), region.get(), &readText, const_cast<ByteText*>(&subject)),
              QByteArray("x\0b\0\xe9\0\n\0", 8));

    QTextCodec* utf32 = codec("UTF-32BE");
    const auto plain = ReplacementTemplate::build(utf32, "\\x41", true, nullptr);
    EXPECT_EQ(plain->expand(nullptr, nullptr, &readText, nullptr), QByteArray("\0\0\0A", 4));
}

TEST(ReplacementTemplate, EscapesUseTheFileCodecAndTrailBytesAreNotBackslashes)
{
    // U+8868 is 0x95 0x5C in Shift_JIS: its trail byte is not the start of an escape.
    QTextCodec* sjis = codec("Shift_JIS");
    // The 'n' behind the character is what exposes a mistake: if the trail byte 0x5C passed for a
    // backslash, the two would become a line feed.
    const auto kanji = ReplacementTemplate::build(sjis, QString::fromUtf8("\xe8\xa1\xa8n"), true, nullptr);
    EXPECT_EQ(kanji->bytes, QByteArray("\x95\x5cn"));

    QTextCodec* cyrillic = codec("windows-1251");
    // U+0416 is the single byte 0xC6 in windows-1251, so the escape names a character, not a byte
    // of the file.
    EXPECT_EQ(ReplacementTemplate::build(cyrillic, "\\u0416", true, nullptr)->bytes, QByteArray("\xc6"));
    // A character the codec cannot write stays as typed.
    EXPECT_EQ(ReplacementTemplate::build(cyrillic, "\\u00E9", true, nullptr)->bytes,
              QByteArray("\\u00E9"));
}

} // namespace
