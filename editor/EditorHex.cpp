// The view modes (hex, text, terminal screen), the hex view's settings and geometry, overtype,
// and typing digits into the hex view.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "document/Document.h"
#include "document/UndoGroupGuard.h"
#include "view/DisplayLines.h"

#include <algorithm>

namespace {

// The number of digits of 255 in radix.
int digitsOfByte(int radix) { return int(QByteArray::number(255, radix).size()); }

// The caret shape outside the hex view: command mode keeps its block on a character.
int textCaretShape(int keyMode)
{
    constexpr int LineCaret = 0;
    constexpr int BlockCaret = 1;
    return keyMode != 0 ? BlockCaret : LineCaret;
}

// The % operator takes the sign of its left side, so a negative position would give a negative
// column: -3 % 16 is -3, and adding the modulus makes it 13. The result lies in 0 to modulus - 1,
// and modulus must be above zero.
int64_t remainder(int64_t position, int32_t modulus)
{
    const int64_t r = position % modulus;
    return r < 0 ? r + modulus : r;
}

} // namespace

void Editor::SetViewMode(int number)
{
    // The range test runs before the cast, so only 0, 1 or 2 is ever turned into a ViewMode.
    if (number < 0 || number > 2 || ViewMode(number) == m_viewMode)
        return;
    const ViewMode mode = ViewMode(number);
    m_viewMode = mode;
    if (mode == ViewMode::Terminal) {
        m_document->DeleteUndoHistory();
        m_document->SetCollectingUndo(false);
        m_document->SetReadOnly(true);
        // A zero-length run creates the attribute store without changing any text's value.
        m_document->SetAttributes(0, 0, 0);
    }
    m_document->storageTextMode = mode != ViewMode::Hex;
    const bool terminalMetrics = mode == ViewMode::Terminal;
    // Style data is thrown away only when the terminal flag flips; a change between text and hex
    // keeps it.
    if (m_viewStyle.terminalMetrics != terminalMetrics) {
        m_viewStyle.terminalMetrics = terminalMetrics;
        InvalidateStyleData();
    }
    // SetHexView returns at once when the flag already fits, as from text to terminal, so the
    // margin update and redraw below cannot be left to it.
    SetHexView(mode == ViewMode::Hex);
    UpdateNumberMarginWidth(); // a terminal's numbers have a fixed room
    Redraw();
}

void Editor::SetHexView(bool on)
{
    if (on == m_hexView)
        return;
    // The hex view shows fixed rows of bytes whatever the document holds, a text document as
    // well as a binary file: rows neither wrap nor hide text, so wrapping stops and folds open.
    if (on) {
        SetWrap(0, 0);
        // Also in a view not yet sized, whose wrap setup waits for its first resize.
        m_displayLines->unwrapAll();
        m_displayLines->expandFolds(0, m_document->Length(), -1);
    }
    // The flag must be set before SetOvertype and SetHexRadix run, as both read it to decide
    // whether hex carets need adjusting.
    m_hexView = on;
    m_displayLines->setFixedLength(on ? m_hexBytesPerLine : 0);
    if (on) {
        if (m_hexRadix < 2 || m_hexRadix > 16)
            SetHexRadix(16);
        // SetOvertype does nothing when overtype is already on, so the block shape is set here as
        // well.
        m_viewStyle.caretShape = 1;
        SetOvertype(true);
    } else {
        // In rows of bytes the virtual space of a position is the index of a digit within its
        // byte. It means nothing in text, and SetOvertype no longer drops it because m_hexView is
        // already false.
        m_selection->DropVirtualSpace();
        m_viewStyle.caretShape = textCaretShape(keyMode());
        SetOvertype(false);
    }
    UpdateNumberMarginWidth();
    InvalidateStyleRedraw();
    // The caret stays where it was but reads differently (a byte offset and overtype in rows of
    // bytes, line, column and insert in text): whoever shows it hears of it as of a move.
    constexpr int SelectionChanged = 0x20;
    AddContainerChange(SelectionChanged);
}

// Accepts 2 to 16 and derives the digits per byte from it: 255 is FF in radix 16 (2 digits), 255
// in radix 10 (3) and 11111111 in radix 2 (8).
void Editor::SetHexRadix(int radix)
{
    if (radix < 2 || radix > 16 || radix == m_hexRadix)
        return;
    m_hexRadix = radix;
    m_hexDigitsPerByte = digitsOfByte(radix);
    if (m_hexView) {
        // Fewer digits per byte can leave a caret on a digit that is gone: index 7 in radix 2
        // becomes index 1 in radix 16.
        ClampHexDigitIndexes();
        InvalidateStyleRedraw();
    }
}

