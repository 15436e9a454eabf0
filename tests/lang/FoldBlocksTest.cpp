/*
 * Checks which lines fold under different rule files and how single blocks are looked up. Each
 * test makes a scheme from a fold rule text, opens a document with it and compares pairs of first
 * and last line, or reads the ranges themselves. Most use the brace rules, some with one setting
 * replaced; others use the indent, paragraph and level types. Texts with two bytes per character
 * are compared with their one-byte form by line, because byte offsets differ between the two.
 */
#include "FoldFixture.h"

#include "document/Document.h"
#include "regex/CallbackEncoding.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

using namespace FoldFixture;

TEST(FoldBlocks, BeginAndEndOnOneLineGiveNoFoldOnConsecutiveLinesOne)
{
    Scheme scheme(BraceFold);
    ASSERT_TRUE(scheme.language);
    auto document = scheme.open("a { b }\nc {\n}\n");
    ASSERT_TRUE(document->folder);
    EXPECT_EQ(foldLines(*document), (Lines{{1, 2}}));
}

TEST(FoldBlocks, NestedBlocksSitOnConsecutiveLevelsAndTheInnerLevelGoes)
{
    Scheme scheme(BraceFold);
    const QByteArray text = "f {\n  g {\n    x\n  }\n}\n";
    auto document = scheme.open(text);
    Lang::FoldAnalyzer* folder = foldAnalyzerOf(*document);
    EXPECT_EQ(folder->levelCount(), 2);
    EXPECT_EQ(foldLines(*document), (Lines{{0, 4}, {1, 3}}));
    // Removing the inner block's lines leaves one level.
    const int64_t from = text.indexOf("  g");
    // Cuts from offset 4 up to offset 20, the outer closing brace, which leaves "f {\n}\n". The
    // level count has to drop along with the block.
    edit(*document, from, text.indexOf("}\n}") + 2 - from, "");
    Scheme::settle(*document);
    EXPECT_EQ(folder->levelCount(), 1);
    EXPECT_EQ(foldLines(*document), (Lines{{0, 1}}));
}

TEST(FoldBlocks, GreedyTakesTrailingBlankLinesNonGreedyStops)
{
    const QByteArray text = "a {\n x\n}\n\n\nb\n";
    {
        Scheme scheme(BraceFold);
        auto document = scheme.open(text);
        std::vector<FoldRange> ranges;
        document->FoldRangesBetween(0, document->Length(), 0, ranges);
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_EQ(document->LineFromPosition(ranges[0].bodyEnd), 4);
        EXPECT_EQ(ranges[0].bodyStart, text.indexOf('{'));
    }
    {
        QByteArray fold = BraceFold;
        // The replacement works on the exact spelling in the shared rule text. If that text is
        // reformatted, nothing is replaced and the test runs with the unchanged rules, so both
        // have to be changed together.
        fold.replace("\"type\": \"syntax\",", "\"type\": \"syntax\", \"greedy\": false,");
        Scheme scheme(fold);
        auto document = scheme.open(text);
        std::vector<FoldRange> ranges;
        document->FoldRangesBetween(0, document->Length(), 0, ranges);
        ASSERT_EQ(ranges.size(), 1u);
        EXPECT_EQ(document->LineFromPosition(ranges[0].blockEnd), 2);
    }
}

TEST(FoldBlocks, MergedLineCommentsFoldAsOneAndCodeSplitsThem)
{
    Scheme scheme(BraceFold);
    // Three comment lines make one fold. Code in between starts a new one, and a single comment
    // line gives none, as it would begin and end on the same line.
    auto merged = scheme.open("// a\n// b\n// c\nx\n");
    EXPECT_EQ(foldLines(*merged), (Lines{{0, 2}}));
    auto split = scheme.open("// a\n// b\nx\n// c\n// d\ny\n");
    EXPECT_EQ(foldLines(*split), (Lines{{0, 1}, {3, 4}}));
    auto single = scheme.open("// a\nx\n");
    EXPECT_TRUE(foldLines(*single).empty());
}

TEST(FoldBlocks, OpaqueRegionHidesNestedFolds)
{
    QByteArray fold = BraceFold;
    fold.replace("{\"sequence\": [\"bracket\"], \"title\": \"[...]\"}",
                 "{\"sequence\": [\"bracket\"], \"title\": \"[...]\", \"opaque\": true}");
    Scheme scheme(fold);
    auto document = scheme.open("[\n {\n }\n]\n{\n}\n");
    EXPECT_EQ(foldLines(*document), (Lines{{0, 3}, {4, 5}}));
    // Unterminated: nothing after it starts a region.
    auto open = scheme.open("[\n {\n }\n{\n}\n");
    EXPECT_EQ(foldLines(*open), (Lines{{0, 4}}));
}

