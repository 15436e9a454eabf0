/*
 * Paints a single display line, and the space below the last one, onto a Surface as a stack of
 * layers from back to front. Each line starts from a LineContext, whose segments carry the text,
 * horizontal extent, style and attribute bits that the later steps read. Row and cell backgrounds
 * go down first, then the caret-line highlight, selections and guides, then text, line-end marks,
 * carets and input-method text, so the order of calls in paintLine decides what hides what. The
 * document's highlight layers are filled at the start of a line and cleared at its end. Style
 * lookups assume a theme, so both painting entry points return early without one.
 */
#include "view/LinePainter.h"

#include "theme/EmojiPresentation.h"
#include "theme/TextStyle.h"
#include "theme/Theme.h"
#include "document/AttributeRuns.h"
#include "document/Document.h"
#include "document/HighlightLayers.h"
#include "editor/Editor.h"
#include "editor/PairHighlight.h"
#include "editor/SearchScope.h"
#include "view/BidiLine.h"
#include "view/BoxDrawing.h"
#include "view/CaretStyleBits.h"
#include "view/DisplayLines.h"
#include "view/LineContext.h"
#include "view/MarginPainter.h"
#include "view/Preedit.h"
#include "view/ScrollState.h"
#include "view/Surface.h"
#include "view/ViewStyle.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Compared with the view's whiteSpaceVisibility. All but Nowhere are resolved for each segment in
// isWhiteSpaceVisible, by where the segment starts.
enum Visibility : int32_t { Nowhere = 0, Anywhere = 1, LeadingPosition = 2, TrailingPosition = 3, SelectedPosition = 4 };
// Decides how blank lines get their guides: RealGuide uses the line's own indentation, while the
// other two borrow from neighbouring lines.
enum GuideStyle : int32_t { LookBothGuide = 0, LookForwardGuide = 1, RealGuide = 2 };

// Takes the 24 colour bits that start at shift: 16 reads bits 16 to 39 and 40 reads bits 40 to 63.
// The result is opaque, because QColor::fromRgb ignores the alpha part.
QColor rgbOf(uint64_t attribute, int shift) { return QColor::fromRgb(QRgb(uint32_t(attribute >> shift) & 0xFFFFFF)); }

} // namespace

LinePainter::LinePainter(Editor* editor, Document* document, DisplayLines* lines, double scale)
    : m_editor(editor), m_document(document), m_lines(lines), m_scale(scale)
{
}

// An unknown name yields the theme's default style, so null comes back for a missing theme.
// Callers here use the result without testing it, which is why they must run only after the theme
// has been checked.
TextStyle* LinePainter::style(const char* name) const
{
    Theme* theme = m_editor->viewStyle().theme();
    if (!theme)
        return nullptr;
    TextStyle* found = theme->style(name);
    return found ? found : theme->defaultStyle();
}

// Both state bits must be set, so a caret in the dark half of its blink or an inactive one gives
// false. paintText asks this before it inverts the cell under a block caret.
bool LinePainter::caretBlinkVisible() const
{
    const int32_t state = m_editor->caretState();
    return (state & CaretOn) && (state & CaretActive) && m_editor->viewStyle().caretWidth >= 1
        && !m_editor->selectionHidden();
}

// Picks one of several colours for the style run around position by hashing the whole run, so each
// segment of a run gets the same index. A hash of 17 with 5 colours gives 2. Fewer than two
// colours give 0 at once, which also keeps the modulo from dividing by zero.
int LinePainter::lexerTokenIndex(int64_t position, int colours) const
{
    if (colours < 2)
        return 0;
    const int32_t run = m_document->StyleRunFromPosition(position);
    return int(tokenHash(*m_document, m_document->StyleRunStart(run), m_document->StyleRunEnd(run)) % uint32_t(colours));
}

// Tells whether the row's base fill is opaque, so that nothing painted earlier can show through.
// It must follow the same choice of colour as paintLineBackground; a change to one needs the same
// change in the other.
bool LinePainter::linesCoverTheirRectangles() const
{
    ViewStyle& view = m_editor->viewStyle();
    Theme* theme = view.theme();
    if (!theme)
        return false;
    if (m_editor->viewMode() == ViewMode::Terminal && m_editor->invertedColours())
        return theme->backgroundColor(2).alpha() == 255;
    TextStyle* background = style("line.background");
    // With alternating colours a single translucent entry is enough to fail. The minimum of 1
    // means index 0 is still checked when the style lists no colours.
    const int colours = view.alternatingLineColors ? std::max(1, background->data().background.size()) : 1;
    for (int i = 0; i < colours; ++i)
        if (background->background(i).alpha() != 255)
            return false;
    return true;
}

void LinePainter::paintMargins(Surface& surface, const QRectF& area)
{
    ++marginPaints;
    MarginPainter(*m_editor).paintMargins(surface, area);
}

// Goes through the same path as an ordinary line, so the line is also recorded in linesPainted.
void LinePainter::paintPreviewLine(Surface& surface, int64_t line, const QRectF& rect)
{
    paintLine(surface, line, rect);
}

