// The text area painted into an image over the view tests' theme: which colour lands where.
#include "PaintingFixture.h"
#include "editor/CellColumns.h"
#include "editor/EngineMessages.h"

#include "support/CompilePattern.h"
#include "support/ShippedThemes.h"
#include "theme/Theme.h"
#include "document/DocumentEvents.h"
#include "document/FoldAnalyzerInterface.h"
#include "document/HighlightLayers.h"
#include "support/WaitUntil.h"
#include "editor/SearchScope.h"
#include "view/LineContext.h"
#include "view/LinePainter.h"

#include <memory>

namespace {

const char* const paintingLayers[] = {"Caret", "Find", "HotSpot", "Mark", "Pair", "Style", "Sync", "SyncRange", "Text"};

} // namespace

TEST(LinePainting, NoPaintingLayerSurvivesAPaintedLineButOtherLayersDo)
{
    PaintingEngine p;
    p.setText("alpha beta\ngamma\n");
    Document* document = p.engine.document();
    for (const char* layer : paintingLayers)
        document->FillHighlightLayer(layer, 0, 3, 2, "deco.line", false, QByteArray());
    document->FillHighlightLayer("Grep", 0, 3, 2, "deco.line", false, QByteArray());
    p.paint();
    for (const char* layer : paintingLayers)
        EXPECT_EQ(document->highlights->FindLayer(layer), nullptr) << layer;
    EXPECT_NE(document->highlights->FindLayer("Grep"), nullptr);
}

TEST(LinePainting, TextInTheDefaultStyleOverTheLineBackgroundsWithTheCaretLineHighlighted)
{
    PaintingEngine p;
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "\xE2\x96\x88 line\n"; // a full block first: its cell is all foreground
    p.setText(text);
    p.view().highlightCaretLine = true;
    p.view().alternatingLineColors = true;
    p.engine.SetEmptySelection(SelectionPosition(p.engine.document()->LineStart(2)));
    const QImage image = p.paint();
    const double inBlock = p.x(0) + 2;
    EXPECT_EQ(pixel(image, inBlock, p.middle(0)), ViewTheme::foreground("text.default"));
    // Far right of the text: the line background, colour (line mod 3) with alternating colours.
    EXPECT_EQ(pixel(image, 700, p.middle(7)), ViewTheme::lineBackground(1)) << name(pixel(image, 700, p.middle(7)));
    EXPECT_EQ(pixel(image, 700, p.middle(6)), ViewTheme::lineBackground(0));
    EXPECT_EQ(pixel(image, 700, p.middle(2)), ViewTheme::background("line.highlight"));
    // The default style only inherits its background: its cells show the line background.
    EXPECT_EQ(pixel(image, p.x(3) + 1, p.top(5) + 2), ViewTheme::lineBackground(2));
    // The caret of the main range: a line in the caret colour just left of its position.
    const QImage image2 = [&] {
        p.engine.SetEmptySelection(SelectionPosition(p.engine.document()->LineStart(2) + 4));
        return p.paint();
    }();
    const double caretX = p.x(p.engine.document()->LineStart(2) + 4);
    EXPECT_EQ(pixel(image2, caretX - 1, p.middle(2)), ViewTheme::foreground("line.caret"))
        << name(pixel(image2, caretX - 1, p.middle(2)));
}

