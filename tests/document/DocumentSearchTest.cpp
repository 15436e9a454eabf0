// Searching a document: anchored and directed pattern matches in the GUI thread's context with
// their match bounds, literal byte search with the kernels, the word pattern made from a range,
// and the match subjects handed to analyzers with their plain, masked and screen-limited readers.

#include "PlainDocument.h"
#include "document/Document.h"
#include "document/LanguageHostInterface.h"
#include "regex/AsisPattern.h"
#include "regex/BlockRegexSearch.h"
#include "regex/CallbackEncoding.h"
#include "regex/DeluxeRegex.h"
#include "regex/OnigCompile.h"
#include "regex/Pcre2JitContext.h"
#include "regex/RegexLibrary.h"

#include <QTextCodec>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace {

// Compiles a pattern for UTF-8 text. On a syntax error the test is marked as failed and an empty
// handle comes back, since a function with a return value cannot use ASSERT.
OnigRegexHandle compile(const std::string& pattern, RegexOptions options = 0x8100)
{
    std::string error;
    const auto* begin = reinterpret_cast<const uint8_t*>(pattern.data());
    OnigRegexHandle handle =
        makeOnigRegex(begin, begin + pattern.size(), options, &CallbackEncodingUTF8, &regexSyntax, error);
    EXPECT_TRUE(handle) << pattern << ": " << error;
    return handle;
}

// Reads the half-open range [from, to) one byte at a time through the subject's reader, the path
// that the windows do not take.
std::string readAll(MatchSubject& subject, int64_t from, int64_t to)
{
    std::string bytes;
    for (int64_t p = from; p < to; ++p)
        bytes += char(subject.byteAt(p));
    return bytes;
}

// "Grüße" is multibyte: ü and ß take two bytes each in UTF-8.
const std::string Text = "alpha beta\nGr\xC3\xBC\xC3\x9F" "e alpha\nalphabet ALPHA";

