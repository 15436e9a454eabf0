#include "document/Document.h"
#include "document/FoldAnalyzerInterface.h"
#include "tests/view/LayoutTesting.h"
#include "editor/GraphemeEdges.h"
#include "editor/PairHighlight.h"
#include "view/LineLayout.h"

#include <QFontMetrics>

#include <algorithm>
#include <vector>

namespace {

int controlWidth(LayoutThemedEngine& fixture, char16_t code)
{
    TextStyle* style = fixture.engine.viewStyle().StyleByName("text.controlChar");
    return style->metrics()->fontMetrics().horizontalAdvance(controlCharName(code)) + 3;
}

} // namespace

TEST(LineLayout, ItemsMeasureByTheThemesWidths)
{
    LayoutThemedEngine fixture;
    ASSERT_GT(fixture.cell(), 0) << "the default font is monospace";
    const int space = fixture.space();
    const int tab = 4 * space;
    struct Case
    {
        const char* name;
        std::string text;
        int64_t startX;
        int64_t width;   // of the first item
        int64_t reached; // after the first item
        int kind;
    } cases[] = {
        {"tab at x = 10", "\tx", 10, tab - 10 % tab, 1, LineLayout::LexerText},
        {"tab at a tab stop", "\t", tab, tab, 1, LineLayout::LexerText},
        {"space", " ", 0, space, 1, LineLayout::LexerText},
        {"printable ASCII", "m", 3, fixture.cell(), 1, LineLayout::LexerText},
        {"DEL", "\x7f", 0, controlWidth(fixture, 0x7f), 1, LineLayout::ControlChar},
        {"C1 control NEL", "\xc2\x85", 0, controlWidth(fixture, 0x85), 2, LineLayout::ControlChar},
        {"C0 control", "\x01", 0, controlWidth(fixture, 0x01), 1, LineLayout::ControlChar},
        {"e with a combining acute", "e\xcc\x81z", 0, fixture.width(QString::fromUtf8("e\xcc\x81")), 3,
         LineLayout::LexerText},
    };
    for (const Case& c : cases) {
        fixture.setText(c.text);
        LineLayout layout(&fixture.engine, 0);
        EXPECT_EQ(layout.next(0, int64_t(c.text.size()), c.startX) - c.startX, c.width) << c.name;
        EXPECT_EQ(layout.reached(), c.reached) << c.name;
        EXPECT_EQ(layout.kind(), c.kind) << c.name;
        // The bulk measure agrees with the item walk.
        LineLayout bulk(&fixture.engine, 0);
        LineLayout walk(&fixture.engine, 0);
        int64_t x = c.startX;
        for (int64_t at = 0; at < int64_t(c.text.size()); at = walk.reached())
            x = walk.next(at, int64_t(c.text.size()), x);
        EXPECT_EQ(bulk.advance(0, int64_t(c.text.size()), c.startX), x) << c.name;
    }
}

TEST(LineLayout, ControlCharactersShowTheirNamesOnlyWhenPainting)
{
    LayoutThemedEngine fixture;
    fixture.setText("\x7f\xc2\x9f");
    LineLayout painting(&fixture.engine, 1);
    painting.next(0, 3, 0);
    EXPECT_EQ(painting.itemText(), QStringLiteral("DEL"));
    painting.next(1, 3, 0);
    EXPECT_EQ(painting.itemText(), QStringLiteral("APC"));
    LineLayout measuring(&fixture.engine, 0);
    measuring.next(0, 3, 0);
    EXPECT_EQ(measuring.itemText(), QString(QChar(0x7f)));
}

TEST(LineLayout, FoldedTextIsOneItemAndAnEmptyTitleIsThreePixels)
{
    LayoutThemedEngine fixture;
    fixture.setText("head {\nbody\nmore\n} tail");
    FoldRange range;
    range.bodyStart = 6;
    range.bodyEnd = 17;
    ASSERT_TRUE(fixture.lines().hideRanges({range}));
    LineLayout layout(&fixture.engine, 0);
    EXPECT_EQ(layout.next(6, 23, 100), 103);
    EXPECT_EQ(layout.reached(), 17);
    EXPECT_EQ(layout.kind(), LineLayout::FoldedText);
    LineLayout bulk(&fixture.engine, 0);
    EXPECT_EQ(bulk.advance(0, 23, 0), 6 * fixture.cell() + 3 + 6 * fixture.cell());
    // A span ending inside hidden text reaches the hidden run's end.
    LineLayout inside(&fixture.engine, 0);
    inside.advance(0, 10, 0);
    EXPECT_EQ(inside.reached(), 17);
}