TEST(LinePainting, AThreeLineSelectionIsOneOutlinedShape)
{
    PaintingEngine p;
    p.setText("aaaaaaaa\naaaaaaaaaaaaaaaa\naaaaaaaa\nnext\n");
    Document* document = p.engine.document();
    const int64_t start = 4;
    const int64_t end = document->LineStart(2) + 6;
    p.engine.SetSelection(SelectionPosition(start), SelectionPosition(end));
    const QImage image = p.paint();
    const QColor fill = ViewTheme::decorationFill("text.selection");
    const QColor outline = ViewTheme::decoration("text.selection");
    // Inside every part.
    EXPECT_EQ(pixel(image, p.x(6), p.top(0) + 3), fill) << name(pixel(image, p.x(6), p.top(0) + 3));
    EXPECT_EQ(pixel(image, p.x(document->LineStart(1) + 10), p.top(1) + 3), fill);
    EXPECT_EQ(pixel(image, p.x(document->LineStart(2) + 2), p.top(2) + 3), fill);
    // Where the first and the middle line overlap no stroke crosses the boundary.
    const double boundary = p.top(1);
    EXPECT_EQ(pixel(image, p.x(6), boundary), fill) << name(pixel(image, p.x(6), boundary));
    EXPECT_EQ(pixel(image, p.x(6), boundary - 1), fill);
    // The middle line steps out left of the first line's part: its left edge is stroked (the
    // stroke is smoothed over two pixel columns).
    const double left = p.x(document->LineStart(1)) + 1;
    const QColor edge = pixel(image, left, p.middle(1));
    EXPECT_NE(edge, fill) << name(edge);
    EXPECT_NE(edge, ViewTheme::lineBackground(0)) << name(edge);
    EXPECT_GT(edge.red(), fill.red()) << "blended with " << name(outline);
    // The selected line break of the middle line reaches one space width past its end.
    const double lineEnd = p.x(document->LineEnd(1));
    EXPECT_EQ(pixel(image, lineEnd + p.space() / 2, p.top(1) + 3), fill);
    EXPECT_EQ(pixel(image, lineEnd + p.space() + 3, p.top(1) + 3), ViewTheme::lineBackground(0));
    // Not selected: before the start and after the end.
    EXPECT_EQ(pixel(image, p.x(1), p.top(0) + 3), ViewTheme::lineBackground(0));
    EXPECT_EQ(pixel(image, p.x(document->LineStart(2) + 7) + 2, p.top(2) + 3), ViewTheme::lineBackground(0));
}

TEST(LinePainting, AHiddenSelectionDrawsNoSelectionNoCaretLineAndNoBlockCaretButTheSearchScope)
{
    PaintingEngine p;
    p.setText("aaaaaaaa\naaaaaaaa\naaaaaaaa\n");
    Document* document = p.engine.document();
    p.view().highlightCaretLine = true;
    p.view().caretShape = 1; // block
    p.engine.SetSelection(SelectionPosition(1), SelectionPosition(4));
    auto scope = std::make_unique<SearchScope>();
    scope->ranges.push_back(SelectionRange(document->LineStart(2), document->LineStart(2) + 5));
    p.engine.setSearchScope(std::move(scope));
    const QImage shown = p.paint();
    EXPECT_EQ(pixel(shown, p.x(2) + 1, p.top(0) + 3), ViewTheme::decorationFill("text.selection"));
    EXPECT_EQ(pixel(shown, 700, p.middle(0)), ViewTheme::background("line.highlight"));
    p.engine.send(Message::setSelectionHidden, true);
    const QImage hidden = p.paint();
    EXPECT_EQ(pixel(hidden, p.x(2) + 1, p.top(0) + 3), ViewTheme::lineBackground(0));
    EXPECT_EQ(pixel(hidden, 700, p.middle(0)), ViewTheme::lineBackground(0));
    EXPECT_FALSE(anyPixel(hidden, QRect(int(p.x(4)), int(p.top(0)), p.space(), int(p.lineHeight())),
                          ViewTheme::foreground("line.caret")));
    // The search scope: a light grey fill.
    const QColor scopeFill = pixel(hidden, p.x(document->LineStart(2) + 2) + 1, p.top(2) + 3);
    EXPECT_EQ(scopeFill.red(), scopeFill.green());
    EXPECT_EQ(scopeFill.green(), scopeFill.blue());
}

TEST(LinePainting, ABlockCaretInvertsItsCell)
{
    PaintingEngine p;
    p.setText("\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\n");
    p.view().caretShape = 1;
    p.engine.SetEmptySelection(SelectionPosition(3));
    const QImage image = p.paint();
    // The cell of the second block is filled with the caret colour and its glyph drawn in the
    // default background colour.
    EXPECT_EQ(pixel(image, p.x(3) + 2, p.middle(0)), ViewTheme::background("text.default"));
    EXPECT_EQ(pixel(image, p.x(0) + 2, p.middle(0)), ViewTheme::foreground("text.default"));
    // Only its cell: the character after it keeps its colours.
    EXPECT_EQ(pixel(image, p.x(6) + 2, p.middle(0)), ViewTheme::foreground("text.default"));
    EXPECT_TRUE(anyPixel(image, QRect(int(p.x(3)), int(p.top(0)), int(p.x(6) - p.x(3)), int(p.lineHeight())),
                         ViewTheme::foreground("line.caret")));
}

