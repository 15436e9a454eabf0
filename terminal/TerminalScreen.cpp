/*
 * Holds one screen's rows, cursor, margins and modes and carries out edits on them. Cursor moves
 * end in setCursorPosition, which clamps them to the screen and cancels a pending wrap. Emptied
 * cells take their attribute from eraseCell, so deriveEraseCell has to run after a change of the
 * attribute or of the erase mode. For a reader that takes snapshots, edits mark lines or the whole
 * screen as changed, while scrollRegion may instead record a scroll in rowMoves to be repeated. A
 * margin of -1 stands for none set.
 */
#include "terminal/TerminalScreen.h"

#include "terminal/Saturate.h"

#include <algorithm>

TerminalScreen::TerminalScreen(bool keepsWidth) : keepsWidth_(keepsWidth)
{
    resize(2, 1);
    reset();
    // Comes after reset, which carries this mode over from the old flags instead of choosing it.
    setEraseWithBackground(true);
}

TerminalScreen::~TerminalScreen() = default;

// Returns the cursor's column afterwards; a width below 1 changes nothing and returns 0. The old
// size is read before the new one is stored, as the pending wrap, the tab stops and the scrolling
// region depend on the difference.
int TerminalScreen::resize(int newRows, int newColumns)
{
    if (newColumns < 1)
        return 0;
    newRows = std::clamp(newRows, 1, kMaxRows);
    newColumns = std::min(newColumns, kMaxColumns);
    const int oldColumns = columns();
    // A wrap pending at the old right edge becomes a cursor after the last character when the
    // screen widens: the next character goes beside it instead of over it.
    const bool advance = hasFlag(WrapPending) && cursorColumn == oldColumns - 1 && newColumns > oldColumns;
    const bool rowsChanged = newRows != rows();
    if (!rowMoves.empty())
        markChanged(); // a reader cannot repeat the scrolls on rows that change size
    rowCount.store(newRows);
    columnCount.store(newColumns);
    snapshotUsedRows = -1;

    if (int(lines.size()) > newRows) // the bottom rows go; no use widening them first
        lines.resize(size_t(newRows));
    for (auto& l : lines) {
        // With keepsWidth_ a row is cut to the exact width. Otherwise a row with text up to column
        // 99 stays 100 long on a screen of 80, so the hidden part shows again when the screen
        // widens.
        if (keepsWidth_ || l->length() < newColumns)
            l->setLength(newColumns);
        else // the main screen keeps text beyond the new right edge
            l->setLength(std::max(newColumns, l->contentLength(true)));
    }
    while (int(lines.size()) < newRows) {
        auto l = std::make_unique<TerminalLine>();
        l->setLength(newColumns);
        l->flags = TerminalLine::Changed;
        lines.push_back(std::move(l));
    }

    tabStops.resize(size_t(newColumns), false);
    // Existing columns keep their stops and new ones get the default: widening from 80 to 100 adds
    // stops at 80, 88 and 96.
    for (int c = oldColumns; c < newColumns; ++c)
        tabStops[size_t(c)] = c % 8 == 0;

    if (leftMargin >= newColumns)
        leftMargin = -1;
    if (rightMargin >= newColumns)
        rightMargin = -1;
    // Set only when the margins leave out at least one column; otherwise scrollRegion can move
    // whole rows.
    setFlag(MarginsSet, leftMargin > 0 || (rightMargin > 0 && rightMargin < newColumns - 1));
    // A new height ends the scrolling region, as in xterm: a region that was the whole old
    // screen would otherwise keep line feeds from ever reaching the rows added below it.
    if (rowsChanged || topMargin >= newRows)
        topMargin = -1;
    if (rowsChanged || bottomMargin >= newRows)
        bottomMargin = -1;
    if (bottomMargin > 0)
        topMargin = std::min(bottomMargin - 1, topMargin);

    return setCursorPosition(cursorRow, advance ? cursorColumn + 1 : cursorColumn);
}