// Paints one display line completely. The line is recorded before the theme check, so linesPainted
// also holds lines for which nothing was drawn.
void LinePainter::paintLine(Surface& surface, int64_t line, const QRectF& rect)
{
    linesPainted.push_back(line);
    if (!m_editor->viewStyle().theme())
        return;
    {
        // The inner block ends the context's life before the highlight layers are cleared below.
        // The segments must be built before any step that walks them.
        LineContext context(m_editor, &surface, line, rect);
        context.buildSegments();
        const bool hex = context.hexView;
        // The highlight layers have to be filled before the background step, which reads them for
        // whole-line colours. Hex view has no pair or hot-spot layer.
        if (!hex) {
            fillPairLayer(context);
            fillHotSpotLayer(context);
        }
        fillMarkLayers(context);
        fillStyleLayer(context);
        std::vector<BackgroundFill> fills;
        // One slot for each segment and one for the line-ending fill. Column-marker and
        // white-space fills can exceed this, in which case the vector simply grows.
        fills.reserve(context.segments.size() + 1);
        // The cell fills are collected before anything is drawn, because the row background needs
        // to know which part of the row they will hide.
        segmentBackgrounds(context, 0, fills);
        // Hex view passes an empty rectangle, which makes the row background cover the full width.
        paintLineBackground(surface, context, hex ? QRectF() : coveredByCells(surface, context, fills));
        for (const BackgroundFill& fill : fills)
            surface.fillRectangle(fill.rect, fill.colour);
        if (hex)
            paintSegmentBackgrounds(surface, context, 1);
        // Comes after the cell backgrounds, so an opaque caret-line colour hides them, and before
        // the selections and the text, which stay visible on top.
        paintCaretLine(surface, context);
        paintLayerDecorations(context, 1);
        paintSelections(context);
        if (hex) {
            paintHexDivisions(surface, context);
        } else {
            paintColumnMarkers(surface, rect);
            paintIndentGuides(surface, context);
        }
        // Part 0 holds the hex digits or, outside hex view, the ordinary text. Part 1 exists in
        // hex view and is the character column.
        paintText(surface, context, 0);
        if (hex)
            paintText(surface, context, 1);
        // A display line either ends with a real line break or is continued on the next row, so it
        // shows line-end marks or the wrap symbol, not both.
        if (!hex) {
            if (context.hasBreak)
                paintLineEnds(surface, context);
            else
                paintWrapSymbol(surface, context);
        }
        // The second decoration pass runs after the text and lies over it; the pass with 1 above
        // lies beneath it.
        paintLayerDecorations(context, 0);
        paintCarets(surface, context);
        paintPreedit(surface, context);
        paintPreeditCaret(surface, context);
    }
    // The layers were filled for this line alone, so they are emptied before the next line fills
    // them again.
    m_document->ClearHighlightLayers();
}

// Returns the part of the row that the cell fills hide completely, or an empty rectangle if that
// can't be proved. Opaque cells at 0 to 80 and 80 to 160 in a row 200 wide give a band from 0 to
// 160. A translucent colour, a gap, a fractional edge or a cell shorter than the row gives an
// empty result, and the whole row is then filled as usual.
QRectF LinePainter::coveredByCells(Surface& surface, const LineContext& context,
                                   const std::vector<BackgroundFill>& fills) const
{
    const QRectF& rect = context.rect;
    const auto whole = [](double x) { return std::floor(x) == x; };
    double left = 0;
    double right = 0;
    bool first = true;
    // Only fills flagged as cells count. Column-marker, white-space and line-ending fills neither
    // extend the band nor break it.
    for (const BackgroundFill& fill : fills) {
        if (!fill.cells)
            continue;
        // One unbroken band of opaque cells the row's height, each on whole pixels.
        if (fill.colour.alpha() != 255 || fill.rect.top() != rect.top() || fill.rect.bottom() != rect.bottom()
            || (!first && fill.rect.left() != right) || !whole(fill.rect.left()) || !whole(fill.rect.right()))
            return {};
        if (first)
            left = fill.rect.left();
        right = fill.rect.right();
        first = false;
    }
    // Clipped to the row, since cells may reach past either side. Without any cells left and right
    // are both 0, so the width can't be positive and the test below returns an empty rectangle.
    const QRectF band(QPointF(std::max(left, rect.left()), rect.top()), QPointF(std::min(right, rect.right()), rect.bottom()));
    // The band and the row on whole pixels of the device: then so are the cells' edges inside it.
    if (band.width() <= 0 || !surface.opaqueFillReplaces(band) || !surface.opaqueFillReplaces(rect))
        return {};
    return band;
}