TEST(LinePainting, LayerDecorationsByCodeAndUnknownCodesDrawNothing)
{
    struct Case
    {
        const char* style;
        uint32_t code;
        bool drawn;
    };
    const Case cases[] = {
        {"deco.line", 2, true},        {"deco.wavy", 11, true}, {"deco.background", 12, true},
        {"deco.box", 15, true},        {"deco.line", 19, false}, {"deco.line", 40, false},
        {"deco.line", 63, false},      {"deco.line", 1, false},
    };
    PaintingEngine p;
    p.setText("    plain words here\nsecond line\n");
    const QImage plain = p.paint();
    for (const Case& c : cases) {
        p.engine.document()->FillHighlightLayer("Grep", 4, 5, c.code, c.style, false, QByteArray());
        const QImage image = p.paint();
        p.engine.document()->RemoveLayer("Grep");
        EXPECT_EQ(image != plain, c.drawn) << c.style << " code " << c.code;
        // Lines under the text in the decoration colour (the only red one on the line).
        if (c.drawn && c.code != 12 && c.code != 15) {
            EXPECT_TRUE(anyPixelWhere(image,
                                      QRect(int(p.x(4)), int(p.top(0) + p.view().ascent), int(p.x(9) - p.x(4)),
                                            int(p.lineHeight() - p.view().ascent)),
                                      [](const QColor& colour) { return colour.red() > 0xA8; }))
                << c.style;
        }
        if (c.code == 12) {
            EXPECT_EQ(pixel(image, p.x(5), p.top(0) + 2), ViewTheme::decorationFill(c.style));
        }
    }
}

TEST(LinePainting, DecorationsOverFoldedTextAreNotDrawn)
{
    PaintingEngine p;
    p.setText("    visible words\n    folded words\nlast\n");
    Document* document = p.engine.document();
    FoldRange folded;
    folded.bodyStart = document->LineEnd(0);
    folded.bodyEnd = document->LineEnd(1);
    const QImage plain = p.paint();
    ASSERT_TRUE(p.engine.displayLines().hideRanges({folded}));
    const QImage foldedImage = p.paint();
    // A decoration over the hidden text draws nothing; one over shown text does.
    document->FillHighlightLayer("Grep", document->LineStart(1) + 4, 6, 12, "deco.background", false, QByteArray());
    EXPECT_EQ(p.paint(), foldedImage);
    document->FillHighlightLayer("Grep", 4, 7, 12, "deco.background", false, QByteArray());
    EXPECT_NE(p.paint(), foldedImage);
    EXPECT_NE(plain, foldedImage);
}

TEST(LinePainting, FindMatchesOutsideTheSearchScopeAreNotDrawnButInsideAre)
{
    PaintingEngine p;
    p.setText("find me here and find me there\n");
    Document* document = p.engine.document();
    auto scope = std::make_unique<SearchScope>();
    scope->ranges.push_back(SelectionRange(0, 12));
    p.engine.setSearchScope(std::move(scope));
    document->SetScannerPattern(2, compilePattern("find"), 0, 0, document->Length());
    ASSERT_TRUE(waitUntil([&] { return !p.engine.eventsOf(DocEvent::FindResultsScanned).empty(); }));
    const QImage image = p.paint();
    // Found text is underlined in the (red) decoration colour of "grep.match", only inside the scope.
    const auto underlined = [&](int64_t start) {
        const QRect below(int(p.x(start)), int(p.top(0) + p.view().ascent), int(p.x(start + 4) - p.x(start)),
                          int(p.lineHeight() - p.view().ascent));
        return anyPixelWhere(image, below, [](const QColor& colour) { return colour.red() > 0xA8; });
    };
    EXPECT_TRUE(underlined(0));
    EXPECT_FALSE(underlined(17));
    EXPECT_EQ(document->highlights->FindLayer("Find"), nullptr);
}