void TerminalScreen::reset()
{
    topMargin = bottomMargin = leftMargin = rightMargin = -1;
    // Erasing with the background is the terminal type's property, not a mode a reset clears.
    flags = uint16_t(RowsMoved | AutoWrap | Erasable | (flags & EraseWithBackground));
    if (!rowMoves.empty())
        markChanged(); // the moved rows are where no reader has them
    // GL returns to set 0 and GR to set 2; the single shift bits stay as they were.
    shift = uint8_t((shift & SingleShiftMask) | (2 << GrShift));
    attribute = 0;
    deriveEraseCell();
    cursorStyle = 2;
}

// Returns the column actually reached: negative positions become 0, and those past the end become
// the last.
int TerminalScreen::setCursorPosition(int row, int column)
{
    const int oldRow = cursorRow;
    const int oldColumn = cursorColumn;
    row = std::max(0, std::min(row, rows() - 1));
    rightHalf = false;
    // The row is clamped first because its line decides the limit: of 80 columns a double-width
    // line offers 0 to 39. With one column the limit would be -1, and the outer max below still
    // gives 0.
    const int limit = (lines[size_t(row)]->flags & TerminalLine::DoubleWidth) ? columns() / 2 - 1 : columns() - 1;
    column = std::max(0, std::min(column, limit));
    flags &= ~WrapPending; // every positioning cancels a pending wrap
    cursorRow = row;
    cursorColumn = column;
    if (row != oldRow || column != oldColumn)
        flags |= RowsChanged;
    return column;
}

// Takes screen positions: in origin mode the margins limit them but are not added here.
int TerminalScreen::moveCursorTo(int row, int column)
{
    if (hasFlag(OriginMode)) {
        row = std::clamp(row, marginTop(), marginBottom());
        column = std::clamp(column, marginLeft(), marginRight());
    }
    return setCursorPosition(row, column);
}

int TerminalScreen::cursorUp(int n)
{
    // 64 bits keep extreme counts from overflowing before saturate brings the result back to int.
    int row = saturate(int64_t(cursorRow) - n);
    // The top margin stops only a cursor that starts at or below it; one that starts above may go
    // up to row 0.
    if (hasFlag(OriginMode) && cursorRow >= marginTop())
        row = std::max(row, marginTop());
    return setCursorPosition(row, cursorColumn);
}

int TerminalScreen::cursorDown(int n)
{
    int row = saturate(int64_t(cursorRow) + n);
    if (hasFlag(OriginMode) && cursorRow <= marginBottom())
        row = std::min(row, marginBottom());
    return setCursorPosition(row, cursorColumn);
}

int TerminalScreen::stepColumns(int count, bool& half) const
{
    // Cells are screen columns: a wide character's right column is a column of its own.
    half = false;
    // May lie past the screen edge on a row that kept longer text; setCursorPosition then limits
    // the result.
    const int64_t last = std::max(line(cursorRow).length(), columns()) - 1;
    return int(std::clamp<int64_t>(int64_t(cursorColumn) + count, 0, last));
}

int TerminalScreen::cursorForward(int n)
{
    bool half = false;
    int column = stepColumns(n, half);
    if (hasFlag(OriginMode) && isColumnInRegion(cursorColumn))
        column = std::min(column, marginRight());
    column = setCursorPosition(cursorRow, column);
    // Set after the move, since setCursorPosition clears rightHalf.
    rightHalf = half;
    return column;
}

int TerminalScreen::cursorBackward(int n)
{
    bool half = false;
    // INT_MIN has no positive counterpart in int, so INT_MAX takes its place.
    int column = stepColumns(n == INT_MIN ? INT_MAX : -n, half);
    if (hasFlag(OriginMode) && isColumnInRegion(cursorColumn))
        column = std::max(column, marginLeft());
    column = setCursorPosition(cursorRow, column);
    rightHalf = half;
    return column;
}