// Fills the row in order of rising precedence: base colour, line markers, lexer styles, highlight
// layers. Each fill goes over the ones before it, so the last opaque one wins. Every fill goes
// through fillRow, so the covered band is left out for all of them alike.
void LinePainter::paintLineBackground(Surface& surface, LineContext& context, const QRectF& covered) const
{
    const QRectF& rect = context.rect;
    // The cells' own backgrounds hide the row's fills where they cover it: only the rest is drawn.
    const auto fillRow = [&](const QColor& colour) {
        if (covered.isEmpty()) {
            surface.fillRectangle(rect, colour);
            return;
        }
        // A row from 0 to 200 with a band from 40 to 160 is filled in two pieces, 0 to 40 and 160
        // to 200. A side that the band reaches gets no piece.
        if (covered.left() > rect.left())
            surface.fillRectangle(QRectF(rect.topLeft(), covered.bottomLeft()), colour);
        if (covered.right() < rect.right())
            surface.fillRectangle(QRectF(covered.topRight(), rect.bottomRight()), colour);
    };
    ViewStyle& view = *context.viewStyle;
    Theme* theme = view.theme();
    if (m_editor->viewMode() == ViewMode::Terminal && m_editor->invertedColours()) {
        fillRow(theme->backgroundColor(2));
    } else {
        TextStyle* background = style("line.background");
        fillRow(background->background(view.alternatingLineColors ? int(context.line) : 0));
    }
    const int docLine = int(context.documentLine);
    // The line's own markers: asking for the next marked line would walk the lines below.
    const uint32_t markers = docLine >= 0 ? m_document->perLine.MarkValue(docLine) : 0;
    // Markers of kind 15 colour the whole line and take precedence. If several are set, the
    // highest-numbered one is painted last and ends up on top.
    if (markers) {
        bool drawn = false;
        for (int marker = 0; marker < 32; ++marker) {
            if (!(markers & (1u << marker)))
                continue;
            if (view.markers[size_t(marker)].kind == 15) {
                fillRow(view.markers[size_t(marker)].colour2);
                drawn = true;
            }
        }
        // Without a marker of kind 15, those selected by maskInLine colour the line instead,
        // except where their kind is 0.
        if (!drawn) {
            for (int marker = 0; marker < 32; ++marker) {
                if (!(view.maskInLine & (1u << marker)) || view.markers[size_t(marker)].kind == 0)
                    continue;
                if (markers & (1u << marker))
                    fillRow(view.markers[size_t(marker)].colour2);
            }
        }
    }
    // Visits the style runs from the one at the line's start to the one at the next line's start,
    // looking for a style that colours the entire line.
    if (m_document->HasLexer()) {
        int32_t run = m_document->StyleRunFromPosition(context.lineStart);
        const int32_t last = m_document->StyleRunFromPosition(context.nextLineStart);
        for (; run <= last; ++run) {
            const int64_t start = m_document->StyleRunStart(run);
            // A run that began on an earlier line has its start outside this one and is skipped. A
            // start equal to lineStart is accepted whatever containsPosition answers.
            if (!context.containsPosition(SelectionPosition(start)) && start != context.lineStart)
                continue;
            TextStyle* runStyle = view.StyleAt(start);
            if (runStyle && runStyle->decorationStyle() == TextStyle::LineBackground)
                fillRow(runStyle->decorationBackground(int(context.line)));
        }
    }
    HighlightLayers* layers = m_document->highlights.get();
    if (!layers)
        return;
    // Layers are visited in their own order, so a later layer's line colour covers an earlier
    // one's. Runs are read up to the start of the next line.
    for (HighlightLayers::Layer* layer : layers->Order()) {
        int64_t run = layer->RunFromPosition(context.lineStart);
        for (; run < layer->Runs() && layer->RunStart(run) < context.nextLineStart; ++run) {
            // The low six bits of a layer value hold the decoration kind, and the style's name is
            // looked up from the same value. A value without a name is skipped rather than drawn
            // in the default style.
            const uint32_t value = layer->ValueAt(layer->RunStart(run));
            if ((value & 0x3F) != TextStyle::LineBackground)
                continue;
            const QByteArray name = layers->StyleNameOf(value);
            if (name.isEmpty())
                continue;
            fillRow(style(name.constData())->decorationBackground(int(context.line)));
        }
    }
}

// Collects and draws in one go, for the hex character column, whose fills play no part in working
// out the covered band.
void LinePainter::paintSegmentBackgrounds(Surface& surface, LineContext& context, int part) const
{
    std::vector<BackgroundFill> fills;
    segmentBackgrounds(context, part, fills);
    for (const BackgroundFill& fill : fills)
        surface.fillRectangle(fill.rect, fill.colour);
}