// With the shipped theme, the match that find selected stands out at least as much from the
// text background as the other matches do, with the focus in the text and with the focus in the
// find field: a selection drawn for a view without the focus must not hide the found text.
TEST(LinePainting, TheSelectedFindMatchIsAtLeastAsVisibleAsTheOthersWithOrWithoutFocus)
{
    PaintingEngine p;
    Theme shipped;
    ASSERT_TRUE(shipped.load(shippedThemesFolder() + QStringLiteral("/Default/scheme.theme")));
    p.engine.send(Message::setTheme, QVariant::fromValue(ThemeRef{&shipped}));
    p.engine.RefreshStyles();
    p.setText("find me here and find me there\n");
    Document* document = p.engine.document();
    document->SetScannerPattern(2, compilePattern("find"), 0, 0, document->Length());
    ASSERT_TRUE(waitUntil([&] { return !p.engine.eventsOf(DocEvent::FindResultsScanned).empty(); }));
    p.engine.SetSelection(SelectionPosition(17), SelectionPosition(21), SelectionRange::Selecting);
    const QColor background = p.view().StyleColour("default", false);
    // How far the match's cells lie from the text background, summed over their pixels.
    const auto standsOut = [&](const QImage& image, int64_t start) {
        int64_t sum = 0;
        for (int y = int(p.top(0)) + 2; y < int(p.top(0) + p.lineHeight()) - 2; ++y)
            for (int x = int(p.x(start)) + 2; x < int(p.x(start + 4)) - 2; ++x) {
                const QColor c = image.pixelColor(x, y);
                sum += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue());
            }
        return sum;
    };
    for (const bool focus : {true, false}) {
        SCOPED_TRACE(focus ? "focus in the text" : "focus elsewhere");
        p.engine.SetFocusState(focus);
        const QImage image = p.paint();
        EXPECT_GE(standsOut(image, 17), standsOut(image, 0));
        EXPECT_GT(standsOut(image, 0), standsOut(image, 8)) << "the other match is not drawn";
    }
}

TEST(LinePainting, VisibleWhiteSpaceLineEndsAndWrapSymbol)
{
    PaintingEngine p;
    p.setText("\tx y\r\nnext\n");
    p.view().whiteSpaceVisibility = 1;
    p.view().eolVisible = true;
    const QImage image = p.paint();
    // Drawn in the white-space colour, dark over the light line background.
    const auto dark = [](const QColor& colour) { return colour.green() < 0x90; };
    // The tab's arrow shaft runs along the middle of the line, the head at its right end.
    const int y = int(p.top(0) + p.lineHeight() / 2);
    EXPECT_TRUE(anyPixelWhere(image, QRect(int(p.x(0)) + 3, y - 1, 4, 3), dark));
    EXPECT_TRUE(anyPixelWhere(image, QRect(int(p.x(1)) - 6, y - 4, 4, 3), dark));
    EXPECT_FALSE(anyPixelWhere(image, QRect(int(p.x(0)) + 3, int(p.top(0)) + 1, 4, 3), dark));
    // The dot in the middle of the space.
    EXPECT_TRUE(anyPixelWhere(image, QRect(int(p.x(2)), y - 2, int(p.x(3) - p.x(2)), 5), dark));
    EXPECT_FALSE(anyPixelWhere(image, QRect(int(p.x(2)), int(p.top(0)) + 1, int(p.x(3) - p.x(2)), 3), dark));
    // "CR" and "LF" blobs after the text, filled with the default style's foreground.
    const QColor blob = ViewTheme::foreground("text.default");
    EXPECT_TRUE(anyPixel(image, QRect(int(p.x(4)) + 2, int(p.top(0)), 40, int(p.lineHeight())), blob));
    EXPECT_FALSE(anyPixel(image, QRect(int(p.x(4)) + 2, int(p.top(2)), 40, int(p.lineHeight())), blob));
}

