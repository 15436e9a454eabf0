// Printing, the C0 controls inside text, cursor movement, tab stops, margins, cursor saving
// and the character-set controls of TerminalEmulator.

#include "terminal/TerminalEmulator.h"

#include "terminal/CharWidth.h"
#include "terminal/EmulatorHost.h"
#include "terminal/Saturate.h"
#include "terminal/TerminalCharsets.h"

#include <QTextCodec>
#include <QTextDecoder>

#include <algorithm>
#include <array>
#include <climits>

namespace {

// The 7-bit codes that end a run of text: every C0 control and DEL. Those without a function
// here are ignored, as terminals do, never drawn (binary output would show them as boxes).
constexpr std::array<bool, 128> kExecuted = [] {
    // print and printRun both test this table, so the byte that stops a run of text is exactly the
    // one that goes to executeControl next.
    std::array<bool, 128> t{};
    for (int c = 0; c < 0x20; ++c)
        t[size_t(c)] = true;
    t[0x7f] = true;
    return t;
}();

// Cursor parameters: omitted means 1 (the defaults), 0 counts as 1, negative means "do nothing".
bool countParameter(int& count)
{
    // The caller's count is changed in place: 0 becomes 1, 5 stays 5. A false result means the
    // caller must leave the cursor where it is.
    if (count < 0)
        return false;
    count = std::max(count, 1);
    return true;
}

// No codec at all counts as UTF-8, so callers may use the codec pointer without a null check once
// this returns false. 106 is the registered MIB number of UTF-8.
bool isUtf8(QTextCodec* codec)
{
    return !codec || codec->mibEnum() == 106;
}

} // namespace

// ---- printing ----

void TerminalEmulator::print(const char* input, int inputLength)
{
    // Holds the joined bytes for the whole call, as data may point into it. It is needed only when
    // the previous print ended inside a multibyte character.
    QByteArray joined;
    const char* data = input;
    int length = inputLength;
    if (!pendingText.isEmpty()) {
        joined = pendingText + QByteArray::fromRawData(input, inputLength);
        // Cleared before decoding starts, because decodeMultibyte may fill it again when this
        // input too ends inside a character.
        pendingText.clear();
        data = joined.constData();
        length = joined.size();
    }
    TerminalScreen& s = *currentScreen;
    // The template is filled once per call and copied into each cell that printRun writes. None of
    // the controls handled below changes the attribute or the two modes it is built from.
    cellTemplate.flags = uint16_t((s.hasFlag(TerminalScreen::Erasable) ? TerminalCell::Erasable : 0)
                                  | (mode(GuardedArea) ? TerminalCell::Guarded : 0));
    cellTemplate.secondUnit = 0;
    cellTemplate.attribute = s.attribute;

    int i = 0;
    while (i < length) {
        const uint8_t b = uint8_t(data[i]);
        if (b < 0x80 && kExecuted[b]) {
            executeControl(b);
            ++i;
        } else {
            i = printRun(data, i, length);
        }
    }
    // Every row printed on, moved or wrapped is flagged itself.
    currentScreen->markRowsChanged();
}

// A control that has a function here becomes lastCharacter, so a repeat that follows runs it
// again. The ignored ones, NUL and DEL among them, leave the earlier character in place.
void TerminalEmulator::executeControl(uint8_t byte)
{
    switch (byte) {
    case 0:
    case 127:
        return;
    case 7: bell(); break;
    case 8: backspace(); break;
    case 9: horizontalTab(); break;
    case 10:
    case 11:
    case 12: lineFeed(); break;
    case 13: carriageReturn(); break;
    default: return;
    }
    lastCharacter = byte;
}

namespace {

// The last column text may take on the cursor's line: the screen's, the right margin's in
// origin mode, half the screen on a double-width line.
int printLimit(const TerminalScreen& s, const TerminalLine& line)
{
    int limit = s.columns() - 1;
    if (s.hasFlag(TerminalScreen::OriginMode) && s.rightMargin >= 0)
        limit = std::min(limit, s.marginRight());
    if (line.flags & TerminalLine::DoubleWidth)
        limit = std::min(limit, s.columns() / 2 - 1);
    return limit;
}

bool isSurrogate(char16_t u)
{
    return u >= 0xD800 && u < 0xE000;
}

// Joins a combining mark to the character at `column`: into the cell's second unit when that
// is free, else composed with the character when Unicode has a composed form. A further mark
// that fits neither way is dropped: a cell holds at most two units.
void joinMark(TerminalLine& line, int column, char16_t mark, uint16_t markSecond)
{
    TerminalCell& cell = line.cells[size_t(column)];
    char16_t& unit = line.units[size_t(column)];
    line.flags |= TerminalLine::Changed;
    // The cheap case: the second unit is free and both characters fit in one unit, so the mark is
    // stored without composing anything.
    if (markSecond == 0 && cell.secondUnit == 0 && !isSurrogate(unit) && !isSurrogate(mark)) {
        cell.secondUnit = mark;
        // The flag covers every use of the second unit, combining marks as well as surrogate
        // pairs.
        line.flags |= TerminalLine::HasSurrogates;
        return;
    }
    QString text = line.text(column, column + 1);
    text.append(QChar(mark));
    if (markSecond)
        text.append(QChar(markSecond));
    // Composing can free the second unit. A cell with "a" and U+0302 that receives U+0301 becomes
    // the single unit U+1EA5. If the result needs more than two units, neither branch below
    // applies and the cell keeps what it had.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    if (composed.size() == 1) {
        unit = composed[0].unicode();
        cell.secondUnit = 0;
    } else if (composed.size() == 2 && (composed[0].isHighSurrogate() || !isSurrogate(composed[1].unicode()))) {
        unit = composed[0].unicode();
        cell.secondUnit = composed[1].unicode();
    }
}

} // namespace