void TerminalScreen::insertCharacters(int n)
{
    if (n <= 0 || !isColumnInRegion(cursorColumn))
        return;
    const int right = marginRight();
    // At most the columns from the cursor to the right margin. With the margin at 79, the cursor
    // at 10 and n = 3, columns 77 to 79 go and three blanks enter at 10, so text past the margin
    // stays where it was.
    const int k = std::min(n, right - cursorColumn + 1);
    TerminalLine& l = cursorLine();
    // Either cut may go through a wide character, whose remaining half would otherwise stand
    // alone.
    l.splitWide(cursorColumn);
    l.splitWide(right - k + 1);
    l.removeCells(right - k + 1, k);
    // Inserted cells hold a written space, which contentLength counts, unlike the unit 0 that
    // deleteCharacters fills with.
    l.insertCells(cursorColumn, k, u' ', eraseCell);
    markChanged();
}

void TerminalScreen::deleteCharacters(int n)
{
    if (n <= 0 || !isColumnInRegion(cursorColumn))
        return;
    const int right = marginRight();
    const int k = std::min(n, right - cursorColumn + 1);
    TerminalLine& l = cursorLine();
    l.splitWide(cursorColumn);
    l.splitWide(cursorColumn + k - 1);
    l.removeCells(cursorColumn, k);
    // With the margin at 79 and three cells removed, the blanks enter at 77. The min keeps the
    // position within the shortened line, as insertCells ignores one past its end.
    l.insertCells(std::min(right - k + 1, l.length()), k, 0, eraseCell);
    markChanged();
}

void TerminalScreen::insertColumns(int n)
{
    if (n <= 0 || !isRowInRegion(cursorRow) || !isColumnInRegion(cursorColumn))
        return;
    // insertCharacters works on the cursor's row, so the cursor visits each row of the region. The
    // field is written directly because setCursorPosition would cancel a pending wrap and could
    // move the column on a double-width line.
    const int row = cursorRow;
    for (int r = marginTop(); r <= marginBottom(); ++r) {
        cursorRow = r;
        insertCharacters(n);
    }
    cursorRow = row;
}

void TerminalScreen::deleteColumns(int n)
{
    if (n <= 0 || !isRowInRegion(cursorRow) || !isColumnInRegion(cursorColumn))
        return;
    // The cursor's row is borrowed and put back as in insertColumns.
    const int row = cursorRow;
    for (int r = marginTop(); r <= marginBottom(); ++r) {
        cursorRow = r;
        deleteCharacters(n);
    }
    cursorRow = row;
}

void TerminalScreen::insertLines(int n)
{
    if (n <= 0 || !isRowInRegion(cursorRow) || !isColumnInRegion(cursorColumn))
        return;
    // Only rows from the cursor to the bottom margin can move: with the cursor at 18 and the
    // margin at 20, n is limited to 3.
    scrollRegion(cursorRow, std::min(marginBottom() - cursorRow + 1, n), true);
    setCursorPosition(cursorRow, marginLeft());
}

void TerminalScreen::deleteLines(int n)
{
    if (n <= 0 || !isRowInRegion(cursorRow) || !isColumnInRegion(cursorColumn))
        return;
    scrollRegion(cursorRow, std::min(marginBottom() - cursorRow + 1, n), false);
    setCursorPosition(cursorRow, marginLeft());
}

void TerminalScreen::markChangedFrom(int row)
{
    for (int r = std::max(0, row); r < rows(); ++r)
        line(r).markChanged();
    flags |= RowsChanged;
}

void TerminalScreen::clearWraps(int row)
{
    TerminalLine& l = line(row);
    // Without the wrap the rows below no longer continue this row's text, so they are marked as
    // well.
    if (l.wraps()) {
        l.flags &= ~TerminalLine::Wraps;
        markChangedFrom(row);
    }
    l.markChanged();
}

