/*
 * Checks how bytes and names are turned into text codecs: byte order marks, the test for binary
 * data, detection from samples, look-up by name or code page, the encodings of the pattern engine
 * and the list shown to the user. Most tests run a table of cases through one function and name
 * the failing row in the message. Codecs are compared by name where only the encoding matters, and
 * by pointer where the very same object has to come back, as with a fallback.
 */
#include "EncodingFixtures.h"

#include "editkit/Encodings.h"
#include "platform/SystemCodec.h"
#include "regex/CallbackEncoding.h"

#include <QTextCodec>
#include <algorithm>
#include <clocale>
#include <thread>
#include <vector>

namespace {

// Turns a null codec into a printable name, so a failed detection shows up as a mismatch instead
// of crashing the test.
QByteArray nameOf(QTextCodec* codec)
{
    return codec ? codec->name() : QByteArray("(null)");
}

// Records a failure for an unknown name but still returns null. Two null codecs would compare
// equal through nameOf, so this check is what makes a misspelt expectation fail.
QTextCodec* codec(const char* name)
{
    QTextCodec* found = QTextCodec::codecForName(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

} // namespace

TEST(Encodings, CachedUnicodeCodecsAndTheirMarks)
{
    const struct
    {
        QTextCodec* codec;
        const char* name;
        // The marks that hold zero bytes are built with an explicit length. Without it the text
        // would end at the first NUL, and the UTF-32BE mark, which starts with two of them, would
        // be empty.
        QByteArray mark;
    } cases[] = {
        {utf8Codec(), "UTF-8", "\xEF\xBB\xBF"},
        {utf16BECodec(), "UTF-16BE", QByteArray("\xFE\xFF", 2)},
        {utf16LECodec(), "UTF-16LE", QByteArray("\xFF\xFE", 2)},
        {utf32BECodec(), "UTF-32BE", QByteArray("\x00\x00\xFE\xFF", 4)},
        {utf32LECodec(), "UTF-32LE", QByteArray("\xFF\xFE\x00\x00", 4)},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.codec, nullptr);
        EXPECT_EQ(c.codec->name(), QByteArray(c.name));
        EXPECT_EQ(bomForCodec(c.name), c.mark) << c.name;
        // The codec decides which mark is looked for. FF FE alone opens UTF-16LE text, yet the
        // same two bytes also begin the UTF-32LE mark.
        EXPECT_EQ(bomLength(c.mark + "text", c.codec), c.mark.size()) << c.name;
        EXPECT_EQ(bomLength("text", c.codec), 0) << c.name;
    }
    EXPECT_EQ(bomForCodec("ISO-8859-1"), QByteArray());
    // In a codec without a mark the same three bytes are ordinary characters.
    EXPECT_EQ(bomLength("\xEF\xBB\xBFx", codec("ISO-8859-1")), 0);
    // Two of the three bytes are no mark, and a text shorter than the mark has to be handled.
    EXPECT_EQ(bomLength("\xEF\xBB", utf8Codec()), 0);
}

TEST(Encodings, BinaryContentTest)
{
    QByteArray letters100(100, 'a');
    // Ten counted control bytes make longer data binary. The loops put nine NULs at offsets 0, 11,
    // up to 88 and ten at 3, 13, up to 93, so the two arrays lie on either side of that limit.
    QByteArray nine = letters100, ten = letters100;
    for (int i = 0; i < 9; ++i)
        nine[i * 11] = '\0';
    for (int i = 0; i < 10; ++i)
        ten[i * 10 + 3] = '\0';
    // Twelve bytes with five NULs: too long for the rule for short data and below the limit of
    // ten.
    const QByteArray utf16WithMark = QByteArray("\xFF\xFE", 2) + QByteArray("h\0e\0l\0l\0o\0", 10);
    // The rows cover three kinds of bytes: counted controls, bytes that prove text, and bytes such
    // as form feed, bell and backspace that do neither. Data made only of the last kind is binary,
    // and a single letter among them turns it into text.
    const struct
    {
        const char* what;
        QByteArray data;
        bool binary;
    } cases[] = {
        {"empty", QByteArray(), false},
        {"three letters", "abc", false},
        {"9 NULs among letters", nine, false},
        {"10 NULs among letters", ten, true},
        {"NUL NUL x", QByteArray("\0\0x", 3), true},
        {"NUL x y z: a quarter", QByteArray("\0xyz", 4), false},
        {"UTF-16LE with its mark", utf16WithMark, false},
        {"only form feeds", "\f\f\f\f", true},
        {"bells and backspaces with one letter", "\a\b\ba", false},
        {"tabs and line ends are text", "\t\n\r", false},
        {"high bytes are text", "\xE9\xE8", false},
        {"escape bytes in a long text", QByteArray(40, 'x') + "\x1b[0m\x1b[1m", false},
        {"ten counted bytes split between blocks and the tail", QByteArray(9, '\x01') + QByteArray(9, 'a') + "\x02", true},
        {"many form feeds", QByteArray(40, '\f'), true},
        {"form feeds with one letter at the end", QByteArray(40, '\f') + "a", false},
        {"nine counted bytes among form feeds", QByteArray(9, '\x10') + QByteArray(40, '\f'), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isBinaryData(c.data.constData(), c.data.size()), c.binary) << c.what;
}

TEST(Encodings, DetectsLongSamplesMadeByIconv)
{
    const struct
    {
        const char* iconvName;
        QByteArray text;
        const char* expected;
    } cases[] = {
        {"SHIFT_JIS", japaneseSample(), "Shift_JIS"},
        {"EUC-JP", japaneseSample(), "EUC-JP"},
        {"GB18030", chineseSample(), "GB18030"},
        {"WINDOWS-1251", russianSample(), "windows-1251"},
        {"KOI8-R", russianSample(), "KOI8-R"},
        {"ISO-8859-1", frenchSample(), "ISO-8859-1"},
        {"UTF-8", japaneseSample(), "UTF-8"},
    };
    for (const auto& c : cases) {
        const QByteArray sample = iconvFromUtf8(c.iconvName, c.text);
        // The null fallback leaves the choice to the sample. The Japanese and Russian texts appear
        // in several encodings, so it is the bytes and not the language that must settle the
        // answer.
        EXPECT_EQ(nameOf(detectCodec(sample, nullptr)), nameOf(codec(c.expected))) << c.iconvName;
    }
}

TEST(Encodings, LongSamplesAreJudgedByTheirNonAsciiLinesToo)
{
    // A 1 MiB chunk that is ASCII but for its last lines, and whole 1 MiB chunks of one script.
    const QByteArray ascii = QByteArray("plain ascii line of a long log file\n").repeated(30000).left(1000000);
    // The sample adds 20 lines of 104 bytes, 2,080 in all, to 1,000,000 bytes of ASCII. The total
    // stays below 1 MiB (1,048,576 bytes), and a detector that looked only at the beginning would
    // see nothing but ASCII.
    const QByteArray koi8 = iconvFromUtf8("KOI8-R", russianSample());
    EXPECT_EQ(nameOf(detectCodec(ascii + koi8, nullptr)), nameOf(codec("KOI8-R")));
    const QByteArray sjis = iconvFromUtf8("SHIFT_JIS", japaneseSample());
    // One repetition more than fits is made and then cut to exactly 1 MiB, so the last character
    // may be cut in half; that must not change the answer.
    EXPECT_EQ(nameOf(detectCodec(sjis.repeated(1048576 / sjis.size() + 1).left(1048576), nullptr)),
              nameOf(codec("Shift_JIS")));
    const QByteArray utf8 = japaneseSample() + frenchSample();
    EXPECT_EQ(nameOf(detectCodec(utf8.repeated(1048576 / utf8.size() + 1).left(1048576), nullptr)), "UTF-8");
    QTextCodec* latin1 = codec("ISO-8859-1");
    // Two million bytes, more than one chunk, without a single non-ASCII byte still end at the
    // fallback.
    EXPECT_EQ(detectCodec(ascii + ascii, latin1), latin1);
}

TEST(Encodings, WellFormedUtf8InSeveralScriptsIsUtf8)
{
    // Emoji with a joiner and a skin tone, combining marks, Korean, Hebrew and Arabic: the
    // detector's statistics alone call this a Baltic code page.
    const QByteArray mixed = "ab \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 "
                             "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD cd\ne\xCC\x81t\xC3\xA9 x\xCC\x8A\xCC\x81y\n"
                             "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 text\n"
                             "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D world\n\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 123 abc\n";
    QTextCodec* latin1 = codec("ISO-8859-1");
    // Must become true although a fallback was passed: the answer came from the bytes and not from
    // the fallback.
    bool decided = false;
    EXPECT_EQ(nameOf(detectCodec(mixed, latin1, &decided)), "UTF-8");
    EXPECT_TRUE(decided);
    // A first chunk of a longer file may end inside a character.
    EXPECT_EQ(nameOf(detectCodec(mixed + "\xF0\x9F\x91", latin1)), "UTF-8");
}

TEST(Encodings, Utf8SampleLengthAllowsOnlyACutLastCharacter)
{
    // The result is the number of bytes up to the end of the last whole character, or -1 if the
    // sample is not well-formed UTF-8. "café €" takes 3 + 2 + 1 + 3 = 9 bytes. Only an unfinished
    // character at the very end is forgiven, and only if the sample is said to be cut: "a" and two
    // bytes of a three-byte character give 1 when cut and -1 otherwise.
    const struct
    {
        const char* what;
        QByteArray bytes;
        bool cut;
        int length;
    } cases[] = {
        {"ascii", "plain", false, 5},
        {"whole characters", "caf\xC3\xA9 \xE2\x82\xAC", false, 9},
        {"a three-byte character cut after two", "a\xE2\x82", true, 1},
        {"the same in a sample that is not cut", "a\xE2\x82", false, -1},
        {"a four-byte character cut after one", "a\xF0", true, 1},
        {"a lead followed by ascii", "a\xE2x", true, -1},
        {"a stray continuation byte", "a\x82", true, -1},
        {"an overlong form", "a\xC0\x80", true, -1},
        {"a Latin-1 letter inside the text", "caf\xE9 au lait", true, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8SampleLength(c.bytes, c.cut), c.length) << c.what;
}

TEST(Encodings, BinaryTestMatchesTheByteRuleOnRandomData)
{
    // Reference: the rule byte by byte.
    const auto reference = [](const QByteArray& d) {
        int controls = 0;
        bool result = true;
        for (const char ch : d) {
            const auto c = static_cast<unsigned char>(ch);
            // Counted are 0 to 6 and 14 to 31. Of the other control bytes, tab, line feed and
            // carriage return prove text like any letter, while 7, 8, 11 and 12 leave the verdict
            // open.
            if (c <= 6 || (c >= 14 && c <= 31)) {
                // Data of up to ten bytes is binary once half of it is counted: two of three gives
                // 4 >= 3, one of four gives 2 < 4. Longer data needs ten counted bytes wherever
                // they stand.
                if (++controls == 10 || (d.size() <= 10 && controls * 2 >= d.size()))
                    return true;
            } else if (c != 7 && c != 8 && c != 11 && c != 12) {
                result = false;
            }
        }
        // Reached without enough counted bytes: data with no byte that proves text is binary, but
        // empty data is not.
        return result && !d.isEmpty();
    };
    uint32_t seed = 99;
    // A fixed seed makes every run produce the same data, so a failure can be repeated. The shift
    // uses the upper bits because the low bits of such a generator repeat after a short cycle.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const unsigned char alphabet[] = {0, 1, 7, 8, 11, 12, 14, 31, 'a', 200, 9};
    for (int round = 0; round < 3000; ++round) {
        QByteArray data(int(next() % 90), 'a');
        // The number of kinds, 2 to 10, limits how far into the alphabet the bytes are drawn:
        // index 1 up to that number. Up to 7 kinds there is no text byte at all, and from 8 on 'a'
        // joins in. With the full alphabet in every round, data without text would hardly occur.
        const unsigned kinds = 2 + next() % 9;
        for (char& c : data)
            c = char(alphabet[1 + next() % (kinds)]);
        ASSERT_EQ(isBinaryData(data.constData(), data.size()), reference(data)) << data.toHex().constData();
    }
}

TEST(Encodings, DetectsMarkedUnicodeWithItsByteOrder)
{
    const struct
    {
        QByteArray mark;
        const char* iconvName;
        QTextCodec* expected;
    } cases[] = {
        {"\xEF\xBB\xBF", "UTF-8", utf8Codec()},
        {QByteArray("\xFF\xFE", 2), "UTF-16LE", utf16LECodec()},
        {QByteArray("\xFE\xFF", 2), "UTF-16BE", utf16BECodec()},
        {QByteArray("\xFF\xFE\x00\x00", 4), "UTF-32LE", utf32LECodec()},
        {QByteArray("\x00\x00\xFE\xFF", 4), "UTF-32BE", utf32BECodec()},
    };
    for (const auto& c : cases) {
        // iconv writes no mark when the byte order is part of the encoding's name, so the mark is
        // put in front here.
        const QByteArray sample = c.mark + iconvFromUtf8(c.iconvName, frenchSample());
        // The Latin-1 fallback makes a missed mark visible. The UTF-32LE row also needs the longer
        // mark to win, since its first two bytes are the UTF-16LE mark.
        QTextCodec* found = detectCodec(sample, codec("ISO-8859-1"));
        EXPECT_EQ(nameOf(found), nameOf(c.expected)) << c.iconvName;
        EXPECT_EQ(bomLength(sample, found), c.mark.size()) << c.iconvName;
    }
    // A short marked text is repeated up to the detector's minimum and still found.
    QTextCodec* shortText = detectCodec("\xEF\xBB\xBFhello", nullptr);
    EXPECT_EQ(nameOf(shortText), QByteArray("UTF-8"));
    EXPECT_EQ(bomLength("\xEF\xBB\xBFhello", shortText), 3);
}

TEST(Encodings, PureAsciiGivesTheFallbackElseTheSystemCodec)
{
    const QByteArray ascii = QByteArray("plain text, nothing else\n").repeated(3);
    QTextCodec* latin1 = codec("ISO-8859-1");
    // ASCII bytes give no hint which of many codecs was meant, so the caller's own codec has to
    // come back, even for a single byte.
    EXPECT_EQ(detectCodec(ascii, latin1), latin1);
    EXPECT_EQ(detectCodec("x", latin1), latin1);
    // The tests run under C.UTF-8 (CTest) or a plain C locale; both count as UTF-8.
    EXPECT_EQ(nameOf(detectCodec(ascii, nullptr)), nameOf(resolveCodecName("ASCII")));
    EXPECT_EQ(nameOf(QTextCodec::codecForName(systemCodecName())), nameOf(resolveCodecName("SYSTEM")));
}

TEST(Encodings, SystemCodecNameCountsCAndPosixAsUtf8)
{
    // Locale and codeset are passed in as text, so these rows do not depend on the machine's
    // settings. ANSI_X3.4-1968 is the C library's name for plain ASCII. It counts as UTF-8 under
    // any locale name, as the xx_XX row shows, and so does an empty codeset; other codesets come
    // back unchanged.
    const struct
    {
        const char* locale;
        const char* codeset;
        const char* expected;
    } cases[] = {
        {"C", "ANSI_X3.4-1968", "UTF-8"},
        {"POSIX", "ANSI_X3.4-1968", "UTF-8"},
        {"C.UTF-8", "UTF-8", "UTF-8"},
        {"en_US.ISO-8859-15", "ISO-8859-15", "ISO-8859-15"},
        {"zh_CN.GB18030", "GB18030", "GB18030"},
        {"xx_XX", "ANSI_X3.4-1968", "UTF-8"},
        {"", "", "UTF-8"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systemCodecNameFor(c.locale, c.codeset), QByteArray(c.expected)) << c.locale;
    // The running process: whatever the locale, Qt knows the answer.
    EXPECT_NE(QTextCodec::codecForName(systemCodecName()), nullptr) << systemCodecName().constData();
}

TEST(Encodings, ResolvesNamesNeverToNull)
{
    // Unknown and empty names end at the locale's codec, so callers may use the result without a
    // null check.
    EXPECT_EQ(resolveCodecName("no-such-codec"), QTextCodec::codecForLocale());
    EXPECT_EQ(resolveCodecName(""), QTextCodec::codecForLocale());
    // The form in parentheses is how the names stand in list entries such as "Unicode (UTF-8)".
    EXPECT_EQ(nameOf(resolveCodecName("(utf-8)")), QByteArray("UTF-8"));
    EXPECT_EQ(nameOf(resolveCodecName("shift_jis")), nameOf(codec("Shift_JIS")));
    EXPECT_EQ(resolveCodecName("ascii"), resolveCodecName("ASCII"));
    EXPECT_EQ(resolveCodecName("System"), resolveCodecName("SYSTEM"));
}

// ISO-2022 texts are 7-bit text whose escape, shift-out and shift-in bytes belong to their
// characters; a log coloured with terminal sequences stays binary.
TEST(Encodings, EscapeEncodedTextIsTextAndIsDetected)
{
    const struct
    {
        const char* iconvName;
        QByteArray utf8;
    } cases[] = {
        {"ISO-2022-JP", japaneseSample()},
        {"ISO-2022-KR", QByteArray("한국어 텍스트입니다. 서울의 날씨는 맑습니다. 인코딩을 확인합니다.\n").repeated(20)},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = iconvFromUtf8(c.iconvName, c.utf8);
        // Twenty lines that switch character sets hold far more than ten escape or shift bytes, so
        // the plain byte count would call these texts binary.
        EXPECT_FALSE(isBinaryData(bytes.constData(), bytes.size())) << c.iconvName;
        bool decided = false;
        EXPECT_EQ(nameOf(detectCodec(bytes, nullptr, &decided)), QByteArray(c.iconvName));
        EXPECT_TRUE(decided) << c.iconvName;
    }
    // Four escape bytes in each of ten lines make 40. The sequence ESC ( B also occurs in
    // ISO-2022-JP, so its presence alone must not turn the data into text.
    const QByteArray coloured = QByteArray("\x1b(B\x1b[m\x1b[32mok\x1b[0m line\n").repeated(10);
    EXPECT_TRUE(isBinaryData(coloured.constData(), coloured.size()));
}

TEST(Encodings, DetectorNamesResolveToTheCodecsQtHasUnderOtherNames)
{
    // The detector and Qt use different names for these encodings; without the translation the
    // look-up would end at the locale's codec.
    EXPECT_EQ(nameOf(resolveCodecName("UHC")), QByteArray("windows-949"));
    EXPECT_EQ(nameOf(resolveCodecName("ISO-8859-11")), QByteArray("TIS-620"));
    // A sample the detector names, in Korean.
    const QByteArray korean =
        iconvFromUtf8("CP949", QByteArray("한국어 텍스트입니다. 서울의 날씨는 맑습니다. 똠방각하 펲시콜라.\n").repeated(20));
    // The sample holds syllables that exist in code page 949 but not in plain EUC-KR, so only the
    // larger set can represent it.
    EXPECT_EQ(nameOf(detectCodec(korean)), QByteArray("windows-949"));
}

TEST(Encodings, CodePagesMapToCodecsOrTheFallback)
{
    QTextCodec* fallback = codec("ISO-8859-1");
    const struct
    {
        int page;
        const char* expected;
    } cases[] = {
        {936, "GB18030"},   {1200, "UTF-16LE"}, {1201, "UTF-16BE"}, {12000, "UTF-32LE"},
        {65001, "UTF-8"},   {1251, "windows-1251"}, {932, "Shift_JIS"}, {20866, "KOI8-R"},
        {28605, "ISO-8859-15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(nameOf(codecForCodePage(c.page, fallback)), nameOf(codec(c.expected))) << c.page;
    // An unknown page gives back the fallback untouched, and a null fallback stays null, unlike a
    // look-up by name, which never returns null.
    EXPECT_EQ(codecForCodePage(12345, fallback), fallback);
    EXPECT_EQ(codecForCodePage(-1, nullptr), nullptr);
}

TEST(Encodings, PatternEncodingsAndWhichCodecsAreConverted)
{
    // The two answers are independent: an encoding known to the pattern engine does not mean that
    // the text is searched as it is. UTF-16LE has an engine encoding and is still converted to
    // UTF-8, while codecs without one, such as windows-1252, have to be converted.
    const struct
    {
        const char* name;
        const CallbackEncoding* encoding;
        bool converted;
    } cases[] = {
        {"UTF-8", &CallbackEncodingUTF8, false},
        {"ISO-8859-1", &CallbackEncodingISO_8859_1, false},
        {"latin1", &CallbackEncodingISO_8859_1, false},
        {"Shift_JIS", &CallbackEncodingSJIS, false},
        {"GB18030", &CallbackEncodingGB18030, false},
        // "koi8" is an alias of KOI8-R and comes first in the look-up order.
        {"KOI8-R", &CallbackEncodingKOI8, false},
        {"windows-1251", &CallbackEncodingCP1251, false},
        // Qt gives its superset windows-949 for EUC-KR, which the pattern engine cannot hold.
        {"EUC-KR", &CallbackEncodingEUC_KR, true},
        {"UTF-16LE", &CallbackEncodingUTF16_LE, true},
        {"UTF-32BE", &CallbackEncodingUTF32_BE, true},
        {"windows-1252", nullptr, true},
        {"macintosh", nullptr, true},
    };
    for (const auto& c : cases) {
        // Compares addresses, so an alias such as latin1 has to lead to the same encoding object
        // as ISO-8859-1.
        EXPECT_EQ(onigEncodingFor(c.name), c.encoding) << c.name;
        EXPECT_EQ(needsUtf8Conversion(codec(c.name)), c.converted) << c.name;
    }
    EXPECT_EQ(onigEncodingFor("no-such-codec"), nullptr);
    EXPECT_EQ(onigEncodingFor(""), nullptr);
}

TEST(Encodings, DisplayNames)
{
    EXPECT_EQ(codecDisplayName("macintosh"), QStringLiteral("Macintosh"));
    // A name in capitals and the same name in small letters must look alike, while Shift_JIS below
    // keeps its capitals and only trades the underscore for a hyphen.
    EXPECT_EQ(codecDisplayName("WINSAMI2"), QStringLiteral("Winsami2"));
    EXPECT_EQ(codecDisplayName("winsami2"), QStringLiteral("Winsami2"));
    EXPECT_EQ(codecDisplayName("Shift_JIS"), QStringLiteral("Shift-JIS"));
    EXPECT_EQ(codecDisplayName("iscii-dev"), QStringLiteral("Iscii-dev"));
    EXPECT_EQ(codecDisplayName(""), QString());
}

TEST(Encodings, ListStartsWithSystemHexadecimalAndUnicode)
{
    const QStringList detailed = encodingList(true, true);
    // The two empty entries are separators: one before the Unicode group and one after it.
    const QStringList head = {"System", "Hexadecimal", "", "Unicode (UTF-8)", "Unicode (UTF-16BE)",
                              "Unicode (UTF-16LE)", "Unicode (UTF-32BE)", "Unicode (UTF-32LE)", ""};
    // Stops here if the list is too short, since the comparisons below take it apart at the length
    // of the head.
    ASSERT_GT(detailed.size(), head.size());
    EXPECT_EQ(detailed.mid(0, head.size()), head);
    EXPECT_TRUE(detailed.contains(QStringLiteral("Western European (ISO-8859-1)")));
    EXPECT_TRUE(detailed.contains(QStringLiteral("Japanese (Shift-JIS)")));
    EXPECT_TRUE(detailed.contains(QStringLiteral("Romanian (Macintosh)")));
    const QStringList tail = detailed.mid(head.size());
    EXPECT_TRUE(std::is_sorted(tail.begin(), tail.end()));
    // Codecs that Qt reaches through several MIBs (GBK) are listed once.
    EXPECT_EQ(std::adjacent_find(tail.begin(), tail.end()), tail.end());
    EXPECT_EQ(tail.count(QStringLiteral("Chinese Simplified (GBK)")), 1);
    for (const QString& entry : tail) {
        // The Unicode codecs are already in the head and must not appear a second time under their
        // bare names.
        EXPECT_FALSE(entry.startsWith(QLatin1String("UTF"))) << entry.toStdString();
        EXPECT_FALSE(entry.isEmpty());
    }

    const QStringList plain = encodingList(false, false);
    EXPECT_EQ(plain.mid(0, 7),
              QStringList({"System", "Hexadecimal", "UTF-8", "UTF-16BE", "UTF-16LE", "UTF-32BE", "UTF-32LE"}));
    EXPECT_TRUE(plain.contains(QStringLiteral("ISO-8859-1")));
    // The plain list has no separators, which accounts for the two entries; apart from them both
    // lists have the same length.
    EXPECT_EQ(plain.size() + 2, detailed.size());
}

TEST(Encodings, DetectionRunsOnManyThreadsAtOnce)
{
    const QByteArray sjis = iconvFromUtf8("SHIFT_JIS", japaneseSample());
    const QByteArray koi8 = iconvFromUtf8("KOI8-R", russianSample());
    // The expected codecs are found on one thread first, and the workers must then get the very
    // same pointers.
    QTextCodec* expectedSjis = detectCodec(sjis, nullptr);
    QTextCodec* expectedKoi8 = detectCodec(koi8, nullptr);
    std::vector<std::thread> threads;
    // The workers only count mismatches; the one check is made on the main thread after they have
    // ended.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing it; the samples
        // and the counter are shared by reference and outlive the threads.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                // In any given round, neighbouring threads work on different encodings, and each
                // thread alternates between the two. State shared between detections would thus
                // mix Shift_JIS with KOI8-R and give wrong answers.
                const bool even = (t + i) % 2 == 0;
                if (detectCodec(even ? sjis : koi8, nullptr) != (even ? expectedSjis : expectedKoi8))
                    ++wrong;
            }
        });
    }
    // All threads must be joined before the counter is read, and destroying a thread that is still
    // joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