// Prints from data[i] up to the next executed control, a cut-off character or the end, and returns
// the index of the first byte not consumed. The column is kept in a local and written back to the
// screen only at the end, while line and rightLimit follow the cursor row and are fetched again
// after a wrap.
int TerminalEmulator::printRun(const char* data, int i, int length)
{
    TerminalScreen& s = *currentScreen;
    const bool autoWrap = s.hasFlag(TerminalScreen::AutoWrap);
    const bool insert = mode(InsertMode);
    const int columns = s.columns();
    TerminalLine* line = &s.cursorLine();
    int rightLimit = printLimit(s, *line);
    // Past the right limit means a wrap is pending: the character before filled the last column.
    int column = s.cursorColumn;
    // The screen keeps the cursor on the last column while a wrap is pending; here that becomes
    // one past it. With a limit of 79 the column is 80, so the next character fails the limit test
    // below and wraps.
    if (autoWrap && s.hasFlag(TerminalScreen::WrapPending))
        column = std::max(column, rightLimit) + 1;
    char16_t last = 0;
    bool stored = false;
    while (i < length) {
        const uint8_t b = uint8_t(data[i]);
        char16_t ch;
        uint16_t second = 0;
        int width = 1;
        if (b < 0x80) {
            if (kExecuted[b])
                break;
            ch = b;
            // charsetFor uses up a pending single shift, so it must be called exactly once for
            // each character. Executed controls break out above it and leave the shift pending.
            const Orsk::Charset set = charsetFor(b);
            if (set == Orsk::UserSupplemental || set > Orsk::Ascii) {
                const char16_t t = TerminalCharsets::translate(
                    b, set == Orsk::UserSupplemental ? s.userSupplemental : set);
                // A zero means the set has no character of its own for this byte, which is then
                // shown unchanged.
                if (t)
                    ch = t;
            }
            ++i;
        } else {
            // A translated set in GR takes precedence over the session codec: the byte is then a
            // whole character by itself, and only otherwise does multibyte decoding begin.
            const Orsk::Charset set = charsetFor(b);
            if (set == Orsk::UserSupplemental || set > Orsk::Ascii) {
                const char16_t t = TerminalCharsets::translate(
                    b, set == Orsk::UserSupplemental ? s.userSupplemental : set);
                ch = t ? t : char16_t(b);
                ++i;
            } else {
                bool incomplete = false;
                ch = decodeMultibyte(data, i, length, second, incomplete);
                // decodeMultibyte has already moved i to the end and stored the bytes, so leaving
                // the loop loses nothing and the cursor is still written back below.
                if (incomplete)
                    break;
                if (ch == 0)
                    continue; // a stateful codec swallowed the byte
                if (ch == TerminalLine::kWideTail)
                    ch = 0xFFFD; // a noncharacter; the screen uses it for wide characters' right columns
                // Puts a surrogate pair back together, as the width depends on the whole code
                // point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                width = charColumns(second ? 0x10000u + ((uint32_t(ch) - 0xD800) << 10) + (second - 0xDC00) : ch);
            }
        }
        // A mark belongs to the character before the cursor. With a wrap pending, column is one
        // past the limit, so the mark still joins the character in the last column and causes no
        // wrap.
        if (width == 0) {
            int target = column - 1;
            // The left column of a wide character holds its text, so the mark goes there and not
            // into the right column.
            if (line->isWideTail(target))
                --target;
            if (target >= 0 && target < line->length()) {
                if (ch == kZeroWidthJoiner)
                    line->joinNext(target);
                else
                    joinMark(*line, target, ch, second);
                continue;
            }
            width = 1; // nothing to join: the mark takes a column of its own
        }
        // Tests the last column the character would cover. A wide one at column 79 with a limit of
        // 79 needs column 80, so it wraps whole and leaves column 79 as it was.
        if (column + width - 1 > rightLimit) {
            if (autoWrap && column > s.marginLeft()) {
                if (!line->wraps())
                    s.markChangedFrom(s.cursorRow); // joins the next row's logical line
                // This flag chains the row to the next one as a single logical line. It is set
                // only when a character really moves on to the next row, not when the last column
                // is filled.
                line->flags |= TerminalLine::Wraps | TerminalLine::Changed;
                if (s.cursorRow == s.marginBottom())
                    scrollCursorDown();
                else
                    s.setCursorPosition(s.cursorRow + 1, s.cursorColumn);
                column = s.hasFlag(TerminalScreen::OriginMode) ? s.marginLeft() : 0;
                // After a scroll or a move the cursor stands on another line, so the old pointer
                // must not be used any more.
                line = &s.cursorLine();
                s.clearWraps(s.cursorRow);
                // The limit depends on the line as well as the screen: the new row may be
                // double-width when the old one was not, or the reverse.
                rightLimit = printLimit(s, *line);
            }
            // Still too far right means there was no wrap, or the new row is too narrow. The
            // character then overwrites the end of the line: with a limit of 79 a narrow one goes
            // to column 79, a wide one to 78.
            if (column + width - 1 > rightLimit)
                column = std::max(0, rightLimit - width + 1);
            if (column + width - 1 > rightLimit)
                width = 1; // a line one column wide shows the left half
        }
        // The cells and units are indexed by column from here on, so a column outside the line
        // ends the run.
        if (column >= line->length())
            break;
        // Each pass shifts the rest of the row right by one column, cells and units alike so that
        // they stay paired. In a four-column row "abcd", inserting at column 1 first gives "abbc":
        // the d falls off and the first b is then overwritten. The copy runs backward because
        // source and target overlap.
        if (insert) {
            for (int k = 0; k < width && column + 1 < columns && columns <= line->length(); ++k) {
                std::move_backward(line->cells.begin() + column, line->cells.begin() + columns - 1,
                                   line->cells.begin() + columns);
                std::move_backward(line->units.begin() + column, line->units.begin() + columns - 1,
                                   line->units.begin() + columns);
            }
        }
        // What is written over half of a wide character takes the whole character with it.
        if (line->units[size_t(column)] == TerminalLine::kWideTail || line->isWideTail(column + 1))
            line->splitWide(column);
        // The right half may land on the left column of another wide character, which must then be
        // split as well.
        if (width == 2)
            line->splitWide(column + 1);
        TerminalCell& cell = line->cells[size_t(column)];
        // Replacing the whole cell also drops what the old character left there, such as its
        // second unit and its joining flag.
        cell = cellTemplate;
        cell.secondUnit = second;
        if (second)
            line->flags |= TerminalLine::HasSurrogates;
        line->units[size_t(column)] = ch;
        if (width == 2) {
            line->cells[size_t(column + 1)] = cellTemplate;
            // The marker stands for no text: it only says that this column belongs to the
            // character on its left.
            line->units[size_t(column + 1)] = TerminalLine::kWideTail;
        }
        column += width;
        last = ch;
        stored = true;
    }
    // The row the run ends on no longer continues into the one below, even if its earlier text
    // did. Rows filled on the way keep the flag set at their wrap.
    s.clearWraps(s.cursorRow);
    if (column > rightLimit) {
        // The position is set before the flag, since moving the cursor ends a pending wrap. In the
        // other order the next character would overwrite the last column.
        s.setCursorPosition(s.cursorRow, rightLimit);
        if (autoWrap)
            s.flags |= TerminalScreen::WrapPending;
    } else {
        s.setCursorPosition(s.cursorRow, column);
    }
    // A run that only joined marks stored nothing and must not replace the character that a repeat
    // would use.
    if (stored)
        lastCharacter = last;
    return i;
}