TEST(LineLayout, HiddenStyleBytesTakeNoRoom)
{
    LayoutThemedEngine fixture;
    fixture.setText("\x1b\x08marker");
    const int64_t before = LineLayout(&fixture.engine, 0).advance(0, 8, 0);
    EXPECT_GT(before, 0);
    // The default style with decoration code 1 ("hidden") covers the whole unstyled text.
    fixture.theme.defaultStyle()->setDecorationStyle(TextStyle::Hidden);
    LineLayout layout(&fixture.engine, 0);
    EXPECT_EQ(layout.advance(0, 8, 0), 0);
    EXPECT_EQ(layout.next(0, 8, 5), 5);
    EXPECT_EQ(layout.reached(), 8);
    // Carets step over them as over folded text without a title.
    int64_t position = 3;
    EXPECT_EQ(uint32_t(fixture.lines().foldedRangeAt(position, 1, 0)), DisplayLines::HiddenStyleValue);
    EXPECT_EQ(position, 8);
    position = 3;
    EXPECT_NE(fixture.lines().foldedRangeAt(position, -1, 0), 0);
    EXPECT_EQ(position, 0);
}

TEST(LineLayout, LongLineInTheLargeFileStoreIsReadInBoundedWindows)
{
    LayoutThemedEngine fixture;
    fixture.engine.document()->SetHugeMode(true);
    std::string text(250000, 'a');
    for (size_t i = 0; i < text.size(); i += 97)
        text[i] = 'b';
    text += "\nnext line past the end";
    fixture.setText(text);
    LineLayout layout(&fixture.engine, 0);
    EXPECT_EQ(layout.advance(0, 250000, 0), 250000 * int64_t(fixture.cell()));
    EXPECT_EQ(layout.reached(), 250000);
    EXPECT_LE(layout.largestWindow(), LineLayout::WindowBytes);
    LineLayout part(&fixture.engine, 0);
    EXPECT_EQ(part.advance(1000, 150001, 0), 149001 * int64_t(fixture.cell()));
    EXPECT_LE(part.largestWindow(), LineLayout::WindowBytes);
}

TEST(LineLayout, MultibyteTextMeasuresAsItsDecodedCharacters)
{
    LayoutThemedEngine fixture;
    const QString text = QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac a\xcc\x88o\xf0\x9f\x98\x80");
    const QByteArray bytes = text.toUtf8();
    fixture.setText(bytes.toStdString());
    LineLayout layout(&fixture.engine, 0);
    const int64_t x = layout.advance(0, bytes.size(), 0);
    TextStyle* style = fixture.theme.defaultStyle();
    CharMetrics* metrics = style->metrics();
    int64_t expected = metrics->width(text.at(0).unicode()) + metrics->width(text.at(1).unicode())
        + fixture.space() + metrics->fontMetrics().horizontalAdvance(QString::fromUtf8("a\xcc\x88"))
        + fixture.cell() + metrics->fontMetrics().horizontalAdvance(QString::fromUtf8("\xf0\x9f\x98\x80"));
    EXPECT_EQ(x, expected);
    // Item by item gives the same sum.
    LineLayout walk(&fixture.engine, 0);
    int64_t walked = 0;
    int items = 0;
    for (int64_t at = 0; at < bytes.size(); at = walk.reached(), ++items)
        walked = walk.next(at, bytes.size(), walked);
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(items, 6);
}

TEST(LineLayout, ItemsEndWhereTheDocumentsCharactersEndAndHoldTheirMarks)
{
    // Characters next to multibyte ones, marks after wide characters and at the end, joined
    // emoji parts, a cut-off character and stray bytes: each item is the document's character
    // with its marks, whatever the bytes around it. On a terminal's grid too, where sequences
    // that are not UTF-8 (a surrogate, overlong forms, past U+10FFFF) stand beside the rest.
    LayoutThemedEngine fixture;
    const std::string text = "ab\xe4\xb8\xad\xe6\x96\x87x\xe4\xb8\xad\xcc\x88y a\xcc\x88\xcc\x81"
                             "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbdz\xe2\x94\x82\xe4\xb8q\x80r\xe4\xb8\xad"
                             "e\xcc\x81";
    const std::string notUtf8 = "\xed\xa0\x80" "a\xc0\x80" "b\xe0\x80\xaf" "c\xf4\x90\x80\x80" "d\xef\xbb\xbf"
                                "\xef\xbf\xbe\xf0\x9f\x98" "e\xcc\x81\xe4\xb8\xad";
    const auto itemsEndOnCharacters = [&](const std::string& shown) {
        fixture.setText(shown);
        Document& document = *fixture.engine.document();
        const int64_t length = document.Length();
        for (const int64_t end : {length, length - 2, int64_t(4)}) {
            LineLayout layout(&fixture.engine, 0);
            int64_t x = 0;
            for (int64_t at = 0; at < end; at = layout.reached()) {
                x = layout.next(at, end, x);
                const int64_t expected = at + std::max<int64_t>(1, std::min(document.LenChar(at, false), end - at));
                ASSERT_EQ(layout.reached(), expected) << "at " << at << " before " << end;
                if (expected - at > 1) {
                    const std::string bytes = document.GetTextRange(at, expected);
                    EXPECT_EQ(layout.itemText(), document.DecodeBytes(bytes.data(), int64_t(bytes.size())))
                        << "at " << at;
                }
            }
            // The bulk measure agrees with the walk: a character cut off by the next one
            // takes the cells of its replacement characters in both.
            EXPECT_EQ(LineLayout(&fixture.engine, 0).advance(0, end, 0), x) << "before " << end;
            // On the grid the bulk measure of a row's right edge is that of its decoded text.
            if (fixture.engine.viewMode() == ViewMode::Terminal) {
                const std::string bytes = document.GetTextRange(0, end);
                EXPECT_EQ(LineLayout(&fixture.engine, 0).advance(0, end, 0),
                          LineLayout(&fixture.engine, 0).measureText(document.DecodeBytes(bytes.data(), end), 0))
                    << "before " << end;
            }
        }
    };
    itemsEndOnCharacters(text);
    setCellColumns([](uint32_t code) { return QChar::isMark(code) ? 0 : code >= 0x4E00 && code < 0xA000 ? 2 : 1; });
    struct Restore { ~Restore() { setCellColumns(nullptr); } } restore;
    fixture.engine.SetViewMode(2);
    fixture.engine.RefreshStyles();
    SCOPED_TRACE("on the grid");
    itemsEndOnCharacters(text + notUtf8);
}