void Editor::SetHexBytesPerLine(int bytes)
{
    // The count is used as a divisor for columns, so zero and negative values are refused. Outside
    // the hex view the value is only stored, and SetHexView applies it later.
    if (bytes <= 0 || bytes == m_hexBytesPerLine)
        return;
    m_hexBytesPerLine = bytes;
    if (m_hexView)
        m_displayLines->setFixedLength(bytes);
    if (m_hexView) {
        UpdateNumberMarginWidth();
        InvalidateStyleRedraw();
    }
}

void Editor::SetHexGroupBytes(int bytes)
{
    // HexGapWidth divides by the group size, so it must be at least 1.
    if (bytes < 1 || bytes == m_hexGroupBytes)
        return;
    m_hexGroupBytes = bytes;
    if (m_hexView)
        InvalidateStyleRedraw();
}

void Editor::SetOvertype(bool on)
{
    if (on == m_overtype)
        return;
    m_overtype = on;
    if (m_hexView) {
        if (on) {
            m_viewStyle.caretShape = 1;
        } else {
            // Inserting works between whole bytes, so a caret inside a byte goes back to the
            // byte's first digit.
            m_selection->DropVirtualSpace();
            m_viewStyle.caretShape = textCaretShape(keyMode());
        }
    }
    if (on && m_displayLines->wrapMode() != 0) {
        for (SelectionRange& range : m_selection->ranges) {
            for (SelectionPosition* end : {&range.caret, &range.anchor}) {
                end->lineEndFlag = false;
                end->x = -1.0;
            }
        }
    }
    InvalidateCaret();
}

// The gap in front of a byte: one space at a group start and one more at each division, which is 4
// bytes in rows shorter than 16 and 8 otherwise. With 16 bytes in groups of 1, column 3 gets one
// space and column 8 gets two. The first column and positions between the digits of a byte get
// none.
double Editor::HexGapWidth(const SelectionPosition& position) const
{
    const int64_t column = remainder(position.position, m_hexBytesPerLine);
    if (column <= 0 || position.virtualSpace > 0)
        return 0;
    const int division = m_hexBytesPerLine < 16 ? 4 : 8;
    const int spaces = (column % m_hexGroupBytes == 0 ? 1 : 0) + (column % division == 0 ? 1 : 0);
    RefreshStyles();
    return double(spaces) * m_viewStyle.spaceWidth;
}

double Editor::HexAreaWidth()
{
    // -1.0 marks the width as not measured yet; otherwise the stored value is reused.
    if (m_hexAreaWidth != -1.0)
        return m_hexAreaWidth;
    RefreshStyles();
    double width = double(std::max(1, m_hexDigitsPerByte)) * AverageCharWidth() * m_hexBytesPerLine
        + 4.0 * m_viewStyle.spaceWidth;
    // Summing the same gaps that single bytes get keeps the total in step with them. For 16 bytes
    // in groups of 1 that is 15 group spaces and 1 division space.
    for (int64_t column = 0; column < m_hexBytesPerLine; ++column)
        width += HexGapWidth(SelectionPosition(column));
    m_hexAreaWidth = width;
    return width;
}

double Editor::HexRowWidth()
{
    return HexAreaWidth() + double(m_hexBytesPerLine) * AverageCharWidth();
}

QByteArray Editor::HexByteDigits(int64_t position) const
{
    const int radix = m_hexRadix >= 2 && m_hexRadix <= 16 ? m_hexRadix : 16;
    const int digits = digitsOfByte(radix);
    // The cast to uint8_t keeps bytes above 127 from printing as negative numbers. Padding gives
    // each byte the same digit count: 10 is 0A in radix 16 and 010 in radix 10.
    return QByteArray::number(uint8_t(m_document->CharAt(position)), radix).rightJustified(digits, '0').toUpper();
}

// Steps position over one digit and returns the digit's width. For the byte A7 the first call
// yields A and moves to digit 1; the second yields 7 and moves to digit 0 of the next byte. A null
// text asks for the width alone.
double Editor::HexDigitCell(SelectionPosition& position, QString* text) const
{
    const QByteArray digits = HexByteDigits(position.position);
    const int k = int(std::clamp<int64_t>(position.virtualSpace, 0, digits.size() - 1));
    const QChar digit = QChar::fromLatin1(digits.at(k));
    if (text)
        *text = QString(digit);
    if (k + 1 < digits.size()) {
        position.virtualSpace = k + 1;
    } else {
        position.position += 1;
        position.virtualSpace = 0;
    }
    position.x = -1.0;
    RefreshStyles();
    return AverageCharWidth();
}

