// Caret units and selection units over every active range of the selection.
#include "editor/CaretMover.h"

#include "document/AsciiUnits.h"
#include "document/Document.h"
#include "document/FoldAnalyzerInterface.h"
#include "document/PairAnalyzerInterface.h"
#include "editor/Editor.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/GraphemeEdges.h"
#include "view/DisplayLines.h"
#include "view/ScrollState.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>

namespace {

// The index is the unit code, so the order has to follow the enumerators and there must be
// UnitCount entries, which is how far UnitCodeForName reads. Names are in lower case because that
// function lowers its input before it compares.
constexpr const char* UnitNames[] = {
    "",          "char",     "wordstart",     "wordend",  "wordpart",    "line",
    "linehome",  "linestart", "lineend",      "page",     "stutteredpage", "paragraph",
    "paragraphcolumn", "fold", "indentation", "pair",     "pairstart",   "pairend",
    "scope",     "documentstart", "documentend",
};

int sign(int64_t n) { return n < 0 ? -1 : n > 0 ? 1 : 0; }

// Units whose step needs the text (not the byte cells of the hex view).
bool needsTextView(int unit)
{
    switch (unit) {
    case CaretMover::WordStart:
    case CaretMover::WordEnd:
    case CaretMover::WordPart:
    case CaretMover::Paragraph:
    case CaretMover::ParagraphColumn:
    case CaretMover::Fold:
    case CaretMover::Indentation:
    case CaretMover::Pair:
    case CaretMover::PairStart:
    case CaretMover::PairEnd:
        return true;
    default:
        return false;
    }
}

// Units that take the whole count in one step.
bool takesWholeCount(int unit)
{
    // Line and Page use the count as a distance, and the boundary units have one target whatever
    // the count. LineHome switches between two places, so repeating it would swing the caret back
    // and forth. The other units are repeated by StepUnit, one step at a time.
    switch (unit) {
    case CaretMover::Line:
    case CaretMover::LineHome:
    case CaretMover::LineStart:
    case CaretMover::LineEnd:
    case CaretMover::Page:
    case CaretMover::PairStart:
    case CaretMover::PairEnd:
    case CaretMover::DocumentStart:
    case CaretMover::DocumentEnd:
        return true;
    default:
        return false;
    }
}

// Reads bits 25 to 27 of a PairPart word, and subkind reads bits 28 to 30: 0x16000000 has category
// 3 and subkind 1.
uint32_t category(uint32_t word) { return (word >> 25) & 7u; }
uint32_t subkind(uint32_t word) { return (word >> 28) & 7u; }

SelectionPosition plain(int64_t at) { return SelectionPosition(at); }

} // namespace

CaretMover::CaretMover(Editor* editor, Document* document, DisplayLines* lines, Selection* selection)
    : m_editor(editor), m_document(document), m_lines(lines), m_selection(selection)
{
}

void CaretMover::reset(Document* document, DisplayLines* lines, Selection* selection)
{
    m_document = document;
    m_lines = lines;
    m_selection = selection;
    // The cached points are positions in the previous document.
    m_foldPoints.reset();
}

int CaretMover::UnitCodeForName(const QByteArray& name)
{
    const QByteArray lowered = name.toLower();
    if (lowered.isEmpty())
        return 0;
    for (int code = 1; code < UnitCount; ++code) {
        if (lowered == UnitNames[code])
            return code;
    }
    return 0;
}

bool CaretMover::AllowedFor(const SelectionRange& range, bool rectangular) const
{
    return m_editor->VirtualSpaceAllowed(rectangular || range.IsRectangle());
}

int64_t CaretMover::LinesPerPage() const
{
    const double height = std::trunc(m_editor->ClientRectangle().height());
    return std::max<int64_t>(1, int64_t(height / m_editor->LineHeight()));
}

