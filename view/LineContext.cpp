#include "view/LineContext.h"

#include "theme/CharMetrics.h"
#include "theme/TextStyle.h"
#include "theme/Theme.h"
#include "document/AttributeRuns.h"
#include "document/Document.h"
#include "editor/Editor.h"
#include "editor/PairHighlight.h"
#include "view/BidiLine.h"
#include "view/DisplayLines.h"
#include "view/LineLayout.h"
#include "view/Preedit.h"
#include "view/ScrollState.h"
#include "view/ViewStyle.h"

#include <algorithm>
#include <cmath>

namespace {

TextStyle* namedStyle(ViewStyle* viewStyle, const char* name)
{
    Theme* theme = viewStyle->theme();
    if (!theme)
        return nullptr;
    TextStyle* style = theme->style(name);
    return style ? style : theme->defaultStyle();
}

// Whether a segment holds only printable ASCII, one cell a character: only such text joins, so
// its first and last characters tell (a character with marks ends in a mark).
bool plainCells(const PaintSegment& segment)
{
    const auto plain = [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; };
    return plain(segment.text.front()) && plain(segment.text.back());
}

uint32_t rotl(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

} // namespace

uint32_t tokenHash(const Document& document, int64_t start, int64_t end)
{
    end = std::min({end, start + 512, document.Length()});
    uint32_t h = 0;
    for (int64_t position = std::max<int64_t>(0, start); position < end; ++position) {
        const uint32_t b = uint32_t(int32_t(int8_t(document.CharAt(position))));
        uint32_t k = b * 0xCC9E2D51u;
        k = rotl(k, 15) * 0x1B873593u;
        h ^= k;
        h = rotl(h, 13) * 5 + 0xE6546B64u;
    }
    return h;
}

LineContext::LineContext(Editor* owner, Surface* target, int64_t displayLine, const QRectF& lineRect)
    : editor(owner)
    , surface(target)
    , viewStyle(&owner->viewStyle())
    , document(owner->document())
    , displayLines(&owner->displayLines())
    , line(displayLine)
    , rect(lineRect)
{
    hexView = editor->hexView();
    wrapPartition = displayLines->wrapMode() != 0;
    documentLine = displayLines->docLineFromDisplay(line);
    scrollX = editor->scrollState().horizontalPosition();
    originX = editor->TextStart() - scrollX;
    if (line >= displayLines->lineCount()) {
        // A row of input-method text below the last display line: no text of its own.
        lineStart = lineEnd = nextLineStart = document->Length();
        leftEdge = rightEdge = SelectionPosition(lineStart);
        mainRange = editor->selection().Main();
        return;
    }
    lineStart = displayLines->lineStart(line);
    lineEnd = displayLines->lineEnd(line);
    nextLineStart = displayLines->lineStart(line + 1);
    hasBreak = displayLines->lineHasBreak(line);
    if (hexView) {
        leftEdge = SelectionPosition(lineStart);
        rightEdge = SelectionPosition(lineEnd);
    } else {
        double x = scrollX;
        leftEdge = displayLines->positionFromX(line, x, 0);
        leftEdge.x = x;
        double right = rect.width() + scrollX;
        rightEdge = displayLines->positionFromX(line, right, 1);
        rightEdge.x = right;
        rightEdge.lineEndFlag = true;
        bidi = displayLines->bidiLine(line);
        if (bidi) {
            // Laid out whole: every segment is built and every caret placed, wherever it lands.
            leftEdge = SelectionPosition(lineStart);
            leftEdge.x = 0;
            rightEdge = SelectionPosition(lineEnd);
            rightEdge.x = bidi->width();
            rightEdge.lineEndFlag = true;
        }
    }

    Selection& selection = editor->selection();
    const SelectionRange& main = selection.Main();
    mainRange = main;
    std::vector<SelectionRange> found;
    selection.RangesBetween(SelectionPosition(lineStart), SelectionPosition(nextLineStart), found);
    for (const SelectionRange& range : selection.ranges) {
        if (&range == &main)
            continue;
        if (range.ContainsInclusive(main.caret) && range.ContainsInclusive(main.anchor) && !range.Empty()) {
            mainCaretInOtherRange = true;
            break;
        }
    }
    selection.NormaliseRanges(found, true);
    const bool lastLine = isLastLine();
    bool mainFound = false;
    for (const SelectionRange& range : found) {
        const SelectionPosition& start = range.Start();
        const SelectionPosition& end = range.End();
        // An end at a wrap point that belongs to the line above, and a start that belongs to the
        // line below, is not on this line.
        if (wrapPartition && end.position == lineStart && end.lineEndFlag)
            continue;
        if (start.position == nextLineStart && !lastLine
            && (!wrapPartition || (!start.lineEndFlag && start.position == lineEnd)))
            continue;
        if (wrapPartition && start.lineEndFlag && start.position == nextLineStart && start.position == lineStart)
            continue;
        if (range.ContainsInclusive(main.caret))
            mainFound = true;
        ranges.push_back(range);
    }
    if (main.IsValid() && !mainFound && containsPosition(main.caret))
        ranges.push_back(SelectionRange(main.caret));
    if (hasBreak) {
        for (const SelectionRange& range : ranges) {
            for (const SelectionPosition* end : {&range.caret, &range.anchor})
                if (end->position == lineEnd)
                    maxVirtualSpace = std::max(maxVirtualSpace, end->virtualSpace);
        }
    }
}

LineContext::~LineContext() = default;

bool LineContext::isLastLine() const { return line + 1 >= displayLines->lineCount(); }

void LineContext::buildSegments()
{
    if (!segmentsDirty)
        return;
    segmentsDirty = false;
    const bool belowText = line >= displayLines->lineCount();
    if (hexView && !belowText)
        buildHexSegments();
    else if (!belowText)
        buildTextSegments();
    buildPreeditSegments();
}

bool LineContext::canJoin(const PaintSegment& segment, int64_t start) const
{
    if (segments.empty() || segment.kind != PaintSegment::Text)
        return false;
    const PaintSegment& previous = segments.back();
    if (previous.kind != PaintSegment::Text || previous.style != segment.style || previous.attribute != segment.attribute)
        return false;
    // On a terminal's grid only ASCII in a font of one advance joins: fitted as a whole it still
    // lands on the cells. Every other character is drawn in its own cells.
    const bool grid = editor->viewMode() == ViewMode::Terminal;
    if (grid && (!plainCells(previous) || !plainCells(segment) || segment.style->metrics()->uniformWidth() < 0))
        return false;
    // Tabs always stand alone (plain cells hold none: a segment of them is not searched); spaces
    // too while white space is shown (each gets its dot).
    const bool spacesApart = viewStyle->whiteSpaceVisibility != 0;
    // A tab is an item of its own and never joins, so a segment holding one starts with it: its
    // first character tells, without searching a long segment at every join.
    const auto apart = [grid, spacesApart](const QString& text) {
        return (!grid && text.at(0) == QLatin1Char('\t')) || (spacesApart && text.at(0) == QLatin1Char(' '));
    };
    if (apart(previous.text) || apart(segment.text))
        return false;
    // A caret's character is a segment of its own, so a block caret fills exactly its cell:
    // nothing joins it from the left or from the right.
    const int64_t previousStart = segmentStart(segments, segments.size() - 1).position;
    const auto caretAt = [this](int64_t position) {
        if (editor->viewMode() == ViewMode::Terminal)
            return editor->terminalCaret().position == position;
        for (const SelectionRange& range : ranges)
            if (range.caret.position == position)
                return true;
        return false;
    };
    return !caretAt(start) && !caretAt(previousStart);
}

void LineContext::buildTextSegments()
{
    LineLayout layout(editor, 1);
    const bool grid = editor->viewMode() == ViewMode::Terminal;
    if (rightEdge.position >= leftEdge.position) {
        // Most of a line's items join: room for one segment per few of them.
        segments.reserve(size_t(std::clamp<int64_t>((rightEdge.position - leftEdge.position) / 2, 4, 1024)));
        int64_t position = leftEdge.position;
        int64_t x = int64_t(leftEdge.x < 0 ? 0 : leftEdge.x);
        const int64_t limit = lineEnd;
        bool previousCluster = false;
        while (position < limit) {
            const int64_t itemStart = position;
            const int64_t after = layout.next(position, limit, x);
            const int64_t reached = std::max(layout.reached(), position + 1);
            PaintSegment segment;
            segment.text = layout.itemText();
            segment.style = layout.style();
            switch (layout.kind()) {
            case LineLayout::ControlChar:
                segment.kind = PaintSegment::Representation;
                segment.style = namedStyle(viewStyle, "text.controlChar");
                break;
            case LineLayout::FoldedText:
                segment.kind = PaintSegment::Folded;
                segment.style = namedStyle(viewStyle, "text.folded");
                break;
            case LineLayout::PairText:
                segment.kind = PaintSegment::Pair;
                segment.style = namedStyle(viewStyle, editor->pairHighlight().styleName);
                break;
            case LineLayout::HotSpot:
                segment.kind = PaintSegment::HotSpot;
                segment.style = namedStyle(viewStyle, "text.hotSpot");
                break;
            default:
                segment.kind = PaintSegment::Text;
                if (!segment.style)
                    segment.style = viewStyle->StyleAt(position);
                break;
            }
            segment.attribute = attributeAt(position);
            segment.left = originX + double(x);
            segment.right = originX + double(after);
            segment.end = SelectionPosition(reached);
            position = reached;
            x = after;
            const bool beyond = segment.right > rect.right() && !bidi;
            // A character of several units (an emoji sequence, a letter with marks) is drawn
            // alone, fitted to its own width: joined, the fitting would shift the letters around
            // it. A line laid out whole places every glyph itself.
            const bool cluster = !grid && !bidi && segment.text.size() > 1;
            const bool joins = !cluster && !previousCluster;
            previousCluster = cluster;
            if (!segment.text.isEmpty() && segment.style && joins && canJoin(segment, itemStart)) {
                // Consecutive text in one style is drawn as one piece: far fewer drawing calls.
                PaintSegment& previous = segments.back();
                previous.text += segment.text;
                previous.right = segment.right;
                previous.end = segment.end;
            } else if (!segment.text.isEmpty() && segment.style)
                segments.push_back(std::move(segment));
            else if (!segments.empty())
                segments.back().end = SelectionPosition(reached);
            if (beyond)
                break;
            if (grid)
                x = joinPlainCells(layout, position, limit, x);
        }
    }
    if (bidi) {
        for (size_t i = 0; i < segments.size(); ++i) {
            const auto spans = bidi->spans(segmentStart(segments, i).position, segments[i].end.position);
            if (spans.empty())
                continue;
            segments[i].left = originX + spans.front().first;
            segments[i].right = originX + spans.back().second;
        }
    }
    if (hasBreak && viewStyle->eolVisible) {
        int64_t position = lineEnd;
        int64_t x = 0;
        while (position < nextLineStart) {
            const int64_t after = layout.next(position, nextLineStart, x);
            const int64_t reached = std::max(layout.reached(), position + 1);
            PaintSegment segment;
            segment.kind = PaintSegment::Representation;
            segment.text = layout.itemText();
            segment.style = viewStyle->StyleAt(position);
            segment.right = double(after - x);
            segment.end = SelectionPosition(reached);
            eolSegments.push_back(std::move(segment));
            position = reached;
            x = after;
        }
    }
}

int64_t LineContext::joinPlainCells(LineLayout& layout, int64_t& position, int64_t limit, int64_t x)
{
    // Only plain cells join on the grid (canJoin below says so too): after a wide character
    // there is nothing to look at.
    if (segments.empty() || segments.back().end.position != position || position >= limit
        || !plainCells(segments.back()))
        return x;
    PaintSegment& previous = segments.back();
    const int64_t cell = layout.plainCellWidth();
    // Only cells wholly inside the rectangle: the item that crosses its edge ends the line above.
    const int64_t room = cell > 0 ? int64_t(std::floor((rect.right() - originX - double(x)) / double(cell))) : 0;
    int64_t count = std::min(room, layout.plainCells(position, limit, viewStyle->whiteSpaceVisibility == 0));
    // The terminal's cursor stands in a segment of its own.
    const int64_t cursor = editor->terminalCaret().position;
    if (cursor >= position && cursor < position + count)
        count = cursor - position;
    if (count <= 0)
        return x;
    // The bytes join as the items would one by one, when the first one would.
    PaintSegment first;
    first.text = LineLayout::asciiText(document->CharAt(position));
    first.style = layout.style();
    first.attribute = attributeAt(position);
    if (!canJoin(first, position))
        return x;
    char bytes[512];
    while (count > 0) {
        const int64_t chunk = std::min<int64_t>(count, int64_t(sizeof bytes));
        document->GetCharRange(bytes, position, chunk);
        previous.text += QLatin1String(bytes, int(chunk));
        position += chunk;
        x += chunk * cell;
        count -= chunk;
    }
    previous.right = originX + double(x);
    previous.end = SelectionPosition(position);
    return x;
}

uint64_t LineContext::attributeAt(int64_t position)
{
    if (position >= m_attributeStart && position < m_attributeEnd)
        return m_attribute;
    const AttributeRuns* runs = document->attributeRuns.get();
    if (!runs)
        return 0;
    const Uint64RunStyles& values = runs->Values();
    const int run = runs->RunFromPosition(position);
    m_attributeStart = values.RunStart(run);
    m_attributeEnd = values.RunEnd(run);
    m_attribute = values.ValueOfRun(run);
    return m_attribute;
}

void LineContext::buildHexSegments()
{
    double x = 0;
    SelectionPosition position(lineStart);
    TextStyle* byteStyle = namedStyle(viewStyle, "text.default");
    while (position.position < lineEnd) {
        QString text;
        const double width = editor->HexDigitCell(position, &text);
        PaintSegment segment;
        segment.text = text;
        // Byte cells show bytes, not tokens: a grammar's colours belong to the text column.
        segment.style = byteStyle;
        segment.left = originX + x;
        segment.right = segment.left + width;
        segment.end = position;
        segment.hexPart = 0;
        x += width;
        if (position.virtualSpace == 0)
            x += editor->HexGapWidth(position);
        const bool beyond = segment.right > rect.right();
        segments.push_back(std::move(segment));
        if (beyond)
            break;
    }
    // The text column: one cell per byte, as wide as a digit and as the hit test takes it, so that
    // every row's bytes stand under each other. A character shows in the cell of its first byte
    // (the cells of its other bytes stay empty); a byte or character that the document's charset
    // does not decode to a printable character shows as ".".
    x = editor->HexAreaWidth();
    const double cell = editor->AverageCharWidth();
    int64_t at = lineStart;
    while (at < lineEnd) {
        const int64_t next = document->MovePositionOutsideChar(at + 1, 1, false);
        const int64_t end = std::max(at + 1, std::min(next, lineEnd));
        const std::string bytes = document->GetTextRange(at, end);
        QString text = document->DecodeBytes(bytes.data(), int64_t(bytes.size()));
        if (text.isEmpty() || !text.at(0).isPrint() || text.at(0) == QChar::ReplacementCharacter)
            text = QStringLiteral(".");
        TextStyle* style = viewStyle->StyleAt(at);
        PaintSegment segment;
        segment.text = text;
        segment.style = style;
        segment.left = originX + x;
        segment.right = segment.left + cell;
        segment.end = SelectionPosition(end);
        segment.hexPart = 1;
        x += double(end - at) * cell;
        at = end;
        const bool beyond = segment.right > rect.right();
        if (style)
            segments.push_back(std::move(segment));
        if (beyond)
            break;
    }
}

void LineContext::buildPreeditSegments()
{
    Preedit& preedit = editor->preedit();
    if (preedit.cursor() == 0 || preedit.cells().empty())
        return;
    SelectionPosition caret = mainRange.caret;
    const int64_t caretLine = displayLines->lineFromPosition(caret);
    const double caretX = editor->XOfPosition(caret);
    if (caretX != preedit.originX()) {
        preedit.setXOrigin(caretX);
        preedit.layout();
    }
    const auto& cells = preedit.cells();
    if (line < caretLine || line > caretLine + cells.back().row)
        return;
    const int caretIndex = std::max(0, std::min(preedit.cursor(), int(cells.size())) - 1);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (cells[i].row + caretLine != line)
            continue;
        PaintSegment segment;
        segment.text = cells[i].text;
        segment.style = namedStyle(viewStyle, "text.default");
        segment.preeditDecoration = uint8_t(cells[i].attribute);
        segment.left = originX + double(cells[i].x);
        segment.right = segment.left + cells[i].width;
        if (int(i) == caretIndex)
            preeditCaretSegment = int(preeditSegments.size());
        preeditSegments.push_back(std::move(segment));
    }
}