// Moves the rows from firstRow to the bottom margin by count and blanks those that enter. With
// left or right margins set, the cells between them are copied; otherwise whole rows change
// places, and the scroll may be left for the reader to repeat.
void TerminalScreen::scrollRegion(int firstRow, int count, bool down, bool intoHistory)
{
    if (count <= 0)
        return;
    const int first = std::max(firstRow, marginTop());
    const int bottom = marginBottom();
    if (first > bottom)
        return;
    count = std::min({count, regionRows(), bottom - first + 1});

    if (hasFlag(MarginsSet)) {
        const int left = marginLeft();
        const int right = marginRight();
        auto copyRange = [&](int from, int to) {
            TerminalLine& src = line(from);
            TerminalLine& dst = line(to);
            const int end = std::min({right + 1, src.length(), dst.length()});
            for (int c = left; c < end; ++c) {
                dst.cells[size_t(c)] = src.cells[size_t(c)];
                dst.units[size_t(c)] = src.units[size_t(c)];
            }
        };
        const int enterFirst = down ? first : bottom - count + 1;
        // Copies in the order that reads each row before it is overwritten: scrolling rows 0 to 9
        // down by 2 copies 7 to 9 first and 0 to 2 last.
        if (down) {
            for (int r = bottom - count; r >= first; --r)
                copyRange(r, r + count);
        } else {
            for (int r = first + count; r <= bottom; ++r)
                copyRange(r, r - count);
        }
        for (int r = enterFirst; r < enterFirst + count; ++r)
            line(r).clearRange(left, right + 1, eraseCell.attribute);
    } else {
        // Rotating moves the pointers, not the cells. The rows pushed out land where blank ones
        // are due and are cleared and reused.
        auto begin = lines.begin() + first;
        auto end = lines.begin() + bottom + 1;
        const int enterFirst = down ? first : bottom - count + 1;
        if (down)
            std::rotate(begin, end - count, end);
        else
            std::rotate(begin, begin + count, end);
        const TerminalCell cleared{0, 0, eraseCell.attribute};
        for (int r = enterFirst; r < enterFirst + count; ++r) {
            TerminalLine& l = line(r);
            // Replaces all flags, as the old row's size, wrap and surrogate bits do not apply to a
            // blank one.
            l.flags = TerminalLine::Changed;
            // A row that kept text past the right edge comes back the screen's width when its
            // cells take an erase colour: none of them may show beyond the edge.
            if (cleared.attribute != 0 && l.length() > columns())
                l.setLength(columns());
            std::fill(l.cells.begin(), l.cells.end(), cleared);
            std::fill(l.units.begin(), l.units.end(), 0);
        }
        // The whole screen moved up into the history: every other row keeps its logical line.
        // (A reader shifts its lines for the history before repeating scrolls, so one recorded
        // before this one would land on the wrong lines.)
        if (intoHistory && !down && first == 0 && bottom == rows() - 1 && rowMoves.empty()) {
            // Fewer rows can take part in recorded moves: after one row scrolls out, 24 becomes
            // 23, and canRepeatScroll refuses a region that reaches row 23.
            snapshotRows = std::max(0, snapshotRows - count);
            flags |= RowsMoved | RowsChanged;
            return;
        }
        if (!intoHistory && canRepeatScroll(first, bottom)) {
            // A program scrolling one region line by line leaves one move to repeat: rows that
            // stayed in the region end up where the sum of the scrolls puts them.
            const int moved = down ? -count : count;
            // The remainder follows the rotation: in a region of ten rows, up 7 and then up 5
            // leaves 12 % 10 = 2.
            if (!rowMoves.empty() && rowMoves.back().first == first && rowMoves.back().last == bottom)
                rowMoves.back().count = (rowMoves.back().count + moved) % (bottom - first + 1);
            else
                rowMoves.push_back({first, bottom, moved});
            flags |= RowsMoved | RowsChanged;
            return;
        }
    }
    // No move was recorded, so the screen counts as changed as a whole, and canRepeatScroll
    // refuses further moves while that flag is set.
    flags |= RowsMoved | Changed;
}

bool TerminalScreen::canRepeatScroll(int first, int last) const
{
    constexpr size_t kMaxMoves = 64; // past that, exporting every row is as cheap
    // Rows wrapped in between do not matter: the moves are of rows, and a snapshot that finds
    // a wrapped row exports every row instead of repeating them.
    return !hasFlag(Changed) && unwrappedAtSnapshot && last < snapshotRows && rowMoves.size() < kMaxMoves
        && first <= last;
}