SelectionPosition CaretMover::CharStep(SelectionPosition p, int direction, bool allowVirtual) const
{
    const int64_t length = m_document->Length();
    if (m_editor->hexView()) {
        // In the hex view virtualSpace is the digit within a byte, 0 or 1. Forward from byte 5 the
        // caret goes (5, 0), (5, 1), (6, 0), and back the same way. The end of the document has no
        // second digit, so a step forward stays there.
        const int64_t lastDigit = 1;
        if (direction > 0) {
            if (p.virtualSpace < lastDigit && p.position < length)
                return SelectionPosition(p.position, p.virtualSpace + 1);
            return plain(std::min(p.position + 1, length));
        }
        if (p.virtualSpace > 0)
            return SelectionPosition(p.position, p.virtualSpace - 1);
        if (p.position == 0)
            return p;
        return SelectionPosition(p.position - 1, lastDigit);
    }
    if (direction > 0) {
        // At a line end with virtual space allowed the caret goes on into empty columns instead of
        // to the next line. Once MaxVirtualSpace is reached, the next test returns p and the caret
        // stays where it is.
        if (allowVirtual && m_document->IsLineEndPosition(p.position)
            && p.virtualSpace < SelectionPosition::MaxVirtualSpace)
            return SelectionPosition(p.position, p.virtualSpace + 1);
        if (p.virtualSpace > 0 && allowVirtual)
            return p;
        const int64_t next = std::min(m_document->MoveByCharacters(p.position, 1), length);
        // A character step can end between the parts of one grapheme, so the position is moved on
        // to a grapheme edge in the direction of travel.
        return plain(GraphemeEdges::nearestEdge(*m_document, next, 1));
    }
    // Going back leaves virtual space one column at a time, or in a single step to the line end
    // when virtual space is not allowed.
    if (p.virtualSpace > 0)
        return allowVirtual ? SelectionPosition(p.position, p.virtualSpace - 1) : plain(p.position);
    const int64_t previous = std::max<int64_t>(0, m_document->MoveByCharacters(p.position, -1));
    return plain(GraphemeEdges::nearestEdge(*m_document, previous, -1));
}

SelectionPosition CaretMover::LineStep(SelectionPosition p, int64_t lines, bool allowVirtual) const
{
    const int64_t current = m_lines->lineFromPosition(p);
    const int64_t target = std::clamp<int64_t>(current + lines, 0, m_lines->lineCount() - 1);
    if (target == current)
        return p;
    const double x = m_editor->XOfPosition(p);
    SelectionPosition result = m_editor->PositionFromLineX(target, x, 2, allowVirtual);
    // The starting x is carried along instead of the x of the character landed on, so passing
    // through a short line does not lose the column.
    result.x = x;
    return result;
}

SelectionPosition CaretMover::ParagraphColumnStep(SelectionPosition p, int direction, bool allowVirtual) const
{
    const int64_t lastLine = m_document->Lines() - 1;
    // The search starts on the neighbouring line, so a caret already on a paragraph edge moves on
    // to another one. It also ends on the first or last line, whether or not that is an edge.
    int64_t line = std::clamp<int64_t>(m_document->LineFromPosition(p.position) + direction, 0, lastLine);
    while (line > 0 && line < lastLine && !m_document->IsParagraphEdge(line, direction))
        line += direction;
    const int64_t at = direction > 0 ? m_document->LineEnd(line) : m_document->LineStart(line);
    // The edge is found in document lines but LineStep counts display lines, and wrapping or
    // folding makes the two differ, so the distance is measured again in display lines.
    const int64_t lines = m_lines->lineFromPosition(at) - m_lines->lineFromPosition(p);
    return LineStep(p, lines, allowVirtual);
}