// Collects the background fills of one part without drawing them. Column-marker and white-space
// fills are added at once, while a cell's own colour waits in pending so that neighbours can join
// it. The cell colour therefore comes later in the list than the other fills of the same cell and
// is painted over them.
void LinePainter::segmentBackgrounds(LineContext& context, int part, std::vector<BackgroundFill>& fills) const
{
    ViewStyle& view = *context.viewStyle;
    QRectF band = context.rect;
    // The inset shortens the cells at top and bottom. With an inset other than zero they no longer
    // fill the row's height, so coveredByCells finds no band.
    if (m_editor->viewMode() == ViewMode::Text)
        band.adjust(0, m_inset, 0, -m_inset);
    TextStyle* marker = style("line.columnMarker");
    TextStyle* white = style("text.whiteSpace");
    TextStyle* selectionStyle = style("text.selection");
    TextStyle* hexColumn = style("hex.column");
    const bool reverse = m_editor->viewMode() == ViewMode::Terminal && m_editor->invertedColours();
    const bool attributes = m_document->attributeRuns != nullptr;
    double lastRight = context.rect.left();
    QRectF pending; // the cells' fill not yet added
    QColor pendingColour;
    for (size_t i = 0; i < context.segments.size(); ++i) {
        const PaintSegment& segment = context.segments[i];
        if (segment.hexPart != part)
            continue;
        const SelectionPosition start = context.segmentStart(context.segments, i);
        const QRectF cell(QPointF(segment.left, band.top()), QPointF(segment.right, band.bottom()));
        // Remembered even for segments that get no fill, because the line-ending background starts
        // where the last segment ends.
        lastRight = segment.right;
        // Marker style 1 tints everything from the marker's position to the end of the text; style
        // 0 is drawn as lines in paintColumnMarkers.
        if (view.columnMarkerVisible && view.columnMarkerStyle == 1 && marker->sets(TextStyle::Background)
            && start.position >= context.columnMarkerPos())
            fills.push_back({cell, marker->background(0), false});
        const int t = lexerTokenIndex(start.position, segment.style->data().background.size());
        if (view.whiteSpaceVisibility != Nowhere && white->sets(TextStyle::Background)
            && isWhiteSpaceVisible(context, segment, start.position))
            fills.push_back({cell, white->background(t), false});
        if (segment.kind != PaintSegment::Text)
            continue;
        // Later assignments win: hex selection or column colour first, then the style's
        // background, then reversed colours, then the cell's attributes. A colour that stays
        // invalid means no fill.
        QColor colour;
        if (context.hexView && part == 1 && context.rangeInSelection(context.charRangeAt(start.position)))
            colour = selectionStyle->decorationBackground(0);
        if (context.hexView && part == 0 && view.alternatingHexColumnColors) {
            // k is the byte's offset in its row. The segment that ends on a whole byte is its last
            // digit and takes an index two higher: for byte 3 the earlier digit uses index 3 and
            // the last one index 5.
            const int64_t k = start.position - context.lineStart;
            const bool lastDigit = segment.end.virtualSpace == 0;
            colour = hexColumn->background(int(lastDigit ? k + 2 : k));
        }
        if (segment.style->sets(TextStyle::Background))
            colour = segment.style->background(t);
        if (reverse)
            colour = segment.style->foreground(t);
        if (attributes) {
            const uint64_t a = segment.attribute;
            // Bit 0x80 swaps the two colours, so in reversed mode it leads back to the style's
            // background. The cell's own text colour, present if 0x4000 is set, then serves as the
            // background. paintText makes the opposite choice from the same bits, and the two must
            // stay in step.
            if (a & 0x80) {
                colour = reverse ? segment.style->background(t) : segment.style->foreground(t);
                if (a & 0x4000)
                    colour = rgbOf(a, 16);
            } else if (a & 0x8000) {
                colour = rgbOf(a, 40);
            }
        }
        // Leaving a cell out also ends the joining: the next cell's left edge no longer meets the
        // right edge of pending.
        if (!colour.isValid())
            continue;
        // Neighbours of one colour (a terminal's run of cells cut by wide characters) are filled
        // as one rectangle; only where they meet on a whole pixel, so that the pixels are those
        // of filling them one by one.
        if (pending.isValid() && colour == pendingColour && pending.right() == cell.left()
            && std::floor(cell.left()) == cell.left()) {
            pending.setRight(cell.right());
            continue;
        }
        if (pending.isValid())
            fills.push_back({pending, pendingColour, true});
        pending = cell;
        pendingColour = colour;
    }
    // The last band has no successor to push it out, so it is added here.
    if (pending.isValid())
        fills.push_back({pending, pendingColour, true});
    // Lets the style of the line's last character colour the rest of the row, from the end of the
    // text to the right edge and over the full height. The comparison excludes a line of no
    // length, which has no last character.
    if (part == 0 && !context.hexView && context.nextLineStart - 1 >= context.lineStart) {
        TextStyle* ending = view.StyleAt(context.nextLineStart - 1);
        if (ending && ending->decorationStyle() == TextStyle::LineEndingBackground
            && ending->sets(TextStyle::DecorationBackground))
            fills.push_back({QRectF(QPointF(lastRight, context.rect.top()), context.rect.bottomRight()),
                             ending->decorationBackground(int(context.line)), false});
    }
}

void LinePainter::paintCaretLine(Surface& surface, LineContext& context) const
{
    // A terminal screen's rows are painted by the program that runs in it: a fill over the
    // cursor's row would hide the backgrounds and reverse video it drew there.
    if (!context.viewStyle->highlightCaretLine || m_editor->selectionHidden()
        || m_editor->viewMode() == ViewMode::Terminal)
        return;
    // While something is being dragged the highlight follows the drop position instead of the
    // caret.
    const SelectionPosition& drag = m_editor->dragPosition();
    const SelectionPosition& caret = drag.IsValid() ? drag : m_editor->selection().Main().caret;
    if (m_lines->lineFromPosition(caret) != context.line)
        return;
    TextStyle* highlight = style("line.highlight");
    if (!highlight->sets(TextStyle::Background))
        return;
    // Widened to the left by the margin so that the highlight has no gap before the text.
    surface.fillRectangle(context.rect.adjusted(-m_editor->viewStyle().leftMarginWidth, 0, 0, 0),
                          highlight->background(int(context.line)));
}

// Outlines the search scope first and the selections over it. The scope is drawn before the
// hidden-selection test, so it stays visible when the selection is hidden.
void LinePainter::paintSelections(LineContext& context) const
{
    TextStyle* selectionStyle = style("text.selection");
    const int code = selectionStyle->decorationStyle();
    // A decoration code outside the range from Box to DottedBox can't be drawn as an outline, so
    // RoundBox stands in for it.
    const int kind = code >= TextStyle::Box && code <= TextStyle::DottedBox ? code : TextStyle::RoundBox;
    const int l = int(context.line);
    if (SearchScope* scope = m_editor->searchScope()) {
        const QColor base = selectionStyle->decorationBackground(l);
        // An integer brightness whose weights add up to 32, so the shift by 5 divides them out.
        // Pure red gives 11 * 255 >> 5 = 87, which is then lightened. The alpha of the selection
        // colour is kept.
        const int g = (11 * base.red() + 16 * base.green() + 5 * base.blue()) >> 5;
        QColor grey(g, g, g, base.alpha());
        grey = grey.lighter(160);
        for (const SelectionRange& range : scope->ranges)
            if (range.caret.IsValid() && range.anchor.IsValid())
                drawRangeOutline(context, range, kind, Qt::transparent, grey);
    }
    if (m_editor->selectionHidden())
        return;
    QColor outline = selectionStyle->decorationForeground(l);
    QColor fill = selectionStyle->decorationBackground(l);
    if (m_editor->HasFindPattern()) {
        // The selection is the match found last: drawn whole and outlined against the text's
        // background, it stands out from the other matches with or without the focus.
        const QColor base = outline.alpha() == 0 ? fill : outline;
        outline = base.lightness() < 128 ? base.lighter(220) : base.darker(190);
    } else if (!m_editor->HasFocus()) {
        // Lighter by letting half of what lies beneath show through: a light colour made
        // lighter turns white and would hide the found text under a match selected while the
        // find field has the focus. A style without an outline colour is outlined in its fill.
        outline = outline.alpha() == 0 ? fill : outline.darker(200);
        fill.setAlphaF(fill.alphaF() / 2);
    }
    for (const SelectionRange& range : context.ranges)
        if (!range.Empty())
            drawRangeOutline(context, range, kind, outline, fill);
}