void TerminalScreen::scrollHorizontally(int count)
{
    if (count == 0)
        return;
    const int64_t magnitude = count < 0 ? -int64_t(count) : count;
    const int k = int(std::min<int64_t>(magnitude, regionColumns()));
    const int left = marginLeft();
    const int right = marginRight();
    for (int r = marginTop(); r <= marginBottom() && r < rows(); ++r) {
        TerminalLine& l = line(r);
        // Negative counts move text left: with margins 10 and 19 and a count of -3, columns 10 to
        // 12 go and blanks enter at 17. A count of 3 drops 17 to 19 and inserts at 10.
        if (count < 0) {
            l.removeCells(left, k);
            l.insertCells(std::min(right - k + 1, l.length()), k, 0, eraseCell);
        } else {
            l.removeCells(right - k + 1, k);
            l.insertCells(std::min(left, l.length()), k, 0, eraseCell);
        }
    }
    markChanged();
}

// Returns how many cells the range covers within the line, including those that skipGuarded or
// onlyErasable leave alone; 0 when it starts outside.
int TerminalScreen::eraseCells(int row, int column, char16_t character, int count, bool skipGuarded, bool onlyErasable)
{
    if (row < 0 || row >= rows() || count <= 0)
        return 0;
    TerminalLine& l = line(row);
    if (column < 0 || column >= l.length())
        return 0;
    const int k = std::min(count, l.length() - column);
    l.splitWide(column);
    l.splitWide(column + k - 1);
    const TerminalCell blank{TerminalCell::Erasable, 0, eraseCell.attribute};
    for (int c = column; c < column + k; ++c) {
        TerminalCell& cell = l.cells[size_t(c)];
        if (skipGuarded && (cell.flags & TerminalCell::Guarded))
            continue;
        if (onlyErasable && !(cell.flags & TerminalCell::Erasable))
            continue;
        cell = blank;
        l.units[size_t(c)] = character;
    }
    // An erase that reaches the end of the line also ends its wrap. The sum is in 64 bits because
    // count may be huge.
    if (int64_t(column) + count >= l.length())
        clearWraps(row);
    l.markChanged();
    if (k > 0)
        markRowsChanged();
    return k;
}

// Also rewrites rect to screen positions with the bottom clamped, which callers use afterwards to
// mark rows. A negative or inverted rectangle gives no cells and stays as it is.
std::vector<std::pair<int, int>> TerminalScreen::collectCells(CellRect& rect, Extent extent) const
{
    std::vector<std::pair<int, int>> cells;
    if (rect.top < 0 || rect.left < 0 || rect.right < rect.left || rect.bottom < rect.top)
        return cells;
    const bool origin = hasFlag(OriginMode);
    if (origin) {
        rect.top = saturate(int64_t(rect.top) + marginTop());
        rect.bottom = saturate(int64_t(rect.bottom) + marginTop());
        rect.left = saturate(int64_t(rect.left) + marginLeft());
        rect.right = saturate(int64_t(rect.right) + marginLeft());
    }
    rect.bottom = std::min(rect.bottom, rows() - 1);
    if (extent == Extent::ScreenSetting)
        extent = hasFlag(RectangleExtent) ? Extent::Rectangle : Extent::Stream;
    for (int r = rect.top; r <= rect.bottom; ++r) {
        if (origin && !isRowInRegion(r))
            continue;
        const TerminalLine& l = line(r);
        int from = rect.left;
        int to = rect.right;
        // A stream runs like text: from row 2, column 5 to row 4, column 10 it takes row 2 from 5
        // on, all of row 3, and row 4 up to 10.
        if (extent == Extent::Stream) {
            if (r > rect.top)
                from = 0;
            if (r < rect.bottom)
                to = INT_MAX;
        }
        to = std::min(to, l.length() - 1);
        for (int c = from; c <= to; ++c) {
            if (origin && !isColumnInRegion(c))
                continue;
            cells.emplace_back(r, c);
        }
    }
    return cells;
}