TEST(DocumentSearch, RegexMatchesAndSearchesInBothDirections)
{
    const auto document = plainDocument(Text);
    const int64_t end = document->Length();
    // Positions are byte offsets, not characters: the word starts at 11 and takes 7 bytes for its
    // 5 letters.
    const int64_t gruesse = int64_t(Text.find("Gr"));
    struct Case {
        const char* name;
        std::string pattern;
        int64_t start;
        int64_t range; // -2: anchored match at start
        int64_t matchStart;
        int64_t matchEnd;
    };
    // In "Gr..e" each dot takes a whole two-byte character, so the match covers bytes 11 to 18.
    // The forward search starts at 1 and so passes the word at 0 and finds the one at 19. The
    // backward one starts at the end and meets "alphabet" at 25 first.
    const Case cases[] = {
        {"anchored at a word", "alpha", 0, -2, 0, 5},
        {"anchored elsewhere misses", "beta", 0, -2, -1, -1},
        {"anchored over multibyte", "Gr..e", gruesse, -2, gruesse, gruesse + 7},
        {"forward to the next line", "\\balpha\\b", 1, end, int64_t(Text.find("alpha", 1)),
         int64_t(Text.find("alpha", 1)) + 5},
        {"backward finds the last", "alpha", end, 0, int64_t(Text.rfind("alpha")), int64_t(Text.rfind("alpha")) + 5},
        {"case folded", "(?i)ALPHA\\z", 0, end, end - 5, end},
        {"multibyte class", "[\xC3\xBC\xC3\x9F]+", 0, end, gruesse + 2, gruesse + 6},
        {"no match", "gamma", 0, end, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OnigRegexHandle regex = compile(c.pattern);
        if (c.range == -2) {
            // The anchored form answers the length of the match, not its position, and -1 if the
            // pattern does not match right there.
            const int64_t length = document->MatchRegexAt(c.start, end, regex);
            EXPECT_EQ(length, c.matchStart < 0 ? -1 : c.matchEnd - c.matchStart);
        } else {
            // The arguments are the end of the text, the start and the position to search towards;
            // one below the start makes the search run backwards.
            EXPECT_EQ(document->SearchRegex(end, c.start, c.range, regex), c.matchStart);
        }
        // After a miss both bounds are -1, so a caller cannot pick up those of an earlier match.
        EXPECT_EQ(document->RegexMatchStart(), c.matchStart);
        EXPECT_EQ(document->RegexMatchEnd(), c.matchEnd);
    }
}

TEST(DocumentSearch, RegexMatchStopsAtTheTextEndAndRefusesBadArguments)
{
    const auto document = plainDocument("abc");
    // Past the text the buffer reads zero bytes; a pattern must not see them.
    EXPECT_EQ(document->MatchRegexAt(0, 100, compile("abc\\x00")), -1);
    // The end of 100 is cut to the text length of 3, which is why \z holds there.
    EXPECT_EQ(document->MatchRegexAt(0, 100, compile("abc\\z")), 3);
    EXPECT_EQ(document->MatchRegexAt(-1, 3, compile("a")), -1);
    EXPECT_EQ(document->MatchRegexAt(0, 3, nullptr), -1);
    EXPECT_EQ(document->SearchRegex(3, 0, 3, nullptr), -1);
    // The successful match above had set the bounds; after the refused calls they are cleared
    // again.
    EXPECT_EQ(document->RegexMatchStart(), -1);
}

TEST(DocumentSearch, RegexSearchSeesEditsMadeSinceTheLastSearch)
{
    const auto document = plainDocument("one two");
    const OnigRegexHandle regex = compile("two");
    EXPECT_EQ(document->SearchRegex(document->Length(), 0, document->Length(), regex), 4);
    document->InsertString(0, "zero ");
    // The same compiled pattern is used again after 5 bytes went in at the front, so the match
    // moves from 4 to 9. Text kept from the first search would still give the old place.
    EXPECT_EQ(document->SearchRegex(document->Length(), 0, document->Length(), regex), 9);
}

TEST(DocumentSearch, LiteralSearchFindsBytesWithTheKernels)
{
    std::string text(100, '.');
    // Five dots give way to six letters, so the capitalised word stands at 5 and the text grows to
    // 101 bytes; the first lower-case one follows at 101.
    text.replace(5, 5, "Needle");
    // The literal is split before the "e" because a hex escape takes in all hex digits after it,
    // and "e" is one.
    text += "needle and a long needle in the haystack, Gr\xC3\xBC\xC3\x9F" "e";
    const auto document = plainDocument(text);
    // A gap in the middle of the stored text: matches must be found across it.
    document->InsertString(50, "needle");
    // The two edits cancel out, so offsets computed in the local string still hold for the
    // document.
    document->DeleteChars(50, 6);
    const int64_t end = document->Length();
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    struct Case {
        const char* name;
        QByteArray needle;
        bool caseSensitive;
        int64_t start;
        int64_t end;
        int64_t expected;
    };
    // The end bounds the whole match, not just its start: "haystack" has 8 bytes, so an end 7
    // bytes after its start misses it and one 8 bytes after finds it.
    const Case cases[] = {
        {"case-sensitive skips the capital", "needle", true, 0, end, int64_t(text.find("needle"))},
        {"case-insensitive takes it", "NEEDLE", false, 0, end, 5},
        {"from past a match", "needle", true, int64_t(text.find("needle")) + 1, end,
         int64_t(text.find("needle", text.find("needle") + 1))},
        {"long needle", "a long needle in the", true, 0, end, int64_t(text.find("a long"))},
        {"multibyte", "\xC3\xBC\xC3\x9F" "e", true, 0, end, int64_t(text.find("\xC3\xBC"))},
        {"must end before end", "haystack", true, 0, int64_t(text.find("haystack")) + 7, -1},
        {"ends exactly at end", "haystack", true, 0, int64_t(text.find("haystack")) + 8, int64_t(text.find("haystack"))},
        {"absent", "pin", true, 0, end, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(document->SearchBytes(c.start, c.end, AsisPattern::create(utf8, c.needle, c.caseSensitive)),
                  c.expected);
    }
    // An empty needle and a null pattern both find nothing, instead of matching at the start.
    EXPECT_EQ(document->SearchBytes(0, end, AsisPattern::create(utf8, QByteArray(), true)), -1);
    EXPECT_EQ(document->SearchBytes(0, end, nullptr), -1);
}

TEST(DocumentSearch, HugeDocumentIsSearchedLikeAnInMemoryOne)
{
    // The document starts out empty because switching to huge mode would discard its text anyway.
    const auto document = plainDocument("");
    document->SetHugeMode(true);
    document->InsertString(0, "alpha beta gamma beta");
    // The second insert falls inside the first and gives "alpha xbeta gamma beta". The literal
    // search finds "beta" at 7, but there the "x" leaves no word boundary, so the pattern matches
    // at 18.
    document->InsertString(6, "x");
    const int64_t end = document->Length();
    EXPECT_EQ(document->SearchBytes(0, end, AsisPattern::create(QTextCodec::codecForName("UTF-8"), "beta", true)), 7);
    EXPECT_EQ(document->SearchRegex(end, 0, end, compile("\\bbeta")), 18);
    EXPECT_EQ(document->RegexMatchEnd(), 22);
    const std::unique_ptr<MatchSubject> subject = document->NewMatchSubject(false, false);
    EXPECT_EQ(readAll(*subject, 0, end), "alpha xbeta gamma beta");
}

TEST(DocumentSearch, LiteralSearchSkipsPositionsItsCodecCannotStartAt)
{
    // "ab" in UTF-16LE is 61 00 62 00; the text holds those bytes at 1 (odd) and at 6.
    const std::string text("x\x61\x00\x62\x00y\x61\x00\x62\x00", 10);
    const auto document = plainDocument(text);
    const AsisPatternHandle pattern = AsisPattern::create(QTextCodec::codecForName("UTF-16LE"),
                                                          QByteArray("\x61\x00\x62\x00", 4), true);
    // The mask covers the low bit of a position: 1 & 1 is not zero, so the match at 1 is refused,
    // while 6 & 1 is 0.
    ASSERT_EQ(pattern->alignMaskLow(), 1);
    EXPECT_EQ(document->SearchBytes(0, document->Length(), pattern), 6);
}

TEST(DocumentSearch, RangePatternMatchesTheWholeWordLiterally)
{
    const auto document = plainDocument("a.b a.bc xa.b a.b");
    // Makes a pattern from the document's own bytes 0 to 3, the word "a.b".
    const OnigRegexHandle word = document->CompileRangeAsPattern(0, 3);
    ASSERT_TRUE(word);
    // "." is no metacharacter, and only whole words count.
    EXPECT_EQ(document->SearchRegex(document->Length(), 1, document->Length(), word), 14);
    // An empty range has no word to search for and gives an empty handle.
    EXPECT_FALSE(document->CompileRangeAsPattern(4, 4));
}

TEST(DocumentSearch, SubjectReadsTheTextAndLoadsWindowsFromTheBuffer)
{
    const auto document = plainDocument("0123456789");
    // The insert puts an edit in the middle of the text, so the reads have to join what lies
    // before and after it.
    document->InsertString(5, "-");
    const std::unique_ptr<MatchSubject> subject = document->NewMatchSubject(true, false);
    EXPECT_EQ(readAll(*subject, 0, 11), "01234-56789");
    // Outside the text, at its end as well as before its start, the reader gives 0.
    EXPECT_EQ(subject->byteAt(11), 0);
    EXPECT_EQ(subject->byteAt(-1), 0);
    EXPECT_TRUE(subject->useRegion);
    // The first argument of NewMatchSubject decides whether there is a region; with false it stays
    // null, as checked at the end.
    EXPECT_NE(subject->region, nullptr);
    EXPECT_EQ(subject->pcreMatchOptions, 32u);
    ASSERT_TRUE(subject->jit);
    EXPECT_EQ(subject->jit->pairs, 36u);

    subject->window.load(&subject->window, subject->userData, 7);
    // The loader may choose where the window begins, but the window must contain the requested
    // position.
    ASSERT_LE(subject->window.start, 7);
    ASSERT_GT(subject->window.start + subject->window.length, 7);
    // A window index is the text position minus the window's start. Position 7 holds "6" because
    // the "-" moved the later digits up by one.
    EXPECT_EQ(subject->window.buffer[7 - subject->window.start], '6');
    subject->window.load(&subject->window, subject->userData, 11);
    // A request at the end of the text gives an empty window, which tells the engine that there is
    // nothing more to read.
    EXPECT_EQ(subject->window.length, 0);

    EXPECT_EQ(document->NewMatchSubject(false, false)->region, nullptr);
}

TEST(DocumentSearch, PatternsMatchThroughASubjectOnBothEngines)
{
    const auto document = plainDocument("key = value; other = thing");
    const std::unique_ptr<MatchSubject> subject = document->NewMatchSubject(true, false);
    std::string error;
    const DeluxeRegexHandle regex = DeluxeRegex::create("(\\w+) = (\\w+)", 0x8100, &CallbackEncodingUTF8, error);
    ASSERT_TRUE(regex) << error;
    // "other = thing" begins at 13 and is 13 bytes long. Its second group is "thing", from 21 to
    // 26, in document positions and not relative to the match.
    EXPECT_EQ(DeluxeRegex::matchAt(*subject, regex, 13, 13, document->Length()), 13);
    EXPECT_EQ(MatchSubject::groupBegin(*subject, 2), 21);
    EXPECT_EQ(MatchSubject::groupEnd(*subject, 2), 26);
}

TEST(DocumentSearch, ScreenLimitedSubjectReadsZeroFromTheScreenOn)
{
    const auto document = plainDocument("history\nscreen");
    // The screen text begins at 8, right after the line break.
    document->screenStart = 8;
    const std::unique_ptr<MatchSubject> subject = document->NewMatchSubject(false, false);
    EXPECT_EQ(readAll(*subject, 5, 10), std::string("ry\n\0\0", 5));
    subject->window.load(&subject->window, subject->userData, 4);
    ASSERT_EQ(subject->window.start, 4);
    // The window keeps its full length of 10, from 4 to the end at 14; the screen part is not cut
    // off but filled with zeros, just as byteAt reads it.
    ASSERT_EQ(subject->window.length, 10);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(subject->window.buffer), 10),
              std::string("ory\n\0\0\0\0\0\0", 10));
}