SelectionPosition LineContext::segmentStart(const std::vector<PaintSegment>& list, size_t index) const
{
    if (index > 0)
        return list[index - 1].end;
    return hexView ? SelectionPosition(lineStart) : SelectionPosition(leftEdge.position);
}

double LineContext::xOfPosition(const SelectionPosition& position, bool virtualSpace)
{
    if (position.position < lineStart || position.position > nextLineStart)
        return -1;
    const bool allowed = editor->VirtualSpaceAllowed(virtualSpace);
    if (position.position > rightEdge.position && rightEdge.virtualSpace == 0 && !hexView)
        return rect.right() + 1;
    double x;
    if (position.position < lineEnd) {
        SelectionPosition plain(position.position, hexView ? position.virtualSpace : 0, position.lineEndFlag);
        x = displayLines->xFromPosition(plain) + originX;
        if (hexView) {
            x = originX;
            for (const PaintSegment& segment : segments)
                if (segment.hexPart == 0 && segment.end <= position)
                    x = segment.right;
        }
    } else {
        // A row that wraps ends where the next begins: its end is taken on this row (the line
        // end flag), not at the next row's left edge, so a selection through it covers it whole.
        SelectionPosition end(lineEnd, 0, !hasBreak && lineEnd > lineStart && lineEnd < document->Length());
        x = displayLines->xFromPosition(end) + originX;
        if (position.position == lineEnd) {
            if (allowed)
                x += double(viewStyle->spaceWidth) * double(position.virtualSpace);
        } else {
            if (allowed)
                x = rect.right() + 1;
            if (hasBreak && viewStyle->eolVisible) {
                buildSegments();
                for (const PaintSegment& segment : eolSegments) {
                    if (segment.end.position > position.position)
                        break;
                    x += segment.right;
                }
            }
        }
    }
    return std::max(x, -32768.0);
}