TEST(FoldBlocks, BracesInCommentsAndStringsDoNotFold)
{
    Scheme scheme(BraceFold);
    auto document = scheme.open("\"{\"\n/* {\n*/ x\n}\n");
    EXPECT_EQ(foldLines(*document), (Lines{{1, 2}}));
}

// Bounds are moved over white space that may hold characters beyond ASCII: the folds are those
// of the same text with ASCII letters and spaces in their place.
TEST(FoldBlocks, TextBeyondAsciiAroundBlocksFoldsLikeAscii)
{
    Scheme scheme(BraceFold);
    const QByteArray text = "\xC3\xA9 {\n x\n}\n\xC2\xA0{\n y\n\xC2\xA0}\n\xE2\x80\x83\n\nz\n";
    QByteArray ascii = text;
    ascii.replace("\xC3\xA9", "e").replace("\xC2\xA0", " ").replace("\xE2\x80\x83", " ");
    auto document = scheme.open(text);
    auto plain = scheme.open(ascii);
    EXPECT_EQ(foldLines(*document), (Lines{{0, 2}, {3, 7}}));
    EXPECT_EQ(foldLines(*document), foldLines(*plain));
}

namespace {

// Opens the Latin-1 text as UTF-16. The encoding is set before the bytes go in, so they are read
// as two-byte characters from the start. utf16() delivers units in the byte order of the machine,
// which has to be little-endian to fit the encoding chosen here.
std::unique_ptr<Document> openTwoByte(const Scheme& scheme, const char* latin1)
{
    const QString text = QString::fromLatin1(latin1);
    const QByteArray bytes(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    auto document = std::make_unique<Document>();
    EXPECT_TRUE(document->SetEncoding(&CallbackEncodingUTF16_LE));
    document->InsertText(0, bytes.constData(), bytes.size());
    document->SetLanguage(scheme.language);
    document->pool->waitForDone();
    return document;
}

struct LinesCase
{
    const char* text;
    Lines folds;
};

void expectTwoByteFolds(const LinesCase* cases, size_t count)
{
    Scheme scheme(BraceFold);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].text);
        auto document = openTwoByte(scheme, cases[i].text);
        ASSERT_TRUE(document->folder);
        // Makes sure that a fold build was really published, so that the comparison is not made on
        // a folder that has not worked yet.
        EXPECT_GT(foldAnalyzerOf(*document)->publishedBuilds(), 0);
        EXPECT_EQ(foldLines(*document), cases[i].folds);
        EXPECT_EQ(foldLines(*document), foldLines(*scheme.open(cases[i].text)));
    }
}

} // namespace

// In a text whose characters are two bytes wide the document decides every white space test;
// a block's tokens cover whole characters, so the block sits on the same lines as in the same
// text one byte wide.
TEST(FoldBlocks, TwoByteTextFoldsOnTheSameLines)
{
    const LinesCase cases[] = {
        {"f {\n x\n y\n}\nz\n", {{0, 3}}},
        {"p\nq\nr\ng {\n x\n}\nz\n", {{3, 5}}},
        {"a {\n b {\n x\n }\n}\nz", {{0, 4}, {1, 3}}},
    };
    expectTwoByteFolds(cases, std::size(cases));
}

// Blank lines, CR LF and the text's last line end fall on the same lines in two-byte text.
TEST(FoldBlocks, TwoByteTextBlankLinesAndCrLfFoldOnTheSameLines)
{
    // The first block takes in a blank line, the second ends on the last line with text, and the
    // third has two characters at each line end.
    const LinesCase cases[] = {
        {"a {\n x\n}\n\nb\n", {{0, 3}}},
        {"p\nq\nr\ng {\n x\n}\n", {{3, 5}}},
        {"f {\r\n x\r\n y\r\n}\r\nz\r\n", {{0, 3}}},
    };
    expectTwoByteFolds(cases, std::size(cases));
}