// A host whose runs the test sets directly.
class FixedHost : public LanguageHost
{
public:
    using LanguageHost::LanguageHost;
    // The steps do no work, so nothing replaces the runs that the test fills in.
    void Update(int64_t, const std::atomic<uint8_t>&) override {}
    bool NestingStep(const std::atomic<uint8_t>&) override { return true; }
    void RegionStep(const std::atomic<uint8_t>&) override {}
    void Step(const std::atomic<uint8_t>&) override {}
};

TEST(DocumentSearch, MaskedSubjectReadsCommentsAndStringsAsSpaces)
{
    //                                  0         1         2
    //                                  0123456789012345678901234567
    const auto document = plainDocument("code // note\ns = \"str\" \\\nx");
    auto host = std::make_unique<FixedHost>(document->Length());
    // The class of a run sits in the bits above ClassShift: 2 is a comment and 3 a string. The
    // arguments are the start, the value and the length.
    host->styleRuns.FillRange(5, 2 << LanguageHost::ClassShift, 7);  // comment "// note"
    host->styleRuns.FillRange(17, 3 << LanguageHost::ClassShift, 5); // string "\"str\""
    // The bit covers the backslash at 23 and the line break at 24, so a continued line reads on
    // without a break.
    host->styleRuns.FillRange(23, LanguageHost::MaskedBit, 2);       // continued line
    // The runs are filled before this, as the local pointer is empty after the move.
    document->host = std::move(host);

    const std::unique_ptr<MatchSubject> subject = document->NewMatchSubject(false, true);
    const std::string code = "code ";
    const std::string comment = "// note";
    const std::string assignment = "\ns = ";
    // The eight spaces are the five bytes of the string, the real space at 22 and the two masked
    // bytes. The break at 12 lies outside the comment's run and stays.
    const std::string masked = code + std::string(7, ' ') + assignment + std::string(8, ' ') + "x";
    EXPECT_EQ(readAll(*subject, 0, 26), masked);

    subject->reader.ignoreComments = false;
    // The reader keeps its last position between reads; it is reset so that nothing found under
    // the old setting is used after the change.
    subject->reader.lastPosition = -1;
    EXPECT_EQ(readAll(*subject, 0, 13), code + comment + "\n");

    // The window masks the same runs.
    subject->window.load(&subject->window, subject->userData, 0);
    // The window follows the reader's changed setting: the comment shows, while the string and the
    // continued line are still masked.
    ASSERT_EQ(subject->window.length, 26);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(subject->window.buffer), 26),
              code + comment + assignment + std::string(8, ' ') + "x");

    document->screenStart = 13;
    const std::unique_ptr<MatchSubject> limited = document->NewMatchSubject(false, true);
    // Both limits apply together: the comment's last two bytes read as spaces, the break at 12
    // stays, and from 13 on there are zeros. The new subject masks comments again.
    EXPECT_EQ(readAll(*limited, 10, 15), std::string("  \n\0\0", 5));
}