double LineContext::lineEndX()
{
    SelectionPosition end(lineEnd, std::clamp<int64_t>(maxVirtualSpace, 0, SelectionPosition::MaxVirtualSpace));
    return xOfPosition(end, true);
}

double LineContext::widthAt(const SelectionPosition& position)
{
    if (position.position >= lineEnd)
        return viewStyle->spaceWidth;
    LineLayout layout(editor, 1);
    SelectionPosition plain(position.position);
    const int64_t x = int64_t(displayLines->xFromPosition(plain));
    return double(layout.next(position.position, lineEnd, x) - x);
}

SelectionRange LineContext::clipRangeToLine(const SelectionRange& range) const
{
    SelectionPosition start = range.Start();
    SelectionPosition end = range.End();
    if (start.position > nextLineStart || end.position < lineStart)
        return SelectionRange(SelectionPosition(lineStart), SelectionPosition(lineStart), range.RangeType());
    if (start.position < lineStart)
        start = SelectionPosition(lineStart);
    else if (start.position == lineStart)
        start.lineEndFlag = false;
    if (end.position > nextLineStart) {
        end = SelectionPosition(nextLineStart);
    } else if (end.position == nextLineStart && end.position != document->Length()) {
        end = SelectionPosition(nextLineStart, 0, end.lineEndFlag);
    }
    return SelectionRange(start, end, range.RangeType());
}

