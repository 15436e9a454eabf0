#include "TextDocumentTesting.h"

#include "document/LexerAnalyzerInterface.h"

#include <QTextCodec>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

QByteArray utf8(const char* text) { return QByteArray(text); }

QByteArray encoded(const char* codecName, const QString& text)
{
    QTextCodec* codec = QTextCodec::codecForName(codecName);
    EXPECT_NE(codec, nullptr) << codecName;
    return codec ? codec->fromUnicode(text) : QByteArray();
}

// Style runs set by the test; the analysis itself never runs.
class FixedLexer : public LexerAnalyzer
{
public:
    using LexerAnalyzer::LexerAnalyzer;
    void Step(const std::atomic<uint8_t>&) override {}
    void Invalidate(int64_t, int64_t) override {}
};

} // namespace

TEST(DocumentCharacters, BaseCharacterAndItsCombiningMarkAreOneCharacter)
{
    // e, U+0301 (combining acute), x
    auto document = documentWith(utf8("e\xCC\x81x"));
    EXPECT_EQ(document->LenChar(0), 3);
    EXPECT_EQ(document->MoveByCharacters(3, -1), 0);
    EXPECT_EQ(document->MoveByCharacters(0, 1), 3);
    EXPECT_EQ(document->MoveByCharacters(0, 2), 4);
    EXPECT_EQ(document->CountCharacters(0, 4), 2);
    EXPECT_EQ(document->MovePositionOutsideChar(1, 1), 3);  // before the mark
    EXPECT_EQ(document->MovePositionOutsideChar(2, -1), 0); // inside the mark
    EXPECT_EQ(document->charset->MarkLengthAt(1), 2);
    EXPECT_EQ(document->charset->MarkLengthAt(0), 0);
    EXPECT_EQ(document->charset->CharLengthInBuffer("e\xCC\x81x", 4), 3);
    EXPECT_EQ(document->charset->CharLengthInBuffer("e\xCC\x81x", 2), 1); // the mark does not fit
    EXPECT_EQ(document->CharacterAt(0), uint32_t('e'));

    // Deleting backwards takes one code point: the mark, not the letter with it.
    EXPECT_EQ(document->DeleteCharacter(3, false), 2);
    EXPECT_EQ(textOf(*document), utf8("ex"));
}