// The block search of a document gives SearchRegex's answers and match bounds, forwards and
// backwards, in both buffers, with the gap of the in-memory buffer and the edited pieces of the
// large-file store inside the matches.
TEST(DocumentSearch, BlockRegexSearchAnswersLikeSearchRegex)
{
    // The patterns mix a literal tail, word boundaries, quoted strings with escapes, line anchors
    // and a look-behind, so matches also depend on text next to them.
    const char* const patterns[] = {"[A-Z][a-z]+Event", "\\b\\w+ing\\b", "\"(?:[^\"\\\\\\n]|\\\\.)*\"", "^go", "g$", "(?<=n)g"};
    std::mt19937 random(8);
    const char* const words[] = {"going", "KeyEvent", "\"str\\\"ing\"", "ng", "\n", "g", "Xing", "sing\n"};
    for (const bool huge : {false, true}) {
        const auto document = plainDocument("");
        document->SetHugeMode(huge);
        // A copy of the document's content; it supplies the length for choosing the next insert
        // position.
        std::string text;
        for (int i = 0; i < 300; ++i) {
            const std::string word = std::string(words[random() % 8]) + (random() % 3 ? " " : "");
            // Insert at random places so the gap and the pieces fall inside words.
            const int64_t at = text.empty() ? 0 : int64_t(random() % (text.size() + 1));
            document->InsertString(at, word);
            text.insert(size_t(at), word);
        }
        const int64_t end = document->Length();
        for (const char* pattern : patterns) {
            std::string error;
            // Both searches use the program compiled here, so a difference can only come from the
            // way the text is searched.
            const BlockRegexSearchHandle blocks = BlockRegexSearch::create(pattern, 0x8100, &CallbackEncodingASCII, error);
            ASSERT_TRUE(blocks) << error;
            for (int trial = 0; trial < 60; ++trial) {
                // The start may equal the end of the text, so searches with nothing ahead of them
                // are covered too.
                const int64_t start = int64_t(random() % uint64_t(end + 1));
                // Two of three trials run forwards to the end; the third picks a target at or
                // below the start and runs backwards.
                const int64_t range = trial % 3 == 2 ? int64_t(random() % uint64_t(start + 1)) : end;
                const int64_t expected = document->SearchRegex(end, start, range, blocks->program());
                // The end is read before the block search runs, because that search stores its own
                // bounds in the same place.
                const int64_t expectedEnd = document->RegexMatchEnd();
                ASSERT_EQ(document->SearchRegexInBlocks(end, start, range, blocks), expected)
                    << pattern << (huge ? " huge" : "") << " from " << start << " to " << range;
                // On a miss the equal answers of -1 are enough; the end is compared only for a
                // match.
                if (expected >= 0) {
                    ASSERT_EQ(document->RegexMatchEnd(), expectedEnd) << pattern;
                }
            }
        }
    }
}

} // namespace