// Draws the markers as lines one pixel wide. It takes a bare rectangle rather than a context, so
// the area below the last line can use it too.
void LinePainter::paintColumnMarkers(Surface& surface, const QRectF& rect) const
{
    ViewStyle& view = m_editor->viewStyle();
    if (!view.columnMarkerVisible || view.columnMarkerStyle != 0)
        return;
    TextStyle* marker = style("line.columnMarker");
    if (!marker->sets(TextStyle::Background))
        return;
    int drawn = 0;
    // The columns must be in ascending order, because the first one past the right edge ends the
    // loop. Column 80 with spaces 8 wide, a text start of 40 and a scroll of 100 lands at 640 + 40
    // - 100 = 580.
    for (const int32_t column : view.columnMarkerColumns) {
        const double x = std::floor(double(column) * view.spaceWidth + m_editor->TextStart()
                                    - m_editor->scrollState().horizontalPosition());
        if (x < rect.left())
            continue;
        if (x > rect.right())
            break;
        surface.fillRectangle(QRectF(x, rect.top(), 1, rect.height()), marker->background(drawn++));
    }
}

// Draws a solid line one pixel wide in the style's background colour, then puts foreground dots on
// every second pixel. In a row from 0 to 20 the dots fall on 1, 3 and so on up to 19.
void LinePainter::drawGuideLine(Surface& surface, const QRectF& rect, double x, bool highlighted) const
{
    TextStyle* guide = style(highlighted ? "pair.highlight" : m_editor->hexView() ? "hex.division" : "line.indentGuide");
    surface.fillRectangle(QRectF(x, rect.top(), 1, rect.height()), guide->background(0));
    const QColor dot = guide->foreground(0);
    for (int y = int(rect.top() + 1); y < rect.bottom() + 1; y += 2)
        surface.fillRectangle(QRectF(x, y, 1, 1), dot);
}

// Draws guides on the first display row of a document line; wrapped continuation rows have a
// different start and get none. A blank line has little indentation of its own, so it may borrow
// from the nearest lines with text to keep the guides unbroken.
void LinePainter::paintIndentGuides(Surface& surface, LineContext& context) const
{
    ViewStyle& view = *context.viewStyle;
    if (!view.indentGuideVisible || context.lineStart != m_document->LineStart(context.documentLine))
        return;
    const int32_t docLine = int32_t(context.documentLine);
    int64_t indent = m_document->GetLineIndentation(docLine);
    const PairHighlight& pair = m_editor->pairHighlight();
    if (view.indentGuideStyle != RealGuide && m_document->IsLineBlank(docLine)) {
        // A blank line strictly between the two ends of a highlighted pair is indented at least as
        // far as the pair's guide, so that guide passes through it.
        if (pair.guideColumn > 0 && pair.ranges.size() >= 2) {
            const int64_t first = m_document->LineFromPosition(pair.ranges.front().start);
            const int64_t last = m_document->LineFromPosition(pair.ranges.back().start);
            if (docLine > first && docLine < last)
                indent = std::max<int64_t>(indent, pair.guideColumn);
        }
        // Limits the search to a screenful, and at least 20 lines, in each direction, so a long
        // stretch of blank lines doesn't make painting slow.
        const int64_t window = std::max<int64_t>(20, m_editor->LinesOnScreen(false));
        const int64_t lines = m_document->LineCount();
        for (int64_t above = docLine - 1; above >= 0 && above >= docLine - window; --above) {
            if (m_document->IsLineBlank(above))
                continue;
            // The nearest line with text ends the search whether or not its indentation is used.
            // With LookForwardGuide it counts only if its fold state passes the test.
            if (view.indentGuideStyle != LookForwardGuide || (m_editor->FoldStateOfLine(above, false) & 0xC) == 8)
                indent = std::max(indent, m_document->GetLineIndentation(int32_t(above)));
            break;
        }
        for (int64_t below = docLine + 1; below < lines && below <= docLine + window; ++below) {
            if (m_document->IsLineBlank(below))
                continue;
            indent = std::max(indent, m_document->GetLineIndentation(int32_t(below)));
            break;
        }
        // Guides stop short of the indentation itself, so one more level is added to include it.
        // With an indentation of 4 and a width of 4, levels rises from 1 to 2 and the guide at
        // column 4 is drawn.
        indent += m_document->IndentWidth();
    }
    const double size = double(m_document->IndentWidth());
    const double step = size * view.spaceWidth;
    // An indent width of 0 makes the step 0 and returns here, before either value is used as a
    // divisor.
    if (step <= 0)
        return;
    // A partly filled level counts: an indentation of 6 with a width of 4 gives 2 levels, at
    // columns 0 and 4.
    const int64_t levels = int64_t(std::ceil(double(indent) / size));
    double pairOffset = 0;
    if (pair.guideColumn != -1 && pair.ranges.size() >= 2 && context.hasBreak
        && context.lineStart > pair.ranges.front().start && context.lineStart < pair.ranges.back().start)
        pairOffset = double(pair.guideColumn) * view.spaceWidth;
    const QRectF& rect = context.rect;
    // Starts near the left edge instead of at column 0. A scroll of 100 with a step of 32 begins
    // at k = 2, and guides still at or left of the edge are skipped. The small addend absorbs
    // rounding just below a whole multiple.
    for (int64_t k = int64_t((context.scrollX + 0.0001) / step) - 1; k < levels; ++k) {
        const double x = std::floor(context.originX + step * double(k));
        if (x <= rect.left())
            continue;
        if (x > rect.right())
            break;
        drawGuideLine(surface, rect, x, pairOffset > 0 && x == context.originX + pairOffset);
    }
}