SelectionPosition CaretMover::FoldStep(SelectionPosition p, int direction)
{
    // The points are collected on the first fold step and shared by the repeated steps and ranges
    // of one Move or Extend, both of which drop them at the end. The binary searches below need
    // them sorted.
    if (!m_foldPoints) {
        m_foldPoints = std::make_shared<std::vector<int64_t>>();
        std::vector<FoldRange> ranges;
        m_document->FoldRangesBetween(0, m_document->Length(), 0, ranges);
        for (const FoldRange& range : ranges)
            m_foldPoints->push_back(m_document->SkipBlanks(range.blockStart, range.blockEnd, true));
        std::sort(m_foldPoints->begin(), m_foldPoints->end());
    }
    const std::vector<int64_t>& points = *m_foldPoints;
    // Both directions skip a point at the caret itself: with points 10, 40 and 90 and the caret at
    // 40, forward gives 90 and back gives 10. Beyond the outermost point the caret stays.
    if (direction > 0) {
        const auto next = std::upper_bound(points.begin(), points.end(), p.position);
        return next == points.end() ? p : plain(*next);
    }
    const auto next = std::lower_bound(points.begin(), points.end(), p.position);
    return next == points.begin() ? p : plain(*(next - 1));
}

SelectionPosition CaretMover::PairBoundaryStep(SelectionPosition p, bool forward) const
{
    PairQueryResult result;
    m_document->FindPair(p.position, result);
    if (result.parts.size() < 2)
        return p;
    // The entry at or before the caret decides which kinds count.
    const PairPart* deciding = &result.parts.front();
    for (const PairPart& part : result.parts) {
        if (part.start <= p.position)
            deciding = &part;
    }
    std::vector<int64_t> kept;
    // A deciding part of category 3 keeps category 3 parts alone, one of category 4 leaves out
    // subkinds 6 and 7, and others keep the whole list. The filter can drop the deciding part too,
    // so kept may end up empty.
    for (const PairPart& part : result.parts) {
        if (category(deciding->word) == 3 && category(part.word) != 3)
            continue;
        if (category(deciding->word) == 4 && (subkind(part.word) == 6 || subkind(part.word) == 7))
            continue;
        kept.push_back(part.start);
    }
    if (kept.empty())
        return p;
    // The walk wraps around: with starts 10, 30 and 50, forward from 50 gives 10 and back from 10
    // gives 50.
    if (forward) {
        for (int64_t at : kept) {
            if (at > p.position)
                return plain(at);
        }
        return plain(kept.front());
    }
    for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
        if (*it < p.position)
            return plain(*it);
    }
    return plain(kept.back());
}