TEST(LinePainting, CaretShapesByMode)
{
    PaintingEngine p;
    p.setText("abcdef\n\n");
    const QColor caret = ViewTheme::foreground("line.caret");
    const QRect lineZero(0, int(p.top(0)), 800, int(p.lineHeight()));
    // Overtype before the line end: a 2-pixel underline under the character.
    p.engine.SetOvertype(true);
    p.engine.SetEmptySelection(SelectionPosition(2));
    QImage image = p.paint();
    EXPECT_TRUE(anyPixel(image, QRect(int(p.x(2)) + 1, int(p.top(1)) - 2, 2, 2), caret));
    EXPECT_FALSE(anyPixel(image, QRect(int(p.x(2)) - 2, int(p.top(0)), 4, int(p.lineHeight()) - 3), caret));
    p.engine.SetOvertype(false);
    // While dragging only the drop caret is drawn.
    p.engine.SetDragPosition(SelectionPosition(5));
    image = p.paint();
    EXPECT_TRUE(anyPixel(image, QRect(int(p.x(5)) - 2, int(p.middle(0)), 3, 1), caret));
    EXPECT_FALSE(anyPixel(image, QRect(int(p.x(2)) - 2, int(p.middle(0)), 3, 1), caret));
    p.engine.SetDragPosition(SelectionPosition());
    Q_UNUSED(lineZero);
}

TEST(LinePainting, TokenHashIsEqualForEqualBytes)
{
    PaintingEngine p;
    p.setText("word other word\n");
    const Document& document = *p.engine.document();
    EXPECT_EQ(tokenHash(document, 3, 3), 0u);
    EXPECT_EQ(tokenHash(document, 0, 4), tokenHash(document, 11, 15));
    EXPECT_NE(tokenHash(document, 0, 4), tokenHash(document, 5, 10));
}

TEST(LinePainting, DecorationLineWidthIsOneAtZoomZeroOn96Dpi)
{
    EXPECT_DOUBLE_EQ(LinePainter::decorationLineWidth(0), 1.0);
    EXPECT_GT(LinePainter::decorationLineWidth(10), 1.0);
    EXPECT_GE(LinePainter::decorationLineWidth(-40), 0.01);
}

TEST(LinePainting, APartWhollyRightOfTheLineAboveIsJoinedByAConnector)
{
    PaintingEngine p;
    p.setText("aaaaaaaaaaaa\naaaaaaaaaaaa\n");
    Document* document = p.engine.document();
    p.engine.SetSelection(SelectionPosition(8), SelectionPosition(document->LineStart(1) + 2));
    const QImage image = p.paint();
    const QColor fill = ViewTheme::decorationFill("text.selection");
    const double right = p.x(document->LineStart(1) + 2);
    const double previousLeft = p.x(8);
    ASSERT_GT(previousLeft - right, 8);
    const double gap = (right + previousLeft) / 2;
    // Nothing is filled between the two parts, but a stroke runs along the second line's top.
    EXPECT_EQ(pixel(image, gap, p.top(1) + 3), ViewTheme::lineBackground(0));
    const auto stroked = [&](double y) { return pixel(image, gap, y) != ViewTheme::lineBackground(0); };
    EXPECT_TRUE(stroked(p.top(1)) || stroked(p.top(1) - 1));
    EXPECT_EQ(pixel(image, p.x(9), p.top(0) + 3), fill);
    EXPECT_EQ(pixel(image, p.x(document->LineStart(1)) + 3, p.top(1) + 3), fill);
}

TEST(LinePainting, AnUnfocusedTerminalShowsAHollowCursorThatDoesNotBlink)
{
    PaintingEngine p;
    p.setText("\xE2\x96\x88 prompt\n");
    p.engine.SetViewMode(2);
    p.engine.terminalCaret() = SelectionPosition(4);
    p.engine.SetFocusState(false);
    const QImage image = p.paint();
    const QColor caret = ViewTheme::foreground("line.caret");
    const QRect cell(int(p.x(4)), int(p.top(0)), int(p.x(5) - p.x(4)), int(p.lineHeight()));
    const auto caretLike = [&](const QColor& colour) { return near(colour, caret, 60); };
    // The outline's left edge, and an interior left as it was.
    // (a one-pixel outline on a whole-pixel edge is smoothed over two columns)
    EXPECT_TRUE(anyPixelWhere(image, QRect(cell.left() - 1, int(p.top(0)) + 3, 2, 1),
                              [](const QColor& colour) { return colour.green() < 0xC0; }));
    EXPECT_FALSE(caretLike(pixel(image, cell.center().x(), p.top(0) + 4)))
        << name(pixel(image, cell.center().x(), p.top(0) + 4));
}