TEST(LineLayout, ItemsHoldTheWholeClusterTheDocumentFinds)
{
    // Off the grid an item goes on to the end of its cluster (joined emoji, a flag, jamo): where
    // the document's own edge search puts it, whatever stands before the item, even where the
    // layout reads the cluster out of its window alone.
    LayoutThemedEngine fixture;
    const std::string flag = "\xf0\x9f\x87\xaf\xf0\x9f\x87\xb5";
    const std::string joiner = "\xe2\x80\x8d";
    const std::string man = "\xf0\x9f\x91\xa8";
    std::string chain = man; // longer than any window of the document's search
    for (int i = 0; i < 12; ++i)
        chain += joiner + man;
    const std::string texts[] = {
        "a " + flag + flag + " b",
        flag + flag + "\xf0\x9f\x87\xaf",                         // a third indicator stays alone
        "\xf0\x9f\x98\x80" + flag + "\xc3\xa9" + flag,            // no ASCII before the flags
        "x" + joiner + "y \r" + joiner + "\n" + joiner,           // joiners after ASCII, CR, LF
        "ok " + man + joiner + "\xf0\x9f\x91\xa9" + joiner + "\xf0\x9f\x91\xa7 z",
        "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8 \xe1\x84\x80\xe1\x85\xa1", // Hangul jamo
        "1\xef\xb8\x8f\xe2\x83\xa3 " + chain + " " + chain,
        "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d " + flag,               // after right-to-left letters
    };
    for (const std::string& text : texts) {
        fixture.setText(text);
        const Document& document = *fixture.engine.document();
        const int64_t length = document.Length();
        // The whole text, and cut on a character edge inside a cluster or beside it.
        for (const int64_t end : {length, document.MovePositionOutsideChar(length / 2, -1, false),
                                  document.MovePositionOutsideChar(7, -1, false)}) {
            LineLayout layout(&fixture.engine, 1);
            int64_t x = 0;
            for (int64_t at = 0; at < end; at = layout.reached()) {
                x = layout.next(at, end, x);
                const int64_t character = at + std::max<int64_t>(1, std::min(document.LenChar(at, false), end - at));
                // Only a code point that may go on with a cluster sends the layout looking.
                const std::string after = document.GetTextRange(character, std::min(end, character + 4));
                const QVector<uint> code = QString::fromUtf8(after.data(), int(after.size())).toUcs4();
                const int64_t expected
                    = !code.isEmpty() && GraphemeEdges::mayContinueCluster(code.front())
                    ? std::max(character, std::min(end, GraphemeEdges::nearestEdge(document, character, 1)))
                    : character;
                ASSERT_EQ(layout.reached(), expected) << "at " << at << " before " << end << " in " << text;
            }
        }
    }
}

TEST(LineLayout, PairsAndTheHotSpotAreItemsOfTheirOwnKind)
{
    LayoutThemedEngine fixture;
    fixture.setText("f(a) link here");
    PairHighlight& pairs = fixture.engine.pairHighlight();
    pairs.kind = 0;
    pairs.ranges = {{1, 2, 0}, {3, 4, 0}};
    fixture.engine.SetHotSpotRange(5, 9);
    struct Case
    {
        int64_t position;
        int kind;
    } cases[] = {{0, LineLayout::LexerText}, {1, LineLayout::PairText}, {2, LineLayout::LexerText},
                 {3, LineLayout::PairText}, {6, LineLayout::HotSpot}, {10, LineLayout::LexerText}};
    LineLayout layout(&fixture.engine, 0);
    for (const Case& c : cases) {
        layout.next(c.position, 14, 0);
        EXPECT_EQ(layout.kind(), c.kind) << c.position;
    }
    // The whole line measures the same: the default theme draws these in the same font.
    EXPECT_EQ(LineLayout(&fixture.engine, 0).advance(0, 14, 0), 14 * fixture.cell());
}