namespace {

// The codes that set and clear an attribute share its bit, and the caller picks the operation. An
// unknown code gives 0 and so changes nothing.
uint64_t renditionBit(int code)
{
    switch (code) {
    case 1: case 22: return TerminalAttribute::Bold;
    case 4: case 24: return TerminalAttribute::Underline;
    case 5: case 25: return TerminalAttribute::Blink;
    case 7: case 27: return TerminalAttribute::Inverse;
    default: return 0;
    }
}

constexpr uint64_t kAreaRenditions = TerminalAttribute::Bold | TerminalAttribute::Underline
    | TerminalAttribute::Blink | TerminalAttribute::Inverse;

} // namespace

void TerminalScreen::changeAttributesInArea(const QByteArray& list, CellRect rect)
{
    std::vector<int> codes = parseNumberList(list);
    if (codes.empty())
        codes.push_back(0);
    for (auto [r, c] : collectCells(rect, Extent::ScreenSetting)) {
        uint64_t& a = lines[size_t(r)]->cells[size_t(c)].attribute;
        // Codes apply in order: 0;1 clears the four area attributes and then sets bold. A list
        // without a valid number acts as 0.
        for (int code : codes) {
            if (code == 0)
                a &= ~kAreaRenditions;
            else if (code == 1 || code == 4 || code == 5 || code == 7)
                a |= renditionBit(code);
            else
                a &= ~renditionBit(code);
        }
    }
    // collectCells has moved rect to screen rows; the max covers a rejected rectangle with a
    // negative top.
    for (int r = std::max(rect.top, 0); r <= rect.bottom && r < rows(); ++r)
        line(r).markChanged();
    markChanged();
}

void TerminalScreen::reverseAttributesInArea(const QByteArray& list, CellRect rect)
{
    std::vector<int> codes = parseNumberList(list);
    if (codes.empty())
        codes.push_back(0);
    for (auto [r, c] : collectCells(rect, Extent::ScreenSetting)) {
        uint64_t& a = lines[size_t(r)]->cells[size_t(c)].attribute;
        // Each code flips its bits, so 1;1 leaves bold as it was; clearing codes such as 22 are
        // ignored.
        for (int code : codes) {
            if (code == 0)
                a ^= kAreaRenditions;
            else if (code == 1 || code == 4 || code == 5 || code == 7)
                a ^= renditionBit(code);
        }
    }
    for (int r = std::max(rect.top, 0); r <= rect.bottom && r < rows(); ++r)
        line(r).markChanged();
    markChanged();
}

void TerminalScreen::copyArea(int left, int top, int right, int bottom, int destinationLeft, int destinationTop)
{
    if (left < 0 || top < 0 || right < left || bottom < top || destinationLeft < 0 || destinationTop < 0)
        return;
    // 64 bits hold the margin offsets and r + 1 even when an edge is INT_MAX.
    int64_t l = left, t = top, r = right, b = bottom, dl = destinationLeft, dt = destinationTop;
    if (hasFlag(OriginMode)) {
        t += marginTop();
        b += marginTop();
        dt += marginTop();
        l += marginLeft();
        r += marginLeft();
        dl += marginLeft();
    }
    b = std::min<int64_t>(b, rows() - 1);
    struct Row
    {
        std::vector<TerminalCell> cells;
        std::vector<char16_t> units;
    };
    // Through a copy, so that overlapping areas read what was there before.
    std::vector<Row> copied;
    for (int64_t row = t; row <= b; ++row) {
        const TerminalLine& src = line(int(row));
        Row out;
        const int64_t end = std::min<int64_t>(r + 1, src.length());
        for (int64_t c = l; c < end; ++c) {
            out.cells.push_back(src.cells[size_t(c)]);
            out.units.push_back(src.units[size_t(c)]);
        }
        copied.push_back(std::move(out));
    }
    for (size_t i = 0; i < copied.size(); ++i) {
        const int64_t row = dt + int64_t(i);
        // Whatever would land below the last row, or past the end of a line, is dropped.
        if (row >= rows())
            break;
        TerminalLine& dst = line(int(row));
        for (size_t j = 0; j < copied[i].cells.size(); ++j) {
            const int64_t c = dl + int64_t(j);
            if (c >= dst.length())
                break;
            dst.cells[size_t(c)] = copied[i].cells[j];
            dst.units[size_t(c)] = copied[i].units[j];
            if (copied[i].cells[j].secondUnit)
                dst.flags |= TerminalLine::HasSurrogates;
        }
        dst.markChanged();
    }
    markChanged();
}

