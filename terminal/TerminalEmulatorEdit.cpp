// Erasing, scrolling, rectangular areas, character protection, line sizes and pages of
// TerminalEmulator.

#include "terminal/TerminalEmulator.h"

#include "terminal/EmulatorHost.h"

#include <algorithm>
#include <climits>

// ---- erasing ----

void TerminalEmulator::eraseCharacter(int count)
{
    if (count < 0)
        return;
    TerminalScreen& s = *currentScreen;
    // Not past the screen's right edge, where a longer line keeps text for a wider screen: cells
    // coloured there would show on a row of their own.
    const int inScreen = std::max(s.columns() - s.cursorColumn, 1);
    // A count of 0 erases one cell. With 80 columns and the cursor in column 78, a count of 10 is
    // cut to the 2 cells left.
    s.eraseCells(s.cursorRow, s.cursorColumn, blankCharacter, std::min(std::max(count, 1), inScreen),
                 mode(ProtectGuarded), false);
}

// Type 0 erases from the cursor to the line's end, 1 from its start through the cursor, 2 all of
// it. The column is the screen cursor's whatever the row, so eraseScreenRows passes 0 or 1 only
// for the cursor's own row.
void TerminalEmulator::eraseLineAt(int row, int type, bool selective)
{
    if (type < 0 || type > 2)
        return;
    TerminalScreen& s = *currentScreen;
    TerminalLine& line = s.line(row);
    // Cut first, so that the lengths used below end at the screen's edge. The cut changes the line
    // even if no cell is erased afterwards, hence its own mark.
    if (line.length() > s.columns()) {
        line.setLength(s.columns());
        line.markChanged();
    }
    const bool guarded = mode(ProtectGuarded);
    // A cursor waiting past the last cell counts as being on it: column 80 of an 80-cell line
    // becomes 79, and type 0 then erases one cell.
    const int column = std::min(s.cursorColumn, line.length() - 1);
    switch (type) {
    case 0: s.eraseCells(row, column, blankCharacter, line.length() - column, guarded, selective); break;
    case 1: s.eraseCells(row, 0, blankCharacter, column + 1, guarded, selective); break;
    case 2: s.eraseCells(row, 0, blankCharacter, line.length(), guarded, selective); break;
    }
}

// Rows go to the history before the loop blanks them; the other order would save blanks. Type 3
// touches no row of the screen, and its selective form fails the range check and does nothing.
void TerminalEmulator::eraseScreenRows(int type, bool selective)
{
    if (type == 3 && !selective) {
        // The history is the view's: what scrolled away so far goes out first, then the view
        // is told to drop it all. The screen itself stays.
        currentScreen->markChanged();
        emitSnapshot();
        if (host)
            host->scrollbackCleared();
        return;
    }
    if (type < 0 || type > 2)
        return;
    // The rows as shown go to the history, those coloured by an earlier erase included.
    if (type == 2 && !selective && allowScrollback())
        pushToScrollback(mainScreen_->usedRows(true));
    TerminalScreen& s = *currentScreen;
    const int first = type == 0 ? s.cursorRow : 0;
    const int last = type == 1 ? s.cursorRow : s.rows() - 1;
    for (int r = first; r <= last; ++r) {
        // With the cursor on row 5 of 24, type 0 erases row 5 from the cursor on and rows 6 to 23
        // whole. Rows erased whole and not selectively also go back to normal size; the cursor row
        // keeps its size under types 0 and 1.
        const bool whole = r != s.cursorRow || type == 2;
        eraseLineAt(r, whole ? 2 : type, selective);
        if (whole && !selective)
            s.line(r).flags &= ~TerminalLine::SizeFlags;
    }
}

// ---- scrolling ----

void TerminalEmulator::scrollUp(int count)
{
    // Negative counts are ignored and 0 scrolls by one, here and in scrollDown; the second
    // argument of scroll is true for down.
    if (count >= 0)
        scroll(std::max(count, 1), false);
}

void TerminalEmulator::scrollDown(int count)
{
    if (count >= 0)
        scroll(std::max(count, 1), true);
}

void TerminalEmulator::scrollLeft(int count)
{
    // Unlike the vertical scrolls, a count of 0 does nothing. A negative argument moves the text
    // left.
    if (count > 0)
        currentScreen->scrollHorizontally(-count);
}

void TerminalEmulator::scrollRight(int count)
{
    if (count > 0)
        currentScreen->scrollHorizontally(count);
}

// ---- rectangular areas ----