namespace {

// Keeps the polygons drawn, so the corners of outlined ranges can be read.
class PolygonRecorder : public SurfaceImpl
{
public:
    void drawPolygon(const QPointF* points, int count, const QColor& outline, const QColor& fill) override
    {
        polygons.emplace_back(points, points + count);
        SurfaceImpl::drawPolygon(points, count, outline, fill);
    }
    std::vector<std::vector<QPointF>> polygons;
};

} // namespace

TEST(LinePainting, RoundBoxCornersAreCutOnlyWhereTheCutFits)
{
    // "text.selection" outlines ranges as a round box: a one-character selection is cut at its
    // corners in a normal font, and square when the font is so small that the cut does not fit.
    for (const int zoom : {0, -8}) {
        PaintingEngine p;
        p.setText("abc\n");
        p.engine.send(Message::setZoomFactor, zoom);
        p.engine.RefreshStyles();
        p.engine.SetSelection(SelectionPosition(1), SelectionPosition(2));
        QImage image(800, 600, QImage::Format_RGB32);
        PolygonRecorder surface;
        surface.initOnDevice(&image, nullptr);
        p.engine.Paint(&surface, p.engine.ClientRectangle());
        surface.release();
        ASSERT_EQ(surface.polygons.size(), 1u) << zoom;
        const std::vector<QPointF>& outline = surface.polygons.front();
        ASSERT_EQ(outline.size(), 16u);
        const double width = outline[12].x() - outline[3].x();
        const bool cut = outline[2] != QPointF(outline[3].x(), outline[2].y()) || outline[2].y() != outline[3].y();
        EXPECT_EQ(cut, zoom == 0) << "zoom " << zoom << ", width " << width;
    }
}

TEST(LinePainting, OnlyCaretsThatBlinkDisappearInTheHiddenPhase)
{
    PaintingEngine p;
    p.setText("aaaaaaaaaaaaaaaaaaaa\n");
    p.engine.SetEmptySelection(SelectionPosition(2));
    p.engine.AddSelection(SelectionPosition(12), SelectionPosition(12));
    ASSERT_EQ(p.engine.selection().Count(), 2);
    const QColor caret = ViewTheme::foreground("line.caret");
    const auto caretAt = [&](const QImage& image, int64_t position) {
        return anyPixel(image, QRect(int(p.x(position)) - 2, int(p.middle(0)), 3, 1), caret);
    };
    QImage image = p.paint();
    EXPECT_TRUE(caretAt(image, 2));
    EXPECT_TRUE(caretAt(image, 12));
    // In the hidden blink phase only carets that blink disappear: the other carets stay when
    // they are set not to blink.
    p.engine.setAllCaretsBlink(false);
    p.engine.SetFocusState(false);
    image = p.paint();
    EXPECT_FALSE(caretAt(image, 12)) << "the main caret blinks";
    EXPECT_TRUE(caretAt(image, 2));
}

// The hex view of the bytes 00..FF: in every row's text column each byte has a cell of its own,
// at the same place in every row, printable ASCII shows as itself and every other byte as "."
// (a lone high byte is no UTF-8 character, so no replacement sign and no Latin-1 letter).
TEST(LinePainting, HexRowsShowEveryByteInACellOfItsOwn)
{
    PaintingEngine p;
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += char(b);
    p.setText(bytes);
    p.engine.SetViewMode(0);
    p.engine.RefreshStyles();
    QImage image(800, 600, QImage::Format_RGB32);
    SurfaceImpl surface;
    surface.initOnDevice(&image, nullptr);
    const double cell = p.engine.AverageCharWidth();
    const double area = p.engine.HexAreaWidth();
    for (int row = 0; row < 16; ++row) {
        LineContext context(&p.engine, &surface, row, QRectF(p.engine.TextStart(), p.top(row), 4000, p.lineHeight()));
        context.buildSegments();
        QString shown;
        QString expected;
        std::vector<double> lefts;
        for (const PaintSegment& segment : context.segments) {
            if (segment.hexPart != 1)
                continue;
            shown += segment.text;
            lefts.push_back(segment.left - context.originX);
            EXPECT_EQ(segment.right - segment.left, cell);
        }
        for (int b = row * 16; b < row * 16 + 16; ++b)
            expected += b >= 0x20 && b < 0x7F ? QChar(b) : QLatin1Char('.');
        EXPECT_EQ(shown, expected) << row;
        ASSERT_EQ(lefts.size(), 16u) << row;
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(lefts[size_t(i)], area + i * cell) << row << ": " << i;
    }
    surface.release();
}