// Applies a unit once. Line and Page read the size of n, the other units at most its sign. The
// result is raw: StepUnit clamps it and moves it out of folds and split characters.
SelectionPosition CaretMover::StepOnce(SelectionPosition p, int unit, int32_t n, bool allowVirtual)
{
    const int direction = sign(n);
    const int64_t length = m_document->Length();
    switch (unit) {
    case Char:
        return CharStep(p, direction, allowVirtual);
    case WordStart:
        return plain(m_document->NextWordStart(p.position, direction));
    case WordEnd:
        return plain(m_document->NextWordEnd(p.position, direction));
    case WordPart:
        return plain(m_document->MoveByWordPart(p.position, direction));
    case Line:
        return LineStep(p, n, allowVirtual);
    case LineHome: {
        const int64_t line = m_lines->lineFromPosition(p);
        const int64_t start = m_lines->lineStart(line);
        if (m_editor->hexView())
            return plain(start);
        const int64_t end = m_lines->lineEnd(line);
        const AsciiUnits units(*m_document);
        int64_t first = start;
        while (first < end && (units.At(first) == ' ' || units.At(first) == '\t'))
            first += units.Width();
        // Switches between the first character that is not blank and the line start. On a line
        // that starts at 100 with four spaces, the caret goes from 106 to 104, then to 100, then
        // to 104 again.
        return plain(first == p.position && p.virtualSpace == 0 ? start : first);
    }
    case LineStart:
        return plain(m_lines->lineStart(m_lines->lineFromPosition(p)));
    case LineEnd: {
        const int64_t line = m_lines->lineFromPosition(p);
        if (m_editor->hexView()) {
            const int64_t end = m_lines->lineEnd(line);
            // The last place on a hex line is the second digit of its last byte; an empty line has
            // no byte, so its end position is used.
            return end > m_lines->lineStart(line) ? SelectionPosition(end - 1, 1) : plain(end);
        }
        SelectionPosition end = plain(m_lines->lineEnd(line));
        end.lineEndFlag = m_lines->wrapMode() != 0 && m_lines->lineHasBreak(line);
        return end;
    }
    case Page:
        // Each call adds one line to the whole pages: with 30 lines per page, a count of 1 moves
        // 31 lines and a count of -2 moves 61 up. Move and Extend scroll by the same formula, so
        // the view travels as far as the caret is asked to.
        return LineStep(p, int64_t(sign(n)) + int64_t(n) * LinesPerPage(), allowVirtual);
    case StutteredPage: {
        const int64_t line = m_lines->lineFromPosition(p);
        // The first press goes to the edge of the visible lines; a full page follows when the
        // caret is already at or beyond that edge.
        if (direction > 0 && line < m_editor->LastVisibleLine(false))
            return LineStep(p, m_editor->LastVisibleLine(false) - line, allowVirtual);
        if (direction < 0 && line > m_editor->TopLine())
            return LineStep(p, m_editor->TopLine() - line, allowVirtual);
        return LineStep(p, direction + int64_t(direction) * LinesPerPage(), allowVirtual);
    }
    case Paragraph:
        return plain(m_document->MoveByParagraph(p.position, direction));
    case ParagraphColumn:
        return ParagraphColumnStep(p, direction, allowVirtual);
    case Fold:
        return FoldStep(p, direction);
    case Indentation:
        return plain(m_document->MoveByIndentBlock(p.position, direction));
    case Pair: {
        PairQueryResult result;
        m_document->FindPair(p.position, result);
        if (result.status != 0 || result.parts.size() < 2)
            return p;
        const PairPart& first = result.parts.front();
        const PairPart& last = result.parts.back();
        // Jumps between the outer parts, and just from a caret that touches one of them. With
        // parts 10..11 and 13..14, positions 10 and 11 lead to 13, positions 13 and 14 lead to 10,
        // and 12 stays.
        if (first.start <= p.position && p.position <= first.end)
            return plain(last.start);
        if (last.start <= p.position && p.position <= last.end)
            return plain(first.start);
        return p;
    }
    case PairStart:
        return PairBoundaryStep(p, false);
    case PairEnd:
        return PairBoundaryStep(p, true);
    case Scope:
        return plain(m_document->MoveByStyleRun(p.position, direction));
    case DocumentStart:
        return plain(0);
    case DocumentEnd:
        return plain(length);
    default:
        return p;
    }
}

SelectionPosition CaretMover::StepUnit(SelectionPosition position, int unit, int32_t count, bool allowVirtual)
{
    if (unit <= None || unit >= UnitCount || count == 0)
        return position;
    if (needsTextView(unit) && m_editor->viewMode() == ViewMode::Hex)
        return position;
    int64_t n = count;
    const bool whole = takesWholeCount(unit);
    while (n != 0) {
        const SelectionPosition before = position;
        SelectionPosition next = StepOnce(position, unit, int32_t(n), allowVirtual);
        // Saved before the corrections, since plain() builds a new position without this x. The
        // vertical units get it back at the end of the pass, so that the next line step aims at
        // the same column.
        const double x = next.x;
        n = whole ? 0 : n - sign(n);
        next = m_editor->ClampPosition(next);
        // Units that repeat keep their direction through the last step, so that a hex digit
        // step forward ends on the next byte rather than back on the byte it left.
        const int direction = whole ? 0 : sign(count);
        if (next.virtualSpace == 0) {
            int64_t at = next.position;
            // foldedRangeAt can change at, so the comparison shows whether the position has to
            // leave a folded range. Whole-count units pass direction 0.
            if (m_lines->foldedRangeAt(at, direction, 0) != 0 && at != next.position)
                next = plain(at);
            if (!m_editor->hexView() && direction != 0)
                next = m_editor->MovePositionOutsideChar(next, direction, true);
        }
        // In insert mode the hex caret rests on whole bytes. A step forward from (5, 0) reaches
        // (5, 1) and is moved on to byte 6; a step back from byte 6 reaches (5, 1) and falls to
        // byte 5.
        if (m_editor->hexView() && !m_editor->IsOvertype() && next.virtualSpace > 0) {
            if (direction > 0)
                next.position = std::min(next.position + 1, m_document->Length());
            next.virtualSpace = 0;
        }
        if (unit == Line || unit == Page || unit == StutteredPage || unit == ParagraphColumn)
            next.x = x;
        position = next;
        // A step that leads nowhere ends the loop, so a huge count stops at the document's edge
        // instead of running to its end.
        if (position == before)
            break;
    }
    return position;
}