// Separates groups of bytes in the hex column, and that column from the characters beside it.
void LinePainter::paintHexDivisions(Surface& surface, LineContext& context) const
{
    ViewStyle& view = *context.viewStyle;
    const QRectF& rect = context.rect;
    const int32_t d = view.hexDivisionColumns;
    // At least 1, because it is used as a divisor below.
    const int64_t perRow = std::max<int64_t>(1, m_lines->fixedLength());
    if (d > 0) {
        for (const PaintSegment& segment : context.segments) {
            // An end without virtual space means the byte is complete, so no line can fall between
            // its digits.
            if (segment.hexPart != 0 || segment.end.virtualSpace != 0)
                continue;
            const int64_t b = segment.end.position - context.lineStart;
            // b counts the bytes up to this point. With groups of 4 in rows of 16, lines follow
            // bytes 4, 8 and 12, but not 16, where the row ends.
            if (b % d != 0 || b % perRow == 0)
                continue;
            const double x = std::floor(segment.right + m_editor->HexGapWidth(segment.end) / 2);
            if (x >= rect.left() && x <= rect.right())
                drawGuideLine(surface, rect, x, false);
        }
    }
    const double x = m_editor->HexAreaWidth() + context.originX - 2.0 * view.spaceWidth;
    if (x >= rect.left() && x <= rect.right())
        surface.fillRectangle(QRectF(x, rect.top(), 1, rect.height()), style("hex.division")->foreground(0));
}

// Judges a segment by its first character and its start position. The test for empty text protects
// the access to that character, here and in paintWhiteSpace, which runs only after this returned
// true.
bool LinePainter::isWhiteSpaceVisible(LineContext& context, const PaintSegment& segment, int64_t start) const
{
    if (segment.text.isEmpty() || segment.kind == PaintSegment::Representation || segment.kind == PaintSegment::Folded)
        return false;
    const QChar first = segment.text.at(0);
    if (first != QLatin1Char('\t') && first != QLatin1Char(' '))
        return false;
    switch (context.viewStyle->whiteSpaceVisibility) {
    case Anywhere:
        return true;
    case LeadingPosition:
        return start < context.indentEndPos();
    case TrailingPosition:
        return start >= context.trailingStartPos();
    case SelectedPosition:
        for (const SelectionRange& range : context.ranges)
            if (range.Contains(SelectionPosition(start)))
                return true;
        return false;
    default:
        return false;
    }
}

// Draws text in a filled round box. The box ends half a descent below the baseline and is as high
// as the font's ascent without its internal leading. With a line ascent of 15, a descent of 4, a
// font ascent of 12 and a leading of 2 it spans 7 to 17 below the row's top. The extra pixel on
// the left keeps neighbouring boxes apart.
void LinePainter::drawControlBlob(Surface& surface, const QRectF& rect, double left, double right, const QString& text,
                                  const QColor& textColour, const QColor& fill) const
{
    ViewStyle& view = m_editor->viewStyle();
    TextStyle* control = style("text.controlChar");
    const QFont& font = control->font();
    const double bottom = rect.top() + view.ascent + view.descent / 2;
    const double top = bottom - std::floor(surface.ascent(font) - surface.internalLeading(font));
    surface.drawRoundRectangle(QRectF(QPointF(left + 1, top), QPointF(right, bottom)), Qt::transparent, fill);
    surface.drawTextTransparent(QRectF(QPointF(left + 1, rect.top()), QPointF(right, rect.bottom())), font,
                                rect.top() + view.ascent, text, textColour);
}