namespace {

// Wide CJK characters and a combining acute accent, as a terminal's width table has them.
int wideCjkColumns(uint32_t code) { return code == 0x301 ? 0 : code >= 0x4E00 && code < 0xA000 ? 2 : 1; }

struct CellsOfSegment
{
    QString text;
    double left;
    double right;
};

} // namespace

// A terminal row is cut on its grid: plain ASCII in one style is one piece, while a wide
// character, a character with its marks and the cursor's character each stand in their own
// cells; the piece that crosses the painted rectangle's right edge is the last.
TEST(LinePainting, ATerminalRowJoinsPlainAsciiButNotWideCharactersMarksOrTheCursor)
{
    setCellColumns(wideCjkColumns);
    struct Restore { ~Restore() { setCellColumns(nullptr); } } restore;
    PaintingEngine p;
    p.setText("ab\xE4\xB8\xAD" "cdef" "e\xCC\x81" "gh\n" "wxyz\n");
    // The second row is a line of double width.
    const int64_t doubledStart = p.engine.document()->LineStart(1);
    ASSERT_TRUE(p.engine.document()->SetAttributes(doubledStart, 4, 0x800));
    p.engine.SetViewMode(2);
    p.engine.terminalCaret() = SelectionPosition(6); // the d
    p.engine.RefreshStyles();
    const double cell = p.engine.viewStyle().spaceWidth;
    const QString acute = QStringLiteral("e") + QChar(0x301);
    const std::vector<CellsOfSegment> whole = {{"ab", 0, 2}, {QString(QChar(0x4E2D)), 2, 4}, {"c", 4, 5}, {"d", 5, 6},
                                               {"ef", 6, 8}, {acute, 8, 9}, {"gh", 9, 11}};
    const struct
    {
        double cells;
        size_t segments;
    } widths[] = {{400, whole.size()}, {10.5, whole.size()}, {5.5, 4}, {2.5, 2}};
    QImage image(800, 100, QImage::Format_RGB32);
    SurfaceImpl surface;
    surface.initOnDevice(&image, nullptr);
    for (const auto& width : widths) {
        LineContext context(&p.engine, &surface, 0, QRectF(p.engine.TextStart(), 0, width.cells * cell, p.lineHeight()));
        context.buildSegments();
        ASSERT_EQ(context.segments.size(), width.segments) << width.cells;
        for (size_t i = 0; i < width.segments; ++i) {
            const PaintSegment& segment = context.segments[i];
            EXPECT_EQ(segment.text, whole[i].text) << width.cells << ": " << i;
            EXPECT_EQ(segment.left - context.originX, whole[i].left * cell) << width.cells << ": " << i;
            EXPECT_EQ(segment.right - context.originX, whole[i].right * cell) << width.cells << ": " << i;
        }
    }
    // On a line of double width every character takes two cells; plain ASCII is still one piece.
    LineContext doubled(&p.engine, &surface, 1, QRectF(p.engine.TextStart(), 0, 400 * cell, p.lineHeight()));
    doubled.buildSegments();
    ASSERT_EQ(doubled.segments.size(), 1u);
    EXPECT_EQ(doubled.segments[0].text, QStringLiteral("wxyz"));
    EXPECT_EQ(doubled.segments[0].right - doubled.segments[0].left, 8 * cell);
    surface.release();
}