bool CaretMover::RectangleBlocked(const SelectionRange& range, int direction) const
{
    const SelectionPosition& caret = range.caret;
    // Keeps a rectangle's row on its own display line: a further step left from the line start
    // would carry the caret to the line above. To the right just the hex view has a limit, the
    // second digit of the line's last byte.
    if (direction < 0)
        return caret.virtualSpace == 0 && caret.position == m_lines->lineStart(m_lines->lineFromPosition(caret));
    if (m_editor->hexView()) {
        const int64_t line = m_lines->lineFromPosition(caret);
        const int64_t end = m_lines->lineEnd(line);
        return caret.position == end - 1 && caret.virtualSpace >= 1;
    }
    return false;
}

void CaretMover::Move(int unit, int32_t count)
{
    if (unit <= None || unit >= UnitCount || count == 0)
        return;
    {
        EditorUpdateGuard guard(m_editor, EditorUpdateGuard::CaretVisible);
        int64_t n = count;
        const int direction = sign(n);
        // Read before the loops because they can turn the main range plain, and the ranges handled
        // after it would then get another answer on virtual space.
        const bool mainRectangular = m_selection->Main().IsRectangle();
        // A character move first collapses the selection to its edge in the direction of travel,
        // and that uses up one step. With 10..20 selected, one step right ends at 20, and three
        // steps end two characters beyond it.
        if (unit == Char && !m_selection->IsEmpty(true)) {
            for (int64_t i = 0; i < m_selection->Count(); ++i) {
                if (!m_selection->IsActive(i))
                    continue;
                SelectionRange& range = m_selection->Range(i);
                if (range.IsRectangle()) {
                    const double caretX = m_editor->XOfPosition(range.caret);
                    const double anchorX = m_editor->XOfPosition(range.anchor);
                    // A rectangle collapses to the x of its left or right side, taken on the
                    // caret's line, because caret and anchor may sit on different lines and their
                    // positions do not tell which one is further left.
                    const double x = direction < 0 ? std::min(caretX, anchorX) : std::max(caretX, anchorX);
                    SelectionPosition at =
                        m_editor->PositionFromLineX(m_lines->lineFromPosition(range.caret), x, 2, true);
                    at.x = x;
                    range.caret = at;
                } else {
                    range.caret = direction < 0 ? range.Start() : range.End();
                }
            }
            n -= direction;
        }
        for (int64_t i = 0; i < m_selection->Count(); ++i) {
            if (!m_selection->IsActive(i))
                continue;
            SelectionRange& range = m_selection->Range(i);
            const bool rectangle = range.IsRectangle();
            if (n != 0 && !(rectangle && unit == Char && RectangleBlocked(range, direction))) {
                range.caret = StepUnit(range.caret, unit, int32_t(n), AllowedFor(range, mainRectangular));
                // These units can end in front of a line's indentation, so the caret goes on over
                // the blanks, but not past the end of that line.
                if (unit == Paragraph || unit == Indentation) {
                    const int64_t end = m_document->LineEndPosition(range.caret.position);
                    int64_t at = range.caret.position;
                    while (at < end && m_document->IsSpaceAt(at))
                        ++at;
                    if (at != range.caret.position)
                        range.caret = plain(at);
                }
            }
            // Movements within a line keep a rectangle: the anchor gets the caret's x on its own
            // line, which leaves a rectangle of no width over the same lines. Other movements end
            // in a plain caret.
            if (rectangle && (unit == Char || unit == LineHome || unit == LineStart || unit == LineEnd)) {
                const double x = m_editor->XOfPosition(range.caret);
                SelectionPosition anchor =
                    m_editor->PositionFromLineX(m_lines->lineFromPosition(range.anchor), x, 2, true);
                anchor.x = x;
                range.anchor = anchor;
            } else {
                range.SetRangeType(SelectionRange::Plain);
                // Virtual space stays in the hex view, where it is the digit, and in unwrapped
                // text with virtual space enabled. Elsewhere it is dropped, together with the x
                // that belonged to the virtual column.
                const bool keepVirtual =
                    m_editor->hexView() || (m_lines->wrapMode() == 0 && m_selection->virtualSpaceEnabled);
                if (!keepVirtual && range.caret.virtualSpace != 0) {
                    range.caret.virtualSpace = 0;
                    range.caret.x = -1.0;
                }
                range.anchor = range.caret;
            }
        }
        if (unit == Page)
            m_editor->scrollState().scrollVerticalBy(int64_t(sign(count)) + int64_t(count) * LinesPerPage());
    }
    m_foldPoints.reset();
}