CellRect TerminalEmulator::parseArea(const QByteArray& area) const
{
    // The fields are top, left, bottom and right, counted from 1. Those absent or unreadable take
    // the screen's edges: "5;10" on 24 by 80 gives top 4, left 9, bottom 23, right 79. An explicit
    // 0 is kept and becomes -1, so callers must expect bounds off the screen.
    const QList<QByteArray> fields = area.split(';');
    const int defaults[4] = {1, 1, currentScreen->rows(), currentScreen->columns()};
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int n = i < fields.size() ? fields[i].trimmed().toInt(&ok) : 0;
        // The subtraction runs in 64 bits because INT_MIN - 1 would overflow an int.
        values[i] = ok ? int(std::max<int64_t>(int64_t(n) - 1, INT_MIN)) : defaults[i] - 1;
    }
    CellRect rect;
    rect.top = values[0];
    rect.left = values[1];
    rect.bottom = values[2];
    rect.right = values[3];
    return rect;
}

void TerminalEmulator::markRowsChanged(const CellRect& rect)
{
    TerminalScreen& s = *currentScreen;
    // The rectangle comes unclipped from parseArea, so the rows are limited here before they index
    // the screen.
    for (int r = std::max(rect.top, 0); r <= rect.bottom && r < s.rows(); ++r)
        s.line(r).markChanged();
    s.markChanged();
}

void TerminalEmulator::eraseRectangularArea(const QByteArray& area)
{
    TerminalScreen& s = *currentScreen;
    CellRect rect = parseArea(area);
    const auto cells = s.collectCells(rect, TerminalScreen::Extent::Rectangle);
    if (cells.empty())
        return;
    for (auto [r, c] : cells) {
        TerminalLine& line = s.line(r);
        // Units of 0 stay 0. The others become plain blanks without rendition or protection flags,
        // and protection does not stop this erase.
        if (line.units[size_t(c)] == 0)
            continue;
        line.units[size_t(c)] = u' ';
        line.cells[size_t(c)] = TerminalCell{0, 0, 0};
    }
    markRowsChanged(rect);
}

void TerminalEmulator::selectiveEraseRectangularArea(const QByteArray& area)
{
    TerminalScreen& s = *currentScreen;
    CellRect rect = parseArea(area);
    const auto cells = s.collectCells(rect, TerminalScreen::Extent::Rectangle);
    if (cells.empty())
        return;
    for (auto [r, c] : cells) {
        TerminalLine& line = s.line(r);
        TerminalCell& cell = line.cells[size_t(c)];
        // Only cells flagged Erasable are blanked. They keep their attribute and that flag, but
        // lose the second unit and the join to the next cell, which belonged to the old character.
        if (line.units[size_t(c)] == 0 || !(cell.flags & TerminalCell::Erasable))
            continue;
        line.units[size_t(c)] = u' ';
        cell.secondUnit = 0;
        cell.flags &= uint16_t(~TerminalCell::JoinsNext);
    }
    markRowsChanged(rect);
}

void TerminalEmulator::fillRectangularArea(const QByteArray& area, int character)
{
    if (!((character >= 32 && character <= 126) || (character >= 160 && character <= 255)))
        return;
    TerminalScreen& s = *currentScreen;
    CellRect rect = parseArea(area);
    const auto cells = s.collectCells(rect, TerminalScreen::Extent::Rectangle);
    if (cells.empty())
        return;
    // The filled cells take the rendition and protection in force now, not those of the cells they
    // replace.
    const TerminalCell fill{uint16_t((s.hasFlag(TerminalScreen::Erasable) ? TerminalCell::Erasable : 0)
                                     | (mode(GuardedArea) ? TerminalCell::Guarded : 0)),
                            0, s.attribute};
    for (auto [r, c] : cells) {
        s.line(r).cells[size_t(c)] = fill;
        s.line(r).units[size_t(c)] = char16_t(character);
    }
    markRowsChanged(rect);
}

void TerminalEmulator::copyRectangularArea(const QByteArray& area, const QByteArray& destination)
{
    const QList<QByteArray> source = area.split(';');
    const QList<QByteArray> target = destination.split(';');
    if (source.size() < 5 || target.size() < 3)
        return;
    // An unreadable page field passes as the current page; a number other than 1 refuses the whole
    // copy.
    auto pageAllowed = [](const QByteArray& field) {
        bool ok = false;
        const int page = field.trimmed().toInt(&ok);
        return !ok || page == 1;
    };
    if (!pageAllowed(source[4]) || !pageAllowed(target[2]))
        return;
    auto zeroBased = [](const QByteArray& field) {
        bool ok = false;
        const int n = field.trimmed().toInt(&ok);
        return ok ? int(std::max<int64_t>(int64_t(n) - 1, INT_MIN)) : 0;
    };
    const CellRect rect = parseArea(area);
    // copyArea takes columns before rows, the reverse of the field order: a destination of
    // "3;10;1" is passed as column 9, row 2.
    currentScreen->copyArea(rect.left, rect.top, rect.right, rect.bottom, zeroBased(target[1]), zeroBased(target[0]));
}