void LinePainter::paintWhiteSpace(Surface& surface, LineContext& context, const PaintSegment& segment) const
{
    ViewStyle& view = *context.viewStyle;
    TextStyle* white = style("text.whiteSpace");
    const QColor pen = white->foreground(0);
    const QRectF& rect = context.rect;
    if (segment.text.at(0) == QLatin1Char('\t')) {
        const int y = int(rect.top() + view.lineHeight / 2);
        // a is half the arrowhead's height and h the x where its strokes end. A row from 0 to 20
        // with a descent of 4 gives a = 4. For a tab from 30 to 35, h would be 29, so a shrinks to
        // 3 and h becomes 30: the head stays inside the tab and keeps its slope.
        int a = int((rect.bottom() - view.descent - (rect.top() + 4)) / 3);
        int h = int(segment.right - 2 - a);
        if (h <= segment.left + 1) {
            a -= int(segment.left) - h;
            h = int(segment.left);
        }
        surface.setPen(pen, 1, Qt::SolidLine);
        // A tab no wider than 4 pixels has no room for the shaft and gets the head alone.
        if (segment.right - 2 > segment.left + 2) {
            surface.moveTo(segment.left + 2, y);
            surface.lineTo(segment.right - 2, y);
        }
        surface.moveTo(segment.right - 2, y);
        surface.lineTo(h, y - a);
        surface.moveTo(segment.right - 2, y);
        surface.lineTo(h, y + a);
        return;
    }
    const double cx = std::floor((segment.left + segment.right) / 2 + 1);
    const double cy = std::floor((rect.top() + rect.bottom()) / 2);
    // The dot scales with the smallest of row height, segment width and space width. The division
    // is between integers, so the radius stays 1 until that size reaches 24, where it becomes 2.
    const int e = std::min({int(rect.height()), int(segment.right - segment.left), int(view.spaceWidth)});
    const double r = std::max(1, e / 12);
    surface.drawEllipse(QRectF(cx - r, cy - r, 2 * r, 2 * r), pen, pen);
}

// Draws the text of one part, segment by segment. The colour is settled first, from style,
// attributes and block caret; then the kind of segment decides how it is drawn, and white-space
// marks come last, on top.
void LinePainter::paintText(Surface& surface, LineContext& context, int part) const
{
    ViewStyle& view = *context.viewStyle;
    const QRectF& rect = context.rect;
    const bool reverse = m_editor->viewMode() == ViewMode::Terminal && m_editor->invertedColours();
    const bool attributes = m_document->attributeRuns != nullptr;
    const bool blockCaret = view.caretShape == BlockCaret && caretBlinkVisible();
    TextStyle* caretStyle = style("line.caret");
    TextStyle* defaultStyle = style("text.default");
    TextStyle* white = style("text.whiteSpace");
    const double baseline = rect.top() + view.ascent;
    for (size_t i = 0; i < context.segments.size(); ++i) {
        const PaintSegment& segment = context.segments[i];
        if (segment.hexPart != part)
            continue;
        const SelectionPosition start = context.segmentStart(context.segments, i);
        TextStyle* segmentStyle = segment.style;
        const int t = lexerTokenIndex(start.position, segmentStyle->data().foreground.size());
        QColor f = reverse ? segmentStyle->background(t) : segmentStyle->foreground(t);
        const uint64_t a = attributes ? segment.attribute : 0;
        if (attributes) {
            // The counterpart of the choice in segmentBackgrounds: with 0x80 the text takes the
            // cell's background colour from bit 40, otherwise its own from bit 16. Brightening and
            // hiding come afterwards, so they apply to whichever colour was chosen.
            if (a & 0x80) {
                f = reverse ? segmentStyle->foreground(t) : segmentStyle->background(t);
                if (a & 0x8000)
                    f = rgbOf(a, 40);
            } else if (a & 0x4000) {
                f = rgbOf(a, 16);
            }
            if (a & 0x08)
                f = f.lighter(150);
            if (a & 0x100)
                f = Qt::transparent;
        }
        const QRectF cell(QPointF(segment.left, rect.top()), QPointF(segment.right, rect.bottom()));
        // The block caret is filled here, beneath its character, which then takes the default
        // background colour so that it stands out from the fill.
        if (blockCaret && context.segmentHasCaret(start, part)) {
            surface.fillRectangle(cell, caretStyle->foreground(0));
            f = defaultStyle->background(0);
        }
        if (segment.kind == PaintSegment::Representation) {
            // The colours change places: the style's foreground fills the box and its background
            // draws the text.
            drawControlBlob(surface, rect, segment.left, segment.right, segment.text, segmentStyle->background(0),
                            segmentStyle->foreground(0));
            continue;
        }
        if (segment.kind == PaintSegment::Folded) {
            TextStyle* folded = style("text.folded");
            const int code = folded->decorationStyle();
            const int kind = code >= TextStyle::Box && code <= TextStyle::DottedBox ? code : TextStyle::RoundBox;
            // The outline goes down before the text, which is drawn over it further below.
            SelectionRange range(start, segment.end, 0);
            drawRangeOutline(context, range, kind, folded->decorationForeground(0), folded->decorationBackground(0));
        }
        // Glyph runs are placed from the line's origin rather than from the cell, since visual
        // order can differ from the order of the segments.
        if (context.bidi && segment.kind != PaintSegment::Folded) {
            surface.drawGlyphRuns(QPointF(context.originX, baseline),
                                  context.bidi->glyphRuns(start.position, segment.end.position), f);
        } else if (!attributes) {
            drawSegmentText(surface, cell, segmentStyle->font(), baseline, segment.text, f);
        } else {
            bool draw = true;
            if (a & BlinkingTextAttribute) {
                // Reported before the phase is checked, so the editor learns of blinking text even
                // when this pass leaves it out.
                m_editor->setBlinkingText(true);
                draw = m_editor->textBlinkVisible();
            }
            if (draw) {
                // Most cells have no lines: their style's font serves as it is, uncopied.
                const QFont& styleFont = segmentStyle->font();
                // The cell's bits replace the style's lines completely: a style that underlines
                // loses its underline in a cell without 0x20.
                const bool strikeOut = a & 0x200;
                const bool overline = a & 0x400;
                const bool underline = a & 0x20;
                std::optional<QFont> withLines; // a QFont made empty copies the application's font
                if (styleFont.strikeOut() != strikeOut || styleFont.overline() != overline
                    || styleFont.underline() != underline) {
                    withLines.emplace(styleFont);
                    withLines->setStrikeOut(strikeOut);
                    withLines->setOverline(overline);
                    withLines->setUnderline(underline);
                }
                const QFont& font = withLines ? *withLines : styleFont;
                // Bold is drawn twice, a pixel apart, where the font has no bold of its own.
                // Blinking text blinks instead of standing out this way.
                if ((a & 0x04) && font.weight() <= 57)
                    drawSegmentText(surface, cell.translated(1, 0), font, baseline, segment.text, f);
                if (a & 0x3000)
                    surface.drawTextDoubleHeight(cell, font, view.ascent, segment.text, f, a & 0x1000);
                else
                    drawSegmentText(surface, cell, font, baseline, segment.text, f);
            }
        }
        if (view.whiteSpaceVisibility != Nowhere && white->sets(TextStyle::Foreground)
            && isWhiteSpaceVisible(context, segment, start.position))
            paintWhiteSpace(surface, context, segment);
    }
}