TEST(DocumentCharacters, SkinToneModifierStaysWithTheEmoji)
{
    // U+1F44D (thumbs up), U+1F3FD (medium skin tone), a
    auto document = documentWith(utf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" "a"));
    EXPECT_EQ(document->LenChar(0), 8);
    EXPECT_EQ(document->MoveByCharacters(0, 1), 8);
    EXPECT_EQ(document->MoveByCharacters(9, -2), 0);
    EXPECT_EQ(document->CountCharacters(0, 9), 2);
}

TEST(DocumentCharacters, CrLfIsOneCharacter)
{
    auto document = documentWith(utf8("a\r\nb"));
    EXPECT_EQ(document->LenChar(1, true), 2);
    EXPECT_EQ(document->LenChar(1, false), 1);
    EXPECT_EQ(document->MoveByCharacters(1, 1), 3);
    EXPECT_EQ(document->MoveByCharacters(3, -1), 1);
    EXPECT_EQ(document->MoveByCharacters(2, 1), 3); // from between CR and LF
    EXPECT_EQ(document->MovePositionOutsideChar(2, 1, true), 3);
    EXPECT_EQ(document->MovePositionOutsideChar(2, -1, true), 1);
    EXPECT_EQ(document->MovePositionOutsideChar(2, -1, false), 2);
    EXPECT_EQ(document->CountCharacters(0, 4), 3);
    EXPECT_EQ(document->CountCharacters(4, 0), 0);

    EXPECT_EQ(document->DeleteCharacter(3, false), 2);
    EXPECT_EQ(textOf(*document), utf8("ab"));
    auto forwards = documentWith(utf8("a\r\nb"));
    EXPECT_EQ(forwards->DeleteCharacter(1, true), 2);
    EXPECT_EQ(textOf(*forwards), utf8("ab"));
}

TEST(DocumentCharacters, MovesStopAtTheTextEdges)
{
    auto document = documentWith(utf8("ab"));
    EXPECT_EQ(document->MoveByCharacters(1, 0), 1);
    EXPECT_EQ(document->MoveByCharacters(0, 10), 2);
    EXPECT_EQ(document->MoveByCharacters(2, -10), 0);
    EXPECT_EQ(document->MovePositionOutsideChar(-5, -1), 0);
    EXPECT_EQ(document->MovePositionOutsideChar(99, 1), 2);
    EXPECT_EQ(document->DeleteCharacter(0, false), 0);
    EXPECT_EQ(document->DeleteCharacter(2, true), 0);
    EXPECT_EQ(textOf(*document), utf8("ab"));
}

TEST(DocumentCharacters, ShiftJisTrailBytesNeverStartACharacter)
{
    // U+8868 is 95 5C in Shift_JIS: its trail byte is the backslash.
    const QByteArray bytes = encoded("Shift_JIS", QString::fromUtf8("a\xE8\xA1\xA8\xE3\x81\x82" "b"));
    ASSERT_EQ(bytes, QByteArray("a\x95\x5C\x82\xA0" "b"));
    auto document = documentWith(bytes, &CallbackEncodingSJIS);
    EXPECT_EQ(document->MovePositionOutsideChar(2, -1), 1);
    EXPECT_EQ(document->MovePositionOutsideChar(2, 1), 3);
    EXPECT_EQ(document->MoveByCharacters(0, 2), 3);
    EXPECT_EQ(document->MoveByCharacters(5, -2), 1);
    EXPECT_EQ(document->CountCharacters(0, 6), 4);
    EXPECT_EQ(document->LenChar(1), 2);
    EXPECT_EQ(document->CharacterAt(1), 0x8868u);
    EXPECT_EQ(document->charset->CodePointAt(3), 0x3042u);
    EXPECT_EQ(document->DeleteCharacter(3, false), 2);
    EXPECT_EQ(textOf(*document), QByteArray("a\x82\xA0" "b"));
}

TEST(DocumentCharacters, Gb18030FourByteCharactersMoveAsOne)
{
    const QString text = QString::fromUtf8("a\xF0\x9F\x98\x80\xE0\xB8\x81" "b"); // a, U+1F600, U+0E01, b
    const QByteArray bytes = encoded("GB18030", text);
    ASSERT_EQ(bytes.size(), 1 + 4 + 4 + 1);
    auto document = documentWith(bytes, &CallbackEncodingGB18030);
    EXPECT_EQ(document->LenChar(1), 4);
    EXPECT_EQ(document->MoveByCharacters(0, 2), 5);
    EXPECT_EQ(document->MoveByCharacters(0, 3), 9);
    EXPECT_EQ(document->MoveByCharacters(10, -3), 1);
    EXPECT_EQ(document->MovePositionOutsideChar(7, -1), 5);
    EXPECT_EQ(document->CountCharacters(0, 10), 4);
    EXPECT_EQ(document->CharacterAt(1), 0x1F600u);
    EXPECT_EQ(document->charset->CodePointAt(1), 0x1F600u);
    EXPECT_EQ(document->charset->CodePointAt(5), 0x0E01u);
    EXPECT_EQ(document->DecodeToQString(bytes), text);
    EXPECT_EQ(document->TextToUtf8(bytes), text.toUtf8());
}

// A caret that walked through a long EUC-JP run (a line without a single ASCII byte) has had
// the run's extent remembered; a letter typed into the run shifts the pairs after it, and the
// next walk finds the heads of the edited text, as a document that was loaded with it does.
TEST(DocumentCharacters, StepsThroughAnEditedRunFindTheHeadsOfTheEditedText)
{
    const std::string run(3000, '\xA1');
    auto document = documentWith(QByteArray::fromStdString("a" + run + "b"), &CallbackEncodingEUC_JP);
    int64_t p = document->Length();
    while (p > 0)
        p = document->MoveByCharacters(p, -1);
    ASSERT_TRUE(document->InsertString(1001, "x"));
    auto loaded = documentWith(QByteArray::fromStdString("a" + run.substr(0, 1000) + "x" + run.substr(1000) + "b"),
                               &CallbackEncodingEUC_JP);
    ASSERT_EQ(document->Length(), loaded->Length());
    std::vector<int64_t> edited;
    std::vector<int64_t> fresh;
    for (p = document->Length(); p > 0; p = document->MoveByCharacters(p, -1))
        edited.push_back(p);
    for (p = loaded->Length(); p > 0; p = loaded->MoveByCharacters(p, -1))
        fresh.push_back(p);
    EXPECT_EQ(edited, fresh);
    // Past the letter the pairs start one byte later than before it.
    EXPECT_EQ(document->MoveByCharacters(1004, -1), 1002);
    EXPECT_EQ(document->MoveByCharacters(1001, -1), 999);
}

TEST(DocumentCharacters, ChangeCaseConvertsCodePointsAndKeepsUnchangedBytes)
{
    auto document = documentWith(QByteArray());
    const DocumentCharset& charset = *document->charset;
    struct Case {
        const char* input;
        int mode;
        const char* expected;
    };
    const Case cases[] = {
        {"aB \xC3\xA9\xC3\x89", 0, "ab \xC3\xA9\xC3\xA9"},
        {"aB \xC3\xA9\xC3\x89", 1, "AB \xC3\x89\xC3\x89"},
        {"aB", 3, "Ab"},
        {"\xC3\xA9\xC3\x89", 3, "\xC3\x89\xC3\xA9"},
        {"\xC7\x86", 2, "\xC7\x85"}, // dz with caron: the title case differs from the upper case
    };
    for (const Case& c : cases)
        EXPECT_EQ(charset.ChangeCase(c.input, c.mode), QByteArray(c.expected)) << c.input << " " << c.mode;

    const QByteArray unchanged("abc 123");
    const QByteArray result = charset.ChangeCase(unchanged, 0);
    EXPECT_EQ(result, unchanged);
    EXPECT_EQ(result.constData(), unchanged.constData()); // the very same bytes come back

    auto latin = documentWith(QByteArray(), &CallbackEncodingISO_8859_1);
    EXPECT_EQ(latin->charset->ChangeCase("\xE9t\xE9", 1), QByteArray("\xC9T\xC9"));
}

TEST(DocumentCharacters, DecodingKeepsALeadingByteOrderMarkAndCarriesNothingOver)
{
    auto document = documentWith(QByteArray());
    const QString bom = document->charset->ToUnicode("\xEF\xBB\xBFx", 4);
    ASSERT_EQ(bom.size(), 2);
    EXPECT_EQ(bom[0].unicode(), 0xFEFF);
    // A truncated character in one call does not complete with the next; its bytes show as
    // replacement characters, one for each, as stray bytes elsewhere do, instead of vanishing.
    const QString replaced(QChar::ReplacementCharacter);
    EXPECT_EQ(document->charset->ToUnicode("\xC3", 1), replaced);
    EXPECT_EQ(document->charset->ToUnicode("a", 1), QStringLiteral("a"));
    EXPECT_EQ(document->DecodeBytes("ab\xF0\x9F\x98", 5), QStringLiteral("ab") + replaced + replaced + replaced);
    EXPECT_EQ(document->DecodeBytes("\xE4\xB8q", 3), replaced + replaced + QStringLiteral("q"));
    EXPECT_EQ(document->DecodeBytes("A", 1), QStringLiteral("A"));

    auto thai = documentWith(QByteArray("\xA1"), &CallbackEncodingISO_8859_11);
    EXPECT_NE(thai->charset->codec, nullptr);
    EXPECT_EQ(thai->CharacterAt(0), 0x0E01u);
}

TEST(DocumentCharacters, CombiningMarkTablesAreSharedPerCodec)
{
    QTextCodec* utf8Codec = QTextCodec::codecForName("UTF-8");
    QTextCodec* latin1 = QTextCodec::codecForName("ISO-8859-1");
    EXPECT_NE(combiningMarkTable(utf8Codec), nullptr);
    EXPECT_EQ(combiningMarkTable(utf8Codec), combiningMarkTable(utf8Codec));
    EXPECT_EQ(combiningMarkTable(latin1), nullptr); // Latin-1 encodes no mark
    EXPECT_EQ(combiningMarkTable(nullptr), nullptr);
}

TEST(DocumentWords, BoundariesFollowCharacterClassesScriptsAndSeparators)
{
    struct Case {
        const char* text;
        std::vector<int64_t> boundaries; // every boundary from 0 to the length
    };
    const Case cases[] = {
        {"foo(bar)", {0, 3, 4, 7, 8}},
        {"a+=b", {0, 1, 3, 4}},
        {"x;;y", {0, 1, 2, 3, 4}},
        {"a1 b", {0, 2, 3, 4}},                            // a Latin letter and a digit stay together
        {"ab\xD0\xB6\xD0\xB7", {0, 2, 6}},                 // Latin, then Cyrillic
        {"\xC3\xA9t\xC3\xA9", {0, 5}},                     // Latin-1 letters are one word
        {"a\r\nb", {0, 1, 3, 4}},                          // never between CR and LF
        {"a\n\nb", {0, 1, 2, 3, 4}},                       // every line break is a word
        {"e\xCC\x81 x", {0, 3, 4, 5}},                     // never inside a marked character
    };
    for (const Case& c : cases) {
        auto document = documentWith(c.text);
        std::vector<int64_t> found;
        for (int64_t position = 0; position <= document->Length(); ++position) {
            if (document->IsWordBoundary(position))
                found.push_back(position);
        }
        EXPECT_EQ(found, c.boundaries) << c.text;
    }
}

TEST(DocumentWords, WordStartsSkipBlanksExceptAtIndentedLineStarts)
{
    auto document = documentWith("foo  bar\n  baz");
    EXPECT_EQ(document->NextWordStart(0, 1), 5);
    EXPECT_EQ(document->NextWordStart(5, 1), 8);  // the line break
    EXPECT_EQ(document->NextWordStart(8, 1), 9);  // the start of the indented line
    EXPECT_EQ(document->NextWordStart(9, 1), 11);
    EXPECT_EQ(document->NextWordStart(11, 1), 14);
    EXPECT_EQ(document->NextWordStart(11, -1), 9);
    EXPECT_EQ(document->NextWordStart(5, -1), 0);
    EXPECT_EQ(document->NextWordEnd(0, 1), 3);
    EXPECT_EQ(document->NextWordEnd(3, 1), 8);
    EXPECT_EQ(document->NextWordEnd(8, -1), 3);
    EXPECT_EQ(document->NextWordStart(0, -1), 0);

    EXPECT_TRUE(document->IsWordStartAt(5, true));
    EXPECT_FALSE(document->IsWordStartAt(3, true)); // a boundary before a space
    EXPECT_TRUE(document->IsWordEndAt(3, true));
    EXPECT_FALSE(document->IsWordEndAt(5, true));
    EXPECT_TRUE(document->IsWordEndAt(document->Length(), false));

    EXPECT_EQ(document->ExtendToWordBoundary(1, 1, false), 3);
    EXPECT_EQ(document->ExtendToWordBoundary(1, -1, false), 0);
    EXPECT_EQ(document->ExtendToWordBoundary(3, 1, true), 3); // a space follows: no word to extend over
}

TEST(DocumentWords, WordPartsSplitAtHumpsDigitsAndUnderscores)
{
    struct Case {
        const char* text;
        int64_t from;
        int dir;
        int64_t expected;
    };
    const Case cases[] = {
        {"fooBar", 0, 1, 3},
        {"fooBar", 3, 1, 6},
        {"fooBar", 6, -1, 3},
        {"fooBar", 3, -1, 0},
        {"XMLParser", 0, 1, 3},
        {"XMLParser", 3, 1, 9},
        {"XMLParser", 9, -1, 3},
        {"a1", 0, 1, 1},
        {"snake_case", 0, 1, 5},
        {"snake_case", 5, 1, 6},
        {"snake_case", 10, -1, 6},
        {"snake_case", 6, -1, 5},
        {"foo bar", 0, 1, 3},
    };
    for (const Case& c : cases) {
        auto document = documentWith(c.text);
        EXPECT_EQ(document->MoveByWordPart(c.from, c.dir), c.expected) << c.text << " from " << c.from << " dir " << c.dir;
    }
}

TEST(DocumentWords, ParagraphsAreRunsOfBlankOrNonBlankLines)
{
    // lines: 0 "a", 1 "b", 2 "", 3 " \t", 4 "c", 5 "d", 6 ""
    auto document = documentWith("a\nb\n\n \t\nc\nd\n");
    const int64_t line2 = document->LineStart(2);
    const int64_t line4 = document->LineStart(4);
    EXPECT_EQ(document->MoveByParagraph(0, 1), line2);
    EXPECT_EQ(document->MoveByParagraph(line2, 1), line4);
    EXPECT_EQ(document->MoveByParagraph(line4, 1), document->LineStart(6));
    EXPECT_EQ(document->MoveByParagraph(document->LineStart(5), -1), line4);
    EXPECT_EQ(document->MoveByParagraph(line4, -1), line2);
    EXPECT_EQ(document->MoveByParagraph(line2, -1), 0);
    EXPECT_EQ(document->MoveByParagraph(0, -1), 0);

    EXPECT_TRUE(document->IsParagraphEdge(1, 1));
    EXPECT_FALSE(document->IsParagraphEdge(0, 1));
    EXPECT_TRUE(document->IsParagraphEdge(3, 1));
    auto single = documentWith("one line");
    EXPECT_TRUE(single->IsParagraphEdge(0, 1));
    EXPECT_EQ(single->MoveByParagraph(3, 1), single->Length());
}

TEST(DocumentWords, IndentBlocksEndWhereTheIndentationChanges)
{
    // lines: 0 "a", 1 "  b", 2 "  c", 3 "", 4 "  d", 5 "e"
    auto document = documentWith("a\n  b\n  c\n\n  d\ne");
    EXPECT_EQ(document->MoveByIndentBlock(document->LineStart(1), 1), document->LineStart(5));
    EXPECT_EQ(document->MoveByIndentBlock(document->LineStart(5), -1), document->LineStart(1));
    EXPECT_EQ(document->MoveByIndentBlock(document->LineStart(1), -1), 0);
    EXPECT_EQ(document->MoveByIndentBlock(0, -1), 0);
    EXPECT_EQ(document->MoveByIndentBlock(document->LineStart(5), 1), document->LineStart(5));
}

TEST(DocumentWords, StyleRunsMoveOverWholeTokensAndJoinSplitContent)
{
    // "ab = 'xyz';" with a lexer: "ab" code, " = " unstyled, "'" begin, "xy" content, "z"
    // content of the same region still to be re-tokenised, "'" end, ";" unstyled.
    auto document = documentWith("ab = 'xyz';");
    EXPECT_EQ(document->MoveByStyleRun(0, 1), 0); // without a lexer only off a character interior
    auto lexer = std::make_unique<FixedLexer>(document->Length());
    const uint32_t code = TokenValue::make(5, TokenValue::Content);
    const uint32_t quote = TokenValue::make(7, TokenValue::Begin);
    const uint32_t content = TokenValue::make(7, TokenValue::Content);
    const uint32_t closing = TokenValue::make(7, TokenValue::End);
    lexer->styles.fillRange(0, code, 2);
    lexer->styles.fillRange(5, quote, 1);
    lexer->styles.fillRange(6, content, 2);
    lexer->styles.fillRange(8, TokenValue::invalidated(content), 1);
    lexer->styles.fillRange(9, closing, 1);
    document->lexer = std::move(lexer);

    EXPECT_TRUE(document->IsStyleRunBoundary(0));
    EXPECT_FALSE(document->IsStyleRunBoundary(1));
    EXPECT_TRUE(document->IsStyleRunBoundary(3)); // unstyled: every position
    EXPECT_TRUE(document->IsStyleRunBoundary(6));
    EXPECT_FALSE(document->IsStyleRunBoundary(8)); // the content goes on
    EXPECT_TRUE(document->IsStyleRunBoundary(9));
    EXPECT_TRUE(document->IsStyleRunBoundary(document->Length()));

    EXPECT_EQ(document->MoveByStyleRun(0, 1), 2);
    EXPECT_EQ(document->MoveByStyleRun(6, 1), 9);
    EXPECT_EQ(document->MoveByStyleRun(9, -1), 6);
    EXPECT_EQ(document->MoveByStyleRun(2, -1), 0);
    EXPECT_EQ(document->MoveByStyleRun(10, 1), 11);
}