void CaretMover::Extend(uint32_t type, int unit, int32_t count)
{
    if (unit <= None || unit >= UnitCount || count == 0)
        return;
    {
        EditorUpdateGuard guard(m_editor, EditorUpdateGuard::CaretVisible);
        const int direction = sign(count);
        for (int64_t i = 0; i < m_selection->Count(); ++i) {
            if (!m_selection->IsActive(i))
                continue;
            SelectionRange& range = m_selection->Range(i);
            // Only the caret moves from here on, apart from the hex snap, so the anchor holds the
            // fixed end of the selection.
            range.SetRangeType(type);
            if (type == SelectionRange::Rectangle && unit == Char && RectangleBlocked(range, direction))
                continue;
            if (unit == Pair || unit == PairStart || unit == PairEnd) {
                // From the end of a closing boundary (or of an opening one, going back) the step
                // starts at that boundary's start.
                PairQueryResult result;
                m_document->FindPair(range.caret.position, result);
                for (const PairPart& part : result.parts) {
                    if (part.end == range.caret.position && category(part.word) != 3
                        && (subkind(part.word) == 3 || (subkind(part.word) == 1 && direction < 0))) {
                        range.caret = plain(part.start);
                        break;
                    }
                }
            }
            const SelectionPosition start = range.caret;
            range.caret = StepUnit(range.caret, unit, count, AllowedFor(range, type == SelectionRange::Rectangle));
            // The Pair step goes to the other end whatever the direction. An extension to the
            // right that would jump from 13 back to 10 is undone, so the caret moves in the
            // requested direction or not at all.
            if (unit == Pair
                && ((direction < 0 && start < range.caret) || (direction > 0 && range.caret < start)))
                range.caret = start;
            m_selection->SnapForHex(range);
            if (type == SelectionRange::Rectangle) {
                // Folds at both corners are opened, so the ends of the rectangle are not left
                // hidden.
                m_lines->expandFoldAt(range.caret.position);
                m_lines->expandFoldAt(range.anchor.position);
            }
        }
        if (unit == Page)
            m_editor->scrollState().scrollVerticalBy(int64_t(sign(count)) + int64_t(count) * LinesPerPage());
    }
    m_foldPoints.reset();
}

bool CaretMover::SelectUnit(int unit)
{
    if (unit < SelectCaret || unit > SelectDocument)
        return false;
    bool changed = false;
    EditorUpdateGuard guard(m_editor, EditorUpdateGuard::CaretVisible);
    for (int64_t i = 0; i < m_selection->Count(); ++i) {
        if (!m_selection->IsActive(i))
            continue;
        SelectionRange& range = m_selection->Range(i);
        SelectionRange widened = RangeForUnit(unit, range);
        // Ranges that would keep their ends and type are skipped, so the result is true just when
        // a selection changed. The widened range is a new object, hence the old id is copied into
        // it before it takes the place of range.
        if (!widened.IsValid() || (widened.Start() == range.Start() && widened.End() == range.End()
                                   && widened.RangeType() == range.RangeType()))
            continue;
        widened.SetId(range.Id());
        range = widened;
        m_lines->expandFoldAt(range.caret.position);
        m_lines->expandFoldAt(range.anchor.position);
        changed = true;
    }
    return changed;
}