// Chooses how a piece of text is drawn. Outside a terminal, or when its first and last units are
// plain ASCII, it is fitted to the cell as a whole; otherwise it is treated as one character on
// the grid.
void LinePainter::drawSegmentText(Surface& surface, const QRectF& cell, const QFont& font, double baseline,
                                  const QString& text, const QColor& colour) const
{
    // On a terminal's grid a segment of other than plain ASCII is one character in its cells.
    if (m_editor->viewMode() != ViewMode::Terminal || text.isEmpty()
        || (text.front().unicode() < 0x7F && text.back().unicode() < 0x7F)) {
        // An emoji sequence is measured in the colour emoji font: it is drawn in it too.
        const QFont* emoji = EmojiPresentation::wanted(text.constData(), text.size()) ? EmojiPresentation::fontFor(font)
                                                                                         : nullptr;
        surface.drawTextFitted(cell, emoji ? *emoji : font, baseline, text, colour);
        return;
    }
    // This is a single UTF-16 unit. A character made of a surrogate pair has size 2, so it can't
    // match the box-drawing test and is drawn as text.
    const uint32_t first = text.front().unicode();
    if (text.size() == 1 && BoxDrawing::covers(first))
        BoxDrawing::draw(surface, cell, first, colour);
    else
        surface.drawTextInCells(cell, font, baseline, text, colour);
}

// Sets the line-end boxes side by side after the text. A segment's right serves as its width here:
// from x = 100, widths of 20 and 24 give boxes at 100 to 120 and 120 to 144. Boxes left of the row
// aren't drawn but still move x on.
void LinePainter::paintLineEnds(Surface& surface, LineContext& context) const
{
    if (!context.viewStyle->eolVisible)
        return;
    double x = context.lineEndX();
    for (const PaintSegment& segment : context.eolSegments) {
        if (x > context.rect.right())
            break;
        const double right = x + segment.right;
        if (right >= context.rect.left())
            drawControlBlob(surface, context.rect, x, right, segment.text, segment.style->background(0),
                            segment.style->foreground(0));
        x = right;
    }
}

// Draws a bent arrow at the wrap width, or after the text if that reaches further. In a row 20
// high g is 4, so the tip lies 14 below the top, the head opens 4 up and down, and the stem rises
// 8 before turning left.
void LinePainter::paintWrapSymbol(Surface& surface, LineContext& context) const
{
    ViewStyle& view = *context.viewStyle;
    if (!view.wrapSymbolVisible)
        return;
    const QRectF& rect = context.rect;
    const double x = std::max(context.lineEndX(), context.originX + m_lines->wrapWidth());
    const double w = view.aveCharWidth - 4;
    const double h = rect.height();
    const double g = h / 5;
    const double y0 = rect.top() + h / 2 + g;
    surface.setPen(style("line.wrapSymbol")->foreground(0), 1, Qt::SolidLine);
    surface.moveTo(x + 2, y0);
    surface.lineTo(x + 2 + 2 * w / 3, y0 - g);
    surface.moveTo(x + 2, y0);
    surface.lineTo(x + 2 + 2 * w / 3, y0 + g);
    surface.moveTo(x + 2, y0);
    surface.lineTo(x + 2 + w, y0);
    surface.lineTo(x + 2 + w, y0 - 2 * g);
    surface.lineTo(x + 1, y0 - 2 * g);
}

// Fills the space below the last line. rect must begin where the next line would, because
// input-method rows are placed by their distance from its top.
void LinePainter::paintAfterLastLine(Surface& surface, const QRectF& rect)
{
    ++afterLastLinePaints;
    if (!m_editor->viewStyle().theme())
        return;
    surface.fillRectangle(rect, style("text.default")->background(0));
    if (!m_editor->hexView())
        paintColumnMarkers(surface, rect);
    // Input-method rows that continue below the last display line.
    Preedit& preedit = m_editor->preedit();
    if (preedit.cells().empty())
        return;
    const int64_t caretLine = m_lines->lineFromPosition(m_editor->selection().Main().caret);
    const int64_t rows = preedit.lastRow() + 1;
    const int64_t count = m_lines->lineCount();
    const double height = m_editor->LineHeight();
    for (int64_t k = 1; k < rows; ++k) {
        const int64_t line = caretLine + k;
        if (line < count)
            continue;
        const QRectF row(rect.left(), rect.top() + double(line - count) * height, rect.width(), height);
        LineContext context(m_editor, &surface, line, row);
        context.buildSegments();
        paintPreedit(surface, context);
        paintPreeditCaret(surface, context);
    }
}
