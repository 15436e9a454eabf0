#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "regex/RegexLibrary.h"

#include <QTextCodec>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::shared_ptr<Document> documentWith(const QByteArray& bytes,
                                       const CallbackEncoding* encoding = &CallbackEncodingUTF8)
{
    initializeRegexLibrary();
    auto document = std::make_shared<Document>();
    document->charset->SetEncoding(encoding);
    if (!bytes.isEmpty())
        EXPECT_TRUE(document->InsertText(0, bytes.constData(), bytes.size()));
    return document;
}

QByteArray utf8(const char* text) { return QByteArray(text); }

QByteArray encoded(const char* codecName, const QString& text)
{
    QTextCodec* codec = QTextCodec::codecForName(codecName);
    EXPECT_NE(codec, nullptr) << codecName;
    return codec ? codec->fromUnicode(text) : QByteArray();
}

QByteArray textOf(const Document& document)
{
    QByteArray bytes(int(document.Length()), '\0');
    document.GetCharRange(bytes.data(), 0, bytes.size());
    return bytes;
}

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
    // A truncated character in one call does not complete with the next.
    document->charset->ToUnicode("\xC3", 1);
    EXPECT_EQ(document->charset->ToUnicode("a", 1), QStringLiteral("a"));
    EXPECT_EQ(document->DecodeBytes("A", 1), QStringLiteral("A"));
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