TEST(FoldQueries, LineFlagsAndBlockLookup)
{
    Scheme scheme(BraceFold);
    //                      0      1      2        3      4
    const QByteArray text = "f {\n x\n} g {\n y\n}";
    auto document = scheme.open(text);
    Lang::FoldAnalyzer* folder = foldAnalyzerOf(*document);
    auto flags = [&](int64_t line) {
        // The caller supplies the bounds of the line and the number of lines; the start of the
        // next line serves as the end of this one.
        return folder->lineFoldFlags(line, document->LineStart(line), document->LineStart(line + 1), document->Lines());
    };
    EXPECT_EQ(flags(0), 8 | 2);
    EXPECT_EQ(flags(1), 1 | 2);
    // Ends one block and starts another: bit 3, not bit 2.
    EXPECT_EQ(flags(2) & 12, 8);
    EXPECT_EQ(flags(3), 1 | 2);
    // The last line never continues.
    EXPECT_EQ(flags(4) & 2, 0);
    EXPECT_EQ(flags(4) & 5, 5);

    FoldBlockInfo info;
    document->FoldRangeAt(text.indexOf('x'), info, 0);
    EXPECT_EQ(info.bodyStart, text.indexOf('{'));
    EXPECT_EQ(info.blockEnd, text.indexOf('}') + 1);
    document->FoldRangeAt(text.indexOf('x'), info, 0); // from the cache
    EXPECT_EQ(info.bodyStart, text.indexOf('{'));
    // "f" stands before the brace and is in no block. The same info object held a block just
    // before, so the lookup must also reset it to -1 when it finds nothing.
    document->FoldRangeAt(0, info, 0);
    EXPECT_EQ(info.blockStart, -1);
}

TEST(FoldQueries, InsideBodyOnlySkipsToTheEnclosingBlock)
{
    // A header of its own: the block's opening tokens stay outside its body.
    const QByteArray fold = R"f({"type": "syntax", "greedy": false,
        "patterns": [{"name": "b", "begin": "begin", "end": "end"}],
        "regions": [{"sequence": ["b"]}]})f";
    Scheme scheme(fold);
    const QByteArray text = "begin\n x begin\n  y\n end\nend\n";
    auto document = scheme.open(text);
    // Two bytes into the inner "begin", which starts at 9. With 0 the lookup finds the inner
    // block, whose header holds the position; with 1 only bodies count, so the outer block at 0 is
    // the answer.
    const int64_t innerHeader = text.indexOf("begin", 1) + 2;
    FoldBlockInfo info;
    document->FoldRangeAt(innerHeader, info, 0);
    EXPECT_EQ(info.blockStart, text.indexOf("begin", 1));
    document->FoldRangeAt(innerHeader, info, 1);
    EXPECT_EQ(info.blockStart, 0);
}

TEST(FoldLevels, IndentBlocksRunToTheNextEqualOrSmallerIndentation)
{
    Scheme scheme("{\"type\": \"indent\"}");
    const QByteArray text = "def f():\n    a\n    b\nx\n        deep\n";
    auto document = scheme.open(text);
    ASSERT_TRUE(document->folder);
    std::vector<FoldRange> ranges;
    document->FoldRangesBetween(0, document->Length(), 0, ranges);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(document->LineFromPosition(ranges[0].blockStart), 0);
    EXPECT_EQ(document->LineFromPosition(ranges[0].blockEnd), 2);
    // The indentation is kept in nine bits above the lowest five of the level word, so it has to
    // be shifted and masked before it is compared.
    EXPECT_EQ((ranges[0].level >> 5) & 0x1FF, 1u); // indentation 0, plus one
    EXPECT_EQ(document->LineFromPosition(ranges[1].blockStart), 3);
    // The fold word's indentation is capped at 511.
    auto wide = scheme.open(QByteArray(600, ' ') + "a\n" + QByteArray(604, ' ') + "b");
    wide->FoldRangesBetween(0, wide->Length(), 0, ranges);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ((ranges[0].level >> 5) & 0x1FF, 511u);
}

TEST(FoldLevels, ParagraphsAreSeparatedByBlankLinesAndNestByIndentation)
{
    Scheme scheme("{\"type\": \"paragraph\"}");
    auto document = scheme.open("[a]\nk=1\n\n  [b]\n  k=2\n\n[c]\nk\nk\n\n");
    EXPECT_EQ(foldLines(*document), (Lines{{0, 4}, {6, 8}, {3, 4}}));
}

TEST(FoldLevels, LevelTypeNestsHeadingsByRuleOrder)
{
    const QByteArray fold = R"f({"type": "level",
        "patterns": [{"name": "h1", "match": "#(?!#)", "end": "ignored"}, {"name": "h2", "match": "##(?!#)"}],
        "regions": [{"sequence": ["h1"]}, {"sequence": ["h2"]}]})f";
    Scheme scheme(fold);
    auto document = scheme.open("intro\ntext\n# A\n## a1\nx\n## a2\ny\n# B\nz\n");
    // The lead-in, the two top sections, and the subsections inside the first.
    EXPECT_EQ(foldLines(*document), (Lines{{0, 1}, {2, 6}, {7, 8}, {3, 4}, {5, 6}}));
}