SelectionRange LineContext::charRangeAt(int64_t position) const
{
    const int64_t end = document->MovePositionOutsideChar(position + 1, 1, false);
    return SelectionRange(position, std::max(position + 1, end));
}

bool LineContext::rangeInSelection(const SelectionRange& range) const
{
    for (const SelectionRange& selected : ranges) {
        if (hexView && selected.Empty())
            continue;
        if (selected.Start() < range.End() && range.Start() < selected.End())
            return true;
    }
    return false;
}

bool LineContext::containsPosition(const SelectionPosition& position) const
{
    if (position.position >= lineStart && position.position < nextLineStart)
        return true;
    if (position.position == nextLineStart)
        return (wrapPartition && position.lineEndFlag) || isLastLine();
    return false;
}

bool LineContext::segmentHasCaret(const SelectionPosition& start, int hexPart) const
{
    if (editor->viewMode() == ViewMode::Terminal)
        return editor->terminalCursorShown() && editor->terminalCaret().position == start.position
            && editor->terminalCaret().virtualSpace == start.virtualSpace;
    for (const SelectionRange& range : ranges) {
        if (hexView) {
            if (!range.Empty())
                continue;
            if (hexPart == 1) {
                const SelectionRange cell = charRangeAt(start.position);
                if (range.caret.position >= cell.Start().position && range.caret.position < cell.End().position)
                    return true;
                continue;
            }
        }
        if (range.caret.position == start.position && range.caret.virtualSpace == start.virtualSpace)
            return true;
    }
    return false;
}

int64_t LineContext::columnMarkerPos()
{
    if (columnMarkerPosition < 0) {
        const auto& columns = viewStyle->columnMarkerColumns;
        columnMarkerPosition = columns.empty() ? nextLineStart + 1
                                               : document->FindColumn(int32_t(documentLine), *columns.rbegin());
    }
    return columnMarkerPosition;
}

int64_t LineContext::indentEndPos()
{
    if (indentEndPosition < 0)
        indentEndPosition = document->GetLineIndentPosition(int32_t(documentLine));
    return indentEndPosition;
}

int64_t LineContext::trailingStartPos()
{
    if (trailingStartPosition < 0) {
        const int64_t docLineStart = document->LineStart(documentLine);
        const int64_t docLineEnd = document->LineEnd(documentLine);
        trailingStartPosition = document->SkipBlanks(docLineEnd, docLineStart, false);
    }
    return trailingStartPosition;
}