void Editor::ClampHexDigitIndexes()
{
    if (!m_hexView)
        return;
    const int64_t last = std::max(0, m_hexDigitsPerByte - 1);
    for (SelectionRange& range : m_selection->ranges) {
        for (SelectionPosition* end : {&range.caret, &range.anchor}) {
            if (end->virtualSpace > last) {
                end->virtualSpace = last;
                end->x = -1.0;
            }
        }
    }
}

// Completes the typed digits to whole bytes at each range, then writes them. On byte 3C in
// overtype, F typed on digit 0 borrows the C and writes FC; typed on digit 1 it keeps the 3 and
// writes 3F. Without overtype, or over a selection, missing trailing digits are zeros, so F
// becomes F0.
void Editor::HexTypeDigits(const char* digits, int length)
{
    if (length <= 0 || m_hexDigitsPerByte < 1)
        return;
    const int perByte = m_hexDigitsPerByte;
    UndoGroupGuard group(*m_document, "Replace Text", UndoGroupGuard::MayMerge);
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        const SelectionRange range = m_selection->ranges[size_t(i)];
        const SelectionPosition& start = range.Start();
        const int64_t p = start.position;
        const int k = int(std::clamp<int64_t>(start.virtualSpace, 0, perByte - 1));
        // Digits already present in the last byte; 0 means the typed digits end on a byte boundary
        // and need no filling.
        const int r = (length + k) % perByte;
        const bool replacing = range.Empty() && m_overtype;

        QByteArray text;
        if (k > 0)
            text += HexByteDigits(p).left(k);
        text += QByteArray(digits, length);
        if (r > 0)
            text += replacing ? HexByteDigits(p + (k + length) / perByte).right(perByte - r)
                              : QByteArray(perByte - r, '0');
        QByteArray bytes;
        for (int at = 0; at + perByte <= text.size(); at += perByte) {
            bool ok = false;
            const uint value = text.mid(at, perByte).toUInt(&ok, m_hexRadix);
            // Several digits can exceed a byte, such as 999 in radix 10; such values, and digits
            // the radix cannot read, are stored as 255.
            bytes.append(char(uint8_t(std::min<uint>(ok ? value : 255, 255))));
        }
        const int64_t count = bytes.size();
        int64_t replaceStart = p;
        // Overtype stops at the document end and the rest is appended: two bytes typed at position
        // 9 of a 10-byte document replace one and add one.
        int64_t replaceLength = replacing ? std::min(p + count, m_document->Length()) - p
                                          : range.End().position - p;
        m_document->ReplaceRange(replaceStart, count, bytes.constData(), replaceLength);
        // The range is fetched anew because the one above is a copy from before the edit.
        SelectionRange& after = m_selection->ranges[size_t(i)];
        SelectionPosition caret(p + count);
        // A byte only partly typed keeps the caret on its next digit, so further typing carries on
        // inside it.
        if (replacing && r > 0)
            caret = SelectionPosition(std::max<int64_t>(0, p + count - 1), r);
        after.caret = caret;
        after.anchor = caret;
    }
}

QVariant Editor::HandleHexMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    handled = true;
    switch (Message(message)) {
    case Message::columnOf: {
        const int64_t position = wParam.toLongLong();
        if (m_hexView)
            return qlonglong(remainder(position, m_hexBytesPerLine));
        return qlonglong(m_document->GetColumn(position));
    }
    case Message::positionFromLine: {
        const int64_t line = wParam.toLongLong();
        const int64_t column = lParam.toLongLong();
        if (m_hexView)
            return qlonglong(line * m_hexBytesPerLine + column);
        return qlonglong(m_document->FindColumn(int32_t(line), column));
    }
    case Message::isHexMode:
        return m_hexView;
    case Message::setHexBase:
        SetHexRadix(wParam.toInt());
        return QVariant();
    case Message::setHexColumns:
        SetHexBytesPerLine(wParam.toInt());
        return QVariant();
    case Message::setHexGroupChars:
        SetHexGroupBytes(wParam.toInt());
        return QVariant();
    case Message::setHexMode:
        SetHexView(wParam.toBool());
        return QVariant();
    case Message::setOvertypeEnabled:
        SetOvertype(wParam.toBool());
        return QVariant();
    default:
        // Tells the caller that the message is not one of these, so an empty answer is not taken
        // for a result.
        handled = false;
        return QVariant();
    }
}