void TerminalEmulator::changeAttributesInRectangularArea(const QByteArray& area, const QByteArray& attributes)
{
    currentScreen->changeAttributesInArea(attributes, parseArea(area));
}

void TerminalEmulator::reverseAttributesInRectangularArea(const QByteArray& area, const QByteArray& attributes)
{
    currentScreen->reverseAttributesInArea(attributes, parseArea(area));
}

void TerminalEmulator::selectAttributeChangeExtent(int type)
{
    // Types other than 0, 1 and 2 leave the extent as it was. The flag is also what the "*x"
    // settings request falls back on.
    if (type == 0 || type == 1)
        currentScreen->setFlag(TerminalScreen::RectangleExtent, false);
    else if (type == 2)
        currentScreen->setFlag(TerminalScreen::RectangleExtent, true);
}

void TerminalEmulator::selectCharacterAttribute(int type)
{
    recordSetting("\"q", QByteArray::number(type));
    // The flag affects characters stored from now on, such as those of fillRectangularArea; cells
    // already on the screen keep theirs.
    if (type == 0 || type == 2)
        currentScreen->setFlag(TerminalScreen::Erasable, true);
    else if (type == 1)
        currentScreen->setFlag(TerminalScreen::Erasable, false);
}

// ---- line sizes and the alignment pattern ----

void TerminalEmulator::setLineSize(uint8_t size)
{
    if (mode(LeftRightMarginMode))
        return;
    TerminalLine& line = currentScreen->cursorLine();
    // The new size replaces the old one and the line's other flags survive. The argument must hold
    // bits of SizeFlags only, since it is merged in unmasked.
    line.flags = uint8_t((line.flags & ~TerminalLine::SizeFlags) | size | TerminalLine::Changed);
    currentScreen->markChanged();
}

void TerminalEmulator::adjustScreenAlignment()
{
    TerminalScreen& s = *currentScreen;
    for (int r = 0; r < s.rows(); ++r) {
        TerminalLine& line = s.line(r);
        std::fill(line.cells.begin(), line.cells.end(), s.eraseCell);
        std::fill(line.units.begin(), line.units.end(), u'E');
        line.markChanged();
    }
    s.markChanged();
}

// ---- pages: only page 0 exists, so moves between pages change nothing ----

void TerminalEmulator::gotoPage(int target, bool homeCursor)
{
    // With a single page even the homing of the cursor is skipped.
    if (pages_ == 1)
        return;
    // Callers may pass a number outside the range: with 3 pages, a target of 7 becomes 2. If that
    // is the current page nothing is announced, but the cursor can still go home.
    target = std::clamp(target, 0, pages_ - 1);
    if (target != page_) {
        page_ = target;
        notSupported(QStringLiteral("Multiple Pages"));
    }
    if (homeCursor)
        currentScreen->setCursorPosition(0, 0);
}

void TerminalEmulator::nextPage(int n)
{
    // The sum is taken in 64 bits and capped, so that a huge count reaches the clamp in gotoPage
    // instead of wrapping to a negative page.
    if (n >= 0)
        gotoPage(int(std::min<int64_t>(int64_t(page_) + std::max(n, 1), INT_MAX)), true);
}

void TerminalEmulator::precedingPage(int n)
{
    if (pages_ != 1)
        gotoPage(int(std::max<int64_t>(int64_t(page_) - std::max(n, 1), INT_MIN)), true);
}

void TerminalEmulator::movePagePositionAbsolute(int p)
{
    if (p >= 0)
        gotoPage(p, false);
}

void TerminalEmulator::movePagePositionRelative(int n)
{
    if (n >= 0)
        gotoPage(int(std::min<int64_t>(int64_t(page_) + n, INT_MAX)), false);
}

void TerminalEmulator::movePagePositionBackward(int n)
{
    if (n >= 0)
        gotoPage(page_ - n, false);
}

void TerminalEmulator::setLinesPerPage(int count)
{
    switch (count) {
    case 24: case 25: case 36: case 48: case 72: case 144:
        // Setting the cursor to its own position again puts it through setCursorPosition under the
        // new size.
        resize(count, currentScreen->columns());
        currentScreen->setCursorPosition(currentScreen->cursorRow, currentScreen->cursorColumn);
        break;
    default:
        break;
    }
}

void TerminalEmulator::setColumnsPerPage(int /*count*/)
{
    // The columns are the view's (see DECCOLM): a request for 80 or 132 leaves them.
}

void TerminalEmulator::selectNumberOfLinesOnScreen(int count)
{
    if (count >= 2 && count <= 255)
        currentScreen->resize(count, currentScreen->columns());
}