int64_t CaretMover::WordRangeStart(int64_t s) const
{
    // A position already on a boundary is returned as it is, so callers that want the previous
    // word step one character back first. WordRangeEnd works the same way forwards.
    while (s > 0 && !m_document->IsWordBoundary(s))
        s = m_document->MoveByCharacters(s, -1);
    return s;
}

int64_t CaretMover::WordRangeEnd(int64_t e) const
{
    const int64_t length = m_document->Length();
    while (e < length && !m_document->IsWordBoundary(e))
        e = m_document->MoveByCharacters(e, 1);
    return e;
}

int64_t CaretMover::IndentOf(int64_t line) const
{
    // Blank lines give -1, below any real indentation, so callers can tell them from unindented
    // lines, which give 0.
    return m_document->IsLineBlank(line) ? -1 : m_document->GetLineIndentation(int32_t(line));
}

SelectionRange CaretMover::RangeForUnit(int unit, const SelectionRange& range)
{
    const int64_t length = m_document->Length();
    // The ends are taken in document order, and the results made from them have the anchor at the
    // start and the caret at the end, whichever way the old range ran.
    int64_t s = range.Start().position;
    int64_t e = range.End().position;
    auto made = [](int64_t anchor, int64_t caret) {
        return SelectionRange(SelectionPosition(anchor), SelectionPosition(caret), SelectionRange::Selecting);
    };
    switch (unit) {
    case SelectCaret: {
        SelectionRange caret(range.caret);
        return caret;
    }
    case SelectWord: {
        s = m_document->MovePositionOutsideChar(s, -1);
        e = m_document->MovePositionOutsideChar(e, -1);
        const bool sBoundary = m_document->IsWordBoundary(s);
        const bool eBoundary = m_document->IsWordBoundary(e);
        if (!sBoundary)
            s = WordRangeStart(s);
        if (!eBoundary)
            e = WordRangeEnd(e);
        // Ends inside a word have just been widened to its boundaries. When both were on
        // boundaries already, a selection takes in the next stretch as well: with boundaries at 0,
        // 3, 4 and 7, selecting 0..3 grows to 0..4 and then to 0..7. A bare caret chooses its side
        // by the character classes around it.
        if (sBoundary && eBoundary) {
            const auto stepForward = [&] { return WordRangeEnd(std::min(length, m_document->MoveByCharacters(e, 1))); };
            if (s != e || s == 0) {
                if (e < length)
                    e = stepForward();
            } else {
                const int cls = m_document->CharacterClassAt(s);
                if (cls == 12 || cls == 8) {
                    e = stepForward();
                } else if (m_document->CharacterClassAt(m_document->MoveByCharacters(s, -1)) == 0) {
                    e = stepForward();
                } else {
                    s = WordRangeStart(m_document->MoveByCharacters(s, -1));
                }
            }
        }
        return made(s, e);
    }
    case SelectDocumentLine: {
        const int64_t lastLine = m_document->LineFromPosition(e);
        // The caret goes to the start of the next line, so the terminator is included. That
        // position belongs to the next line, so repeating adds a line: with lines at 0, 10 and 20,
        // a caret at 5 gives 0..10, then 0..20.
        const int64_t caret = lastLine + 1 >= m_document->Lines() ? length : m_document->LineStart(lastLine + 1);
        return made(m_document->LineStart(m_document->LineFromPosition(s)), caret);
    }
    case SelectDisplayLine: {
        const int64_t lastLine = m_lines->lineFromPosition(e);
        const int64_t caret = lastLine + 1 >= m_lines->lineCount() ? length : m_lines->lineStart(lastLine + 1);
        return made(m_lines->lineStart(m_lines->lineFromPosition(s)), caret);
    }
    case SelectPair:
    case SelectFold: {
        std::vector<std::pair<int64_t, int64_t>> candidates;
        auto collect = [&](int64_t at) {
            if (at < 0 || at > length)
                return;
            if (unit == SelectPair) {
                PairQueryResult result;
                m_document->FindPair(at, result);
                if (result.parts.size() >= 2)
                    candidates.emplace_back(result.parts.front().start, result.parts.back().end);
            } else {
                FoldBlockInfo info;
                m_document->FoldRangeAt(at, info, 0);
                if (info.blockStart >= 0 && info.blockEnd >= info.blockStart)
                    candidates.emplace_back(info.blockStart, info.blockEnd);
            }
        };
        // The places just outside the range are probed too, which finds blocks that touch it from
        // either side.
        collect(s);
        collect(s - 1);
        if (e != s) {
            collect(e);
            collect(e + 1);
        }
        const std::pair<int64_t, int64_t>* best = nullptr;
        for (const auto& candidate : candidates) {
            // The smallest candidate around both ends wins, and its end must lie beyond e. With
            // candidates 5..30 and 10..20, the range 12..15 grows to 10..20; from 10..20 the same
            // candidates give 5..30, so repeating works outwards.
            if (candidate.first <= s && s < candidate.second && candidate.first <= e && e < candidate.second
                && (!best || candidate.second - candidate.first < best->second - best->first))
                best = &candidate;
        }
        if (best)
            return made(best->first, best->second);
        // When no candidate encloses the range, the result spans the range and the candidates
        // found; without candidates the old ends remain.
        int64_t a = s, b = e;
        for (const auto& candidate : candidates) {
            a = std::min(a, candidate.first);
            b = std::max(b, candidate.second);
        }
        return made(a, b);
    }
    case SelectScope: {
        const int64_t anchor = m_document->IsStyleRunBoundary(s) ? s : m_document->MoveByStyleRun(s, -1);
        // The end moves on by a style run even from a run boundary, so repeating extends the
        // selection forwards.
        return made(anchor, m_document->MoveByStyleRun(e, 1));
    }
    case SelectIndentation: {
        const int64_t firstLine = m_document->LineFromPosition(s);
        const int64_t lastLine = m_document->LineFromPosition(e);
        // The shallower of the two end lines sets the level c, and the block reaches over
        // neighbours indented at least that far. With indents 0, 4, 4, 0 and the caret on the
        // third line, c is 4 and the second and third lines are selected. The caret then stands on
        // the fourth line, so the next call works with c 0 and widens further.
        const int64_t c = std::min(IndentOf(firstLine), IndentOf(lastLine));
        int64_t top = firstLine;
        if (c >= 0) {
            for (int64_t line = firstLine - 1; line >= 0; --line) {
                const int64_t indent = IndentOf(line);
                // Blank lines do not end the block in either direction.
                if (indent < 0)
                    continue;
                top = line;
                if (indent < c)
                    break;
            }
        }
        int64_t bottom = lastLine + 1;
        const int64_t lineCount = m_document->Lines();
        while (bottom < lineCount) {
            const int64_t indent = IndentOf(bottom);
            if (indent >= 0 && indent < c)
                break;
            ++bottom;
        }
        // The upward search also records the shallower line that stopped it; this takes that line
        // out again.
        if (top < firstLine && IndentOf(top) < c)
            ++top;
        const int64_t caret = bottom >= lineCount ? length : m_document->LineStart(bottom);
        return made(m_document->LineStart(top), caret);
    }
    case SelectParagraph: {
        const int64_t line = m_document->LineFromPosition(s);
        const bool blank = m_document->IsLineBlank(line);
        const bool aboveBlank = line == 0 || m_document->IsLineBlank(line - 1);
        // A paragraph begins where blankness changes from one line to the next, so runs of blank
        // lines count as blocks of their own. On such a line the anchor is its start; elsewhere it
        // is searched backwards.
        const bool begins = m_document->Lines() == 1 || blank != aboveBlank || line == 0;
        const int64_t anchor = begins ? m_document->LineStart(line) : m_document->MoveByParagraph(s, -1);
        return made(anchor, m_document->MoveByParagraph(e, 1));
    }
    case SelectDocument:
        return made(0, length);
    default:
        return SelectionRange();
    }
}