// Decodes the character that starts at bytes[index] (a byte of 0x80 or more) with the session
// codec and advances index past it. Sets `incomplete` (and keeps the bytes for the next print)
// when the character is cut off at the end of the bytes.
char16_t TerminalEmulator::decodeMultibyte(const char* data, int& index, int length, uint16_t& second, bool& incomplete)
{
    QTextCodec* codec = host ? host->codec() : nullptr;
    if (!isUtf8(codec)) {
        // Other codecs keep their own state across calls; feed a byte at a time.
        if (!decoder || decoder->hasFailure())
            decoder.reset(codec->makeDecoder());
        const QString s = decoder->toUnicode(data + index, 1);
        ++index;
        if (s.isEmpty())
            return 0;
        if (s.size() > 1 && s[0].isHighSurrogate())
            second = s[1].unicode();
        return s[0].unicode();
    }
    const uint8_t lead = uint8_t(data[index]);
    int need;
    uint32_t cp;
    // C0 and C1 are left out because they could only start overlong forms, and leads above F4
    // because they would exceed U+10FFFF. `need` is the number of continuation bytes that must
    // follow.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
    } else {
        ++index;
        return 0xFFFD; // a stray continuation byte or an invalid lead
    }
    int j = index + 1;
    for (int k = 0; k < need; ++k, ++j) {
        if (j >= length) {
            // The bytes are kept from the lead on and decoded afresh once more arrive: E2 82 at
            // the end of one print and AC at the start of the next give U+20AC.
            pendingText = QByteArray(data + index, length - index);
            index = length;
            incomplete = true;
            return 0;
        }
        const uint8_t c = uint8_t(data[j]);
        // In E2 41 the 41 is no continuation byte: the result is one U+FFFD, and then "A" is read
        // as usual. A control in that place is likewise executed, not swallowed.
        if ((c & 0xC0) != 0x80) {
            index = j; // the byte that broke the sequence starts the next character
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    index = j;
    const uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
    // `need` picks the smallest value that form may encode. E0 80 80 decodes to 0, below 0x800,
    // and is refused as overlong; ED A0 80 gives D800, a surrogate. The whole sequence is consumed
    // and yields one U+FFFD.
    if (cp < minimum[need] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
        return 0xFFFD;
    if (cp >= 0x10000) {
        // Splits the code point into two units. For U+1F600 the rest is F600: its low ten bits,
        // 0x200, give DE00, and the bits above, 0x3D, give D83D.
        second = uint16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        return char16_t(0xD800 + ((cp - 0x10000) >> 10));
    }
    return char16_t(cp);
}

void TerminalEmulator::repeatCharacter(int count)
{
    if (count <= 0 || lastCharacter == 0)
        return;
    // One host sequence must not build an unbounded string: a screenful is enough.
    const int64_t cap = std::min<int64_t>(int64_t(currentScreen->rows()) * currentScreen->columns(), 65535);
    // On a screen of 24 rows and 80 columns a count of 5000 is cut to 1920. The product is taken
    // in 64 bits so that it can't overflow.
    count = int(std::min<int64_t>(count, cap));
    const QString text(count, QChar(lastCharacter));
    QTextCodec* codec = host ? host->codec() : nullptr;
    // The repeated text takes the normal printing path, so wrapping, insert mode and margins
    // apply. It is encoded with the same codec that print will decode it with.
    print(isUtf8(codec) ? text.toUtf8() : codec->fromUnicode(text));
    // Must come after print, which sets lastCharacter again. A second repeat right after this one
    // therefore does nothing.
    lastCharacter = 0;
}

// localLine follows the input whether or not it is shown, so that erasing works the same with the
// echo off.
void TerminalEmulator::echoInput(const QByteArray& bytes, bool show)
{
    for (char byte : bytes) {
        TerminalScreen& s = *currentScreen;
        // The backarrow key erases whether it sends BS or DEL (DECBKM).
        if (byte == '\b' || byte == '\x7f') {
            // With nothing typed there is nothing to erase: the backarrow key must not eat into
            // text the host printed before the input.
            if (s.localLine.isEmpty())
                continue;
            s.localLine.chop(1);
            if (show) {
                backspace();
                s.eraseCells(s.cursorRow, s.cursorColumn, blankCharacter, 1, mode(ProtectGuarded), false);
            }
        } else {
            // Bytes are printed one at a time. The parts of a UTF-8 character wait in pendingText
            // until its last byte arrives, so it still shows as one character.
            if (show)
                print(QByteArray(1, byte));
            s.localLine.append(byte);
        }
    }
}

// ---- C0 controls and index functions ----

void TerminalEmulator::bell()
{
    if (mode(MarginBell) && mode(WarningBell) && host)
        host->bell();
}

void TerminalEmulator::backspace()
{
    TerminalScreen& s = *currentScreen;
    // Only the exact left margin stops the cursor. With ReverseWrap it goes on to the right margin
    // of the row above, except on row 0, where it stays.
    if (s.cursorColumn == s.marginLeft()) {
        if (s.cursorRow > 0 && mode(ReverseWrap))
            s.setCursorPosition(s.cursorRow - 1, s.marginRight());
        return;
    }
    bool half = false;
    const int column = s.stepColumns(-1, half);
    s.setCursorPosition(s.cursorRow, column);
    s.rightHalf = half;
}

void TerminalEmulator::horizontalTab()
{
    TerminalScreen& s = *currentScreen;
    int target = nextTabStop(s.cursorColumn, 1);
    // The right margin ends a tab only for a cursor inside the region and not already past it.
    // With the margin at 50 and stops at 48 and 56, a tab from 48 ends at 50.
    if (s.isRowInRegion(s.cursorRow) && s.cursorColumn <= s.marginRight())
        target = std::min(target, s.marginRight());
    s.setCursorPosition(s.cursorRow, target);
}

void TerminalEmulator::lineFeed()
{
    TerminalScreen& s = *currentScreen;
    // The row being left is marked before the scroll, as afterwards the cursor may stand on a
    // different line.
    s.cursorLine().markChanged();
    s.markRowsChanged();
    scrollCursorDown();
    if (mode(NewLine))
        carriageReturn();
}

void TerminalEmulator::carriageReturn()
{
    TerminalScreen& s = *currentScreen;
    s.setCursorPosition(s.cursorRow, s.hasFlag(TerminalScreen::OriginMode) ? s.marginLeft() : 0);
}

// Only the bottom margin itself scrolls: the text moves and the cursor stays on its row. A cursor
// below the region just moves down and leaves the region untouched.
void TerminalEmulator::scrollCursorDown()
{
    TerminalScreen& s = *currentScreen;
    if (s.cursorRow == s.marginBottom()) {
        scroll(1, false);
        // The cursor left the line it filled, as it does away from the bottom margin.
        s.flags &= ~TerminalScreen::WrapPending;
    } else {
        s.setCursorPosition(s.cursorRow + 1, s.cursorColumn);
    }
}

void TerminalEmulator::scrollCursorUp()
{
    TerminalScreen& s = *currentScreen;
    // As in scrollCursorDown, only the margin itself scrolls. A cursor above the region moves up
    // without touching it.
    if (s.cursorRow == s.marginTop())
        scroll(1, true);
    else
        s.setCursorPosition(s.cursorRow - 1, s.cursorColumn);
}

void TerminalEmulator::scrollNextLine()
{
    carriageReturn();
    scrollCursorDown();
}

// Moves left until the margin, then shifts the text instead of the cursor. A cursor already left
// of the margin does nothing.
void TerminalEmulator::backIndex()
{
    TerminalScreen& s = *currentScreen;
    if (s.cursorColumn > s.marginLeft()) {
        bool half = false;
        const int column = s.stepColumns(-1, half);
        s.setCursorPosition(s.cursorRow, column);
        s.rightHalf = half;
    } else if (s.cursorColumn == s.marginLeft()) {
        s.scrollHorizontally(1);
    }
}

// The mirror of backIndex at the right margin, with the opposite scroll direction. A cursor right
// of the margin does nothing.
void TerminalEmulator::forwardIndex()
{
    TerminalScreen& s = *currentScreen;
    if (s.cursorColumn < s.marginRight()) {
        bool half = false;
        const int column = s.stepColumns(1, half);
        s.setCursorPosition(s.cursorRow, column);
        s.rightHalf = half;
    } else if (s.cursorColumn == s.marginRight()) {
        s.scrollHorizontally(-1);
    }
}

void TerminalEmulator::scroll(int count, bool down)
{
    TerminalScreen& s = *currentScreen;
    if (count <= 0)
        return;
    const int top = s.marginTop();
    // Rows enter the history only when they leave over the top of the screen. A region that starts
    // lower down, or a scroll downward, discards them.
    const bool intoHistory = !down && top == 0 && allowScrollback();
    // The rows must be exported before scrollRegion moves or clears them. A count above the
    // region's height is cut here, so scrolling 24 rows by 100 adds 24 rows and no empty ones.
    if (intoHistory)
        pushToScrollback(std::min(count, s.regionRows()));
    s.scrollRegion(top, count, down, intoHistory && currentScreen == mainScreen_.get());
}

void TerminalEmulator::pushToScrollback(int count)
{
    TerminalScreen& s = *currentScreen;
    ScreenSnapshot& snap = *snapshot_;
    snap.historyWrapped = false;
    count = std::min(count, s.rows());
    for (int r = 0; r < count; ++r) {
        TerminalLine& line = s.line(r);
        terminalLineToUtf8(line, snap.historyText, snap.historyRuns, valueCodes);
        // After the loop this tells whether the last row pushed continues on the screen, which
        // buildSnapshot uses to close the history text. Only a row that does not wrap ends a
        // logical line: of three rows where the first wraps into the second, two lines are
        // counted.
        snap.historyWrapped = line.wraps();
        if (!line.wraps())
            ++snap.historyLines;
        // The row is cut to the screen's width only after its full text has gone into the history.
        if (line.length() > s.columns()) {
            line.setLength(s.columns());
            line.markChanged();
        }
    }
}

// ---- cursor movement ----

void TerminalEmulator::moveCursorUp(int count)
{
    if (countParameter(count))
        currentScreen->cursorUp(count);
}

void TerminalEmulator::moveCursorDown(int count)
{
    if (countParameter(count))
        currentScreen->cursorDown(count);
}

void TerminalEmulator::moveCursorForward(int count)
{
    if (countParameter(count))
        currentScreen->cursorForward(count);
}

void TerminalEmulator::moveCursorBackward(int count)
{
    if (countParameter(count))
        currentScreen->cursorBackward(count);
}

void TerminalEmulator::moveCursorNextLine(int count)
{
    TerminalScreen& s = *currentScreen;
    // The sum is formed in 64 bits and then saturated, so a huge count from the host can't
    // overflow int and turn into a jump the other way. The other relative moves do the same.
    if (countParameter(count))
        s.moveCursorTo(saturate(int64_t(s.cursorRow) + count), 0);
}

void TerminalEmulator::moveCursorPrecedingLine(int count)
{
    TerminalScreen& s = *currentScreen;
    if (countParameter(count))
        s.moveCursorTo(saturate(int64_t(s.cursorRow) - count), 0);
}

void TerminalEmulator::moveCursorColumn(int column)
{
    TerminalScreen& s = *currentScreen;
    // Column parameters count from 1, and in origin mode from the left margin: with the margin at
    // index 10, column 5 is index 14.
    if (countParameter(column))
        s.moveCursorTo(s.cursorRow, saturate(int64_t(originLeft()) + column - 1));
}

void TerminalEmulator::moveCursorColumnRelative(int column)
{
    TerminalScreen& s = *currentScreen;
    if (countParameter(column))
        s.moveCursorTo(s.cursorRow, saturate(int64_t(s.cursorColumn) + column));
}

void TerminalEmulator::moveCursorColumnBackward(int column)
{
    TerminalScreen& s = *currentScreen;
    if (countParameter(column))
        s.moveCursorTo(s.cursorRow, saturate(int64_t(s.cursorColumn) - column));
}

void TerminalEmulator::moveCursorLine(int line)
{
    TerminalScreen& s = *currentScreen;
    if (countParameter(line))
        s.moveCursorTo(saturate(int64_t(originTop()) + line - 1), s.cursorColumn);
}

void TerminalEmulator::moveCursorLineRelative(int line)
{
    TerminalScreen& s = *currentScreen;
    if (countParameter(line))
        s.moveCursorTo(saturate(int64_t(s.cursorRow) + line), s.cursorColumn);
}

void TerminalEmulator::moveCursorLineBackward(int line)
{
    TerminalScreen& s = *currentScreen;
    if (countParameter(line))
        s.moveCursorTo(saturate(int64_t(s.cursorRow) - line), s.cursorColumn);
}

// Unlike the moves above, a negative parameter is not ignored here: it counts as 1, just as 0
// does.
void TerminalEmulator::moveCursor(int line, int column)
{
    line = std::max(line, 1);
    column = std::max(column, 1);
    TerminalScreen& s = *currentScreen;
    if (!s.hasFlag(TerminalScreen::OriginMode)) {
        // The common case, without the origin's margins: the position as given, then clamped.
        s.setCursorPosition(line - 1, column - 1);
        return;
    }
    s.moveCursorTo(saturate(int64_t(originTop()) + line - 1), saturate(int64_t(originLeft()) + column - 1));
}

void TerminalEmulator::moveCursorNextTabstop(int count)
{
    TerminalScreen& s = *currentScreen;
    if (countParameter(count))
        s.moveCursorTo(s.cursorRow, nextTabStop(s.cursorColumn, count));
}

void TerminalEmulator::moveCursorPrecedingTabstop(int count)
{
    TerminalScreen& s = *currentScreen;
    if (countParameter(count))
        s.moveCursorTo(s.cursorRow, precedingTabStop(s.cursorColumn, count));
}

// VT52 sends each coordinate as a character code starting at the space, 32: a line of 37 means row
// 5.
void TerminalEmulator::vt52MoveCursor(int line, int column)
{
    currentScreen->setCursorPosition(line - 32, column - 32);
}

void TerminalEmulator::home()
{
    TerminalScreen& s = *currentScreen;
    if (s.hasFlag(TerminalScreen::OriginMode))
        s.moveCursorTo(s.marginTop(), s.marginLeft());
    else
        s.moveCursorTo(0, 0);
}

// ---- tab stops ----

int TerminalEmulator::nextTabStop(int column, int count) const
{
    const TerminalScreen& s = *currentScreen;
    const int last = s.columns() - 1;
    // The last column acts as a stop even when none is set there, and reaching it ends the loop
    // whatever the count. With stops at 8 and 16, two steps from column 3 end at 16.
    while (count > 0 && column < last) {
        do
            ++column;
        while (column < last && !s.tabStops[size_t(column)]);
        --count;
    }
    return column;
}

int TerminalEmulator::precedingTabStop(int column, int count) const
{
    const TerminalScreen& s = *currentScreen;
    // Stepping more often than there are columns changes nothing.
    count = std::min(count, s.columns());
    column = std::min(column, s.columns() - 1);
    // Each step leaves the current column before it looks for a stop, so a cursor on a stop goes
    // to the one before. From column 0 the step gives -1, which is never used as an index and is
    // put back to 0.
    for (; count > 0; --count) {
        do
            --column;
        while (column > 0 && !s.tabStops[size_t(column)]);
        column = std::max(column, 0);
    }
    return column;
}

void TerminalEmulator::setHorizontalTabstop(int column, bool tabstop)
{
    TerminalScreen& s = *currentScreen;
    // -1 stands for the cursor's column. Other columns outside the table are ignored.
    if (column == -1)
        column = s.cursorColumn;
    if (column >= 0 && column < int(s.tabStops.size()))
        s.tabStops[size_t(column)] = tabstop;
}

void TerminalEmulator::clearTabstop(int type)
{
    TerminalScreen& s = *currentScreen;
    // Type 0 clears the stop at the cursor and type 3 clears them all; other types do nothing.
    if (type == 0)
        setHorizontalTabstop(s.cursorColumn, false);
    else if (type == 3)
        std::fill(s.tabStops.begin(), s.tabStops.end(), false);
}

// ---- margins ----

void TerminalEmulator::setTopBottomMargins(int top, int bottom)
{
    TerminalScreen& s = *currentScreen;
    const int rows = s.rows();
    // Parameters count from 1 and margins from 0, with -1 for an omitted one. On 24 rows, 5 and
    // 100 give the margins 4 and 23.
    const int first = top == -1 ? 0 : std::max(0, saturate(int64_t(top) - 1));
    int last;
    if (bottom == -1) {
        last = rows - 1;
    } else {
        bottom = std::min(bottom, rows);
        last = bottom - 1 > 0 ? bottom - 1 : 0;
    }
    // A refused region changes nothing: the old margins stay and the cursor does not move.
    if (last <= first)
        return;
    // Two lines are the smallest region, as on DEC terminals and xterm.
    s.bottomMargin = last;
    s.topMargin = first;
    // Comes after the new margins are set, since in origin mode home goes to their top left
    // corner.
    home();
}

void TerminalEmulator::setLeftRightMargins(int left, int right)
{
    if (!mode(LeftRightMarginMode))
        return;
    TerminalScreen& s = *currentScreen;
    const int columns = s.columns();
    int last;
    if (right == -1) {
        last = columns - 1;
    } else {
        right = std::min(right, columns);
        last = right >= 2 ? right - 1 : 0;
    }
    // An omitted left margin, 0 and 1 all mean the first column. At least two columns must remain,
    // or the request is ignored.
    const int first = left >= 2 ? left - 1 : 0;
    if (first >= last)
        return;
    s.setLeftRightMargins(first, last);
    home();
}

int TerminalEmulator::originTop() const
{
    return currentScreen->hasFlag(TerminalScreen::OriginMode) ? currentScreen->marginTop() : 0;
}

int TerminalEmulator::originBottom() const
{
    return currentScreen->hasFlag(TerminalScreen::OriginMode) ? currentScreen->marginBottom() : currentScreen->rows() - 1;
}

int TerminalEmulator::originLeft() const
{
    return currentScreen->hasFlag(TerminalScreen::OriginMode) ? currentScreen->marginLeft() : 0;
}

int TerminalEmulator::originRight() const
{
    return currentScreen->hasFlag(TerminalScreen::OriginMode) ? currentScreen->marginRight() : currentScreen->columns() - 1;
}

// ---- cursor saving ----

void TerminalEmulator::saveCursor()
{
    currentScreen->saveCursor();
}

void TerminalEmulator::restoreCursor()
{
    TerminalScreen& s = *currentScreen;
    const TerminalScreen::SavedCursor& saved = s.savedCursor;
    // With nothing saved, restoring falls back to defaults: origin mode (DEC private mode 6) off,
    // no attributes, and the character sets with G0 in GL and G2 in GR.
    if (!(saved.bits & TerminalScreen::SavedCursor::Saved)) {
        resetDecMode("6");
        s.setAttribute(0);
        s.charsets[0] = Orsk::Ascii;
        s.charsets[1] = Orsk::DecSpecial;
        s.charsets[2] = Orsk::Ascii;
        s.charsets[3] = Orsk::Ascii;
        setGl(0);
        setGr(2);
        return;
    }
    s.setCursorPosition(saved.row, saved.column);
    s.rightHalf = saved.rightHalf;
    s.attribute = saved.attribute;
    s.eraseCell = saved.eraseCell;
    s.setFlag(TerminalScreen::AutoWrap, saved.bits & TerminalScreen::SavedCursor::AutoWrapOn);
    s.setFlag(TerminalScreen::OriginMode, saved.bits & TerminalScreen::SavedCursor::OriginOn);
    s.setFlag(TerminalScreen::Erasable, saved.bits & TerminalScreen::SavedCursor::ErasableOn);
    // The GL and GR selections are kept four bits up in the saved bits and the single shift in a
    // field of its own. Together they make up the one shift byte again.
    s.shift = uint8_t(((saved.bits >> 4) & (TerminalScreen::GlMask | TerminalScreen::GrMask)) | saved.singleShift);
    for (int g = 1; g < 4; ++g)
        s.charsets[g] = saved.charsets[g];
    // G0 never takes a 96-character set, a rule select96CharacterSet keeps too. In that case the
    // current G0 stays.
    if (!TerminalCharsets::is96(saved.charsets[0]))
        s.charsets[0] = saved.charsets[0];
}

// ---- character sets ----

Orsk::Charset TerminalEmulator::charsetFor(uint8_t byte)
{
    // This is no plain look-up: every call ends a pending single shift, also for bytes of 0x80 and
    // above, which do not use it.
    TerminalScreen& s = *currentScreen;
    if (conformanceLevel_.load(std::memory_order_relaxed) == 0) {
        s.shift &= ~TerminalScreen::SingleShiftMask;
        return s.vt52Charset;
    }
    int invocation;
    // High bytes go through GR. Low ones use G2 or G3 when a single shift is pending, and
    // otherwise the set selected in GL.
    if (byte >= 0x80)
        invocation = (s.shift & TerminalScreen::GrMask) >> TerminalScreen::GrShift;
    else if (s.shift & TerminalScreen::SingleShiftMask)
        invocation = (s.shift & TerminalScreen::SingleShiftMask) == TerminalScreen::SingleShiftTwo ? 2 : 3;
    else
        invocation = s.shift & TerminalScreen::GlMask;
    s.shift &= ~TerminalScreen::SingleShiftMask;
    const Orsk::Charset set = s.charsets[invocation];
    // Plain ASCII is by far the most common set and never national: skip the look-up.
    if (set != Orsk::Ascii && !mode(NationalReplacement) && TerminalCharsets::isNational(set))
        return Orsk::CharsetUnknown;
    return set;
}

void TerminalEmulator::select94CharacterSet(int graphic, const QByteArray& charset)
{
    // The intermediate byte names the target: 0x28 is G0 and 0x2B is G3. An unknown designator
    // leaves the set that was there.
    if (graphic < 0x28 || graphic > 0x2B)
        return;
    const Orsk::Charset set = TerminalCharsets::lookup(charset, false);
    if (set != Orsk::CharsetUnknown)
        currentScreen->charsets[graphic - 0x28] = set;
}

void TerminalEmulator::select96CharacterSet(int graphic, const QByteArray& charset)
{
    // Starts at 0x2D for G1; the offset of 0x2C below makes 0x2F G3. No value reaches G0.
    if (graphic < 0x2D || graphic > 0x2F)
        return;
    const Orsk::Charset set = TerminalCharsets::lookup(charset, true);
    if (set != Orsk::CharsetUnknown)
        currentScreen->charsets[graphic - 0x2C] = set;
}

void TerminalEmulator::assignUserPreferredSupplementalSet(int type, const QByteArray& charset)
{
    Orsk::Charset set = Orsk::CharsetUnknown;
    // The type gives the size of the set: 0 for 94 characters, 1 for 96, where only a designator
    // of one byte is accepted.
    if (type == 0)
        set = TerminalCharsets::lookup(charset, false);
    else if (type == 1 && charset.size() == 1)
        set = TerminalCharsets::lookup(charset, true);
    if (set != Orsk::CharsetUnknown)
        currentScreen->userSupplemental = set;
}

void TerminalEmulator::setGl(int set)
{
    uint8_t& shift = currentScreen->shift;
    // One byte holds GL, GR and the single shift, so each setter replaces its own field and keeps
    // the others. The set number is not masked and must be 0 to 3.
    shift = uint8_t((shift & ~TerminalScreen::GlMask) | set);
}

void TerminalEmulator::setGr(int set)
{
    uint8_t& shift = currentScreen->shift;
    shift = uint8_t((shift & ~TerminalScreen::GrMask) | (set << TerminalScreen::GrShift));
}

void TerminalEmulator::shiftSingleTwo()
{
    uint8_t& shift = currentScreen->shift;
    // Replaces a single shift still pending, so the latest one wins. The next printed character
    // uses it up in charsetFor.
    shift = uint8_t((shift & ~TerminalScreen::SingleShiftMask) | TerminalScreen::SingleShiftTwo);
}

void TerminalEmulator::shiftSingleThree()
{
    uint8_t& shift = currentScreen->shift;
    shift = uint8_t((shift & ~TerminalScreen::SingleShiftMask) | TerminalScreen::SingleShiftThree);
}

void TerminalEmulator::vt52EnterGraphicsMode()
{
    // Outside VT52 mode the request is ignored. The set is kept apart from G0 to G3, so these are
    // unchanged when the mode ends.
    if (vt52Mode())
        currentScreen->vt52Charset = Orsk::DecSpecial;
}

void TerminalEmulator::vt52ExitGraphicsMode()
{
    if (vt52Mode())
        currentScreen->vt52Charset = Orsk::Ascii;
}