void TerminalScreen::setAttribute(uint64_t value)
{
    attribute = value;
    deriveEraseCell();
}

void TerminalScreen::setEraseWithBackground(bool on)
{
    setFlag(EraseWithBackground, on);
    deriveEraseCell();
}

void TerminalScreen::deriveEraseCell()
{
    using namespace TerminalAttribute;
    // Only colours that are set carry over, not bold, underline and the like. With the mode off,
    // blanks have no attribute at all.
    uint64_t erase = 0;
    if (hasFlag(EraseWithBackground)) {
        if (attribute & ForegroundSet)
            erase |= attribute & (ForegroundSet | ForegroundMask);
        if (attribute & BackgroundSet)
            erase |= attribute & (BackgroundSet | BackgroundMask);
    }
    eraseCell = TerminalCell{TerminalCell::Erasable, 0, erase};
}

// Stored as given. Margins that span the full width leave MarginsSet off, so scrollRegion goes on
// moving whole rows.
void TerminalScreen::setLeftRightMargins(int left, int right)
{
    leftMargin = left;
    rightMargin = right;
    setFlag(MarginsSet, left > 0 || (right > 0 && right < columns() - 1));
}

bool TerminalScreen::cursorBlinks() const
{
    return cursorStyle == 0 || cursorStyle == 1 || cursorStyle == 3 || cursorStyle == 5;
}

// One past the last row with content, 0 for a blank screen; blank rows above that one are counted.
int TerminalScreen::usedRows(bool withAttributes) const
{
    for (int r = rows() - 1; r >= 0; --r) {
        if (line(r).contentLength(withAttributes) > 0)
            return r + 1;
    }
    return 0;
}

void TerminalScreen::saveCursor()
{
    SavedCursor& s = savedCursor;
    s.row = cursorRow;
    s.column = cursorColumn;
    s.rightHalf = rightHalf;
    // The mode bits and the GL and GR parts of the shift share one byte, the latter four bits up.
    s.bits = uint8_t(SavedCursor::Saved | (hasFlag(AutoWrap) ? SavedCursor::AutoWrapOn : 0)
                     | (hasFlag(OriginMode) ? SavedCursor::OriginOn : 0)
                     | (hasFlag(Erasable) ? SavedCursor::ErasableOn : 0) | ((shift & (GlMask | GrMask)) << 4));
    s.singleShift = shift & SingleShiftMask;
    s.attribute = attribute;
    s.eraseCell = eraseCell;
    std::copy(std::begin(charsets), std::end(charsets), std::begin(s.charsets));
}

std::vector<int> parseNumberList(const QByteArray& list)
{
    std::vector<int> numbers;
    const char* const bytes = list.constData();
    const int size = list.size();
    // The bound includes size, so an item after a final semicolon is visited too. Empty items fail
    // to parse and are left out: 1;;7 gives 1 and 7.
    for (int start = 0; start <= size;) {
        int end = start;
        while (end < size && bytes[end] != ';')
            ++end;
        // Plain digits, what programs send, are read in place: programs that repaint often send
        // modes and areas with every repaint. Anything else is read as a number the usual way.
        bool plain = end > start && end - start <= 9;
        // Plain items have at most nine digits, so n reaches 999999999 at most and cannot
        // overflow.
        int n = 0;
        for (int i = start; plain && i < end; ++i) {
            plain = bytes[i] >= '0' && bytes[i] <= '9';
            n = n * 10 + (bytes[i] - '0');
        }
        bool ok = plain;
        // Replaces what the loop left in n. Signs and outer spaces are accepted here, while a
        // value beyond int fails and is skipped.
        if (!plain)
            n = QByteArray::fromRawData(bytes + start, end - start).trimmed().toInt(&ok);
        if (ok)
            numbers.push_back(n);
        start = end + 1;
    }
    return numbers;
}
