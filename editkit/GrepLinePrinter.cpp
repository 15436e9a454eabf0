/*
 * Turns the matches of one text, given as byte ranges in ascending order, into numbered result
 * lines appended to m_output. A caller runs reset, then addMatch for each match, then finish,
 * which writes what is still held back. A cursor walks the text's lines forward only. The line of
 * the latest match stays pending with its marks until the cursor leaves it, since further matches
 * may fall on it. Starts of recently passed lines are kept in a ring, so leading context is
 * written without searching backwards from the match.
 */
#include "editkit/GrepLinePrinter.h"

#include "document/LineBreakScanner.h"
#include "editkit/ScanText.h"

#include <QTextCodec>

#include <algorithm>
#include <cstring>

namespace {

// The literals are split because a hex escape takes every hex digit that follows: in one piece,
// the digit after \x08 would become part of the escape.
const QByteArray findMarker("\x1b\x08" "0");
const QByteArray previewMarker("\x1b\x08" "1");
const QByteArray replacementMarker("\x1b\x08" "2");

// Zero counts as one digit.
int digits(int64_t value)
{
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

} // namespace

GrepLinePrinter::GrepLinePrinter(int leading, int trailing)
    : m_leading(std::clamp(leading, 0, int(MaxContext))), m_trailing(std::clamp(trailing, 0, int(MaxContext)))
{
    // The size is a power of two so that an index can be masked instead of divided. It must hold
    // the starts from h - m_leading to h, all of which addMatch reads; three leading lines give a
    // ring of 8.
    size_t ringSize = 1;
    while (ringSize < size_t(m_leading) + 2)
        ringSize <<= 1;
    m_ring.assign(ringSize, 0);
}

// Output already collected is kept. The cursor and the ring are left stale here and set by
// advanceTo at the first match, so a text without matches is not scanned for lines.
void GrepLinePrinter::reset(ScanText* text, QTextCodec* codec, int unitWidth, bool bigEndian, int64_t firstLine)
{
    m_text = text;
    m_codec = codec;
    m_utf8 = codec == nullptr || codec->mibEnum() == 106;
    m_unitWidth = unitWidth;
    m_bigEndian = bigEndian;
    m_firstLine = firstLine;
    m_started = false;
    m_nextToPrint = 0;
    m_printUntil = -1;
    m_pending = Line();
    m_marks.clear();
}

// A result with contentEnd equal to end means no break was found, which callers take as the sign
// of the last line. For "ab\r\ncd" from 0, contentEnd is 2 and end is 4.
GrepLinePrinter::Line GrepLinePrinter::lineAt(int64_t index, int64_t start)
{
    Line line;
    line.index = index;
    line.start = start;
    const int64_t size = m_text->Length();
    if (m_unitWidth == 1) {
        for (int64_t pos = start; pos < size;) {
            int64_t blockStart;
            int64_t blockEnd;
            const char* block = m_text->BlockAt(pos, blockStart, blockEnd);
            const char* from = block + (pos - blockStart);
            const char* to = block + (std::min(blockEnd, size) - blockStart);
            // LF first, then a CR before it: text without CRs is scanned once, by memchr.
            const auto* lf = static_cast<const char*>(std::memchr(from, '\n', size_t(to - from)));
            const char* limit = lf ? lf : to;
            const auto* cr = static_cast<const char*>(std::memchr(from, '\r', size_t(limit - from)));
            const char* hit = cr ? cr : limit;
            if (hit != to) {
                const int64_t at = blockStart + (hit - block);
                line.contentEnd = at;
                // The LF is looked up through the text, not the block, as the pair may be cut by
                // the block's edge.
                line.end = *hit == '\r' && m_text->CharAt(at + 1) == '\n' ? at + 2 : at + 1;
                return line;
            }
            pos = blockStart + (to - block);
        }
    } else {
        const auto unitAt = [this](int64_t pos) {
            uint32_t value = 0;
            for (int i = 0; i < m_unitWidth; ++i) {
                const uint8_t byte = uint8_t(m_text->CharAt(pos + (m_bigEndian ? i : m_unitWidth - 1 - i)));
                value = (value << 8) | byte;
            }
            return value;
        };
        // Steps whole code units from the line start, so a 0x0A byte inside another character is
        // not taken for a break. Leftover bytes too few for a unit fall to the last line.
        for (int64_t pos = start; pos + m_unitWidth <= size; pos += m_unitWidth) {
            const uint32_t unit = unitAt(pos);
            if (unit != '\n' && unit != '\r')
                continue;
            line.contentEnd = pos;
            line.end = pos + m_unitWidth;
            if (unit == '\r' && line.end + m_unitWidth <= size && unitAt(line.end) == '\n')
                line.end += m_unitWidth;
            return line;
        }
    }
    line.contentEnd = size;
    line.end = size;
    return line;
}

bool GrepLinePrinter::stepLine()
{
    if (m_cursorLast)
        return false;
    m_cursor = lineAt(m_cursor.index + 1, m_cursor.end);
    m_cursorLast = m_cursor.contentEnd == m_cursor.end;
    m_ring[size_t(m_cursor.index) & (m_ring.size() - 1)] = m_cursor.start;
    return true;
}

bool GrepLinePrinter::cursorHolds(int64_t pos) const
{
    // The end of the text belongs to the last line, so an empty match there still finds its line.
    return pos >= m_cursor.start && (pos < m_cursor.end || m_cursorLast);
}

int64_t GrepLinePrinter::lineStartOf(int64_t index) const
{
    return m_ring[size_t(index) & (m_ring.size() - 1)];
}

void GrepLinePrinter::passCursorLine()
{
    // Called when the cursor is about to leave a line or has just reached a trailing one. The
    // empty line after a final break is not shown as context.
    if (m_cursor.index == m_pending.index) {
        writePending();
    } else if (m_cursor.index >= m_nextToPrint && m_cursor.index <= m_printUntil
               && !(m_cursorLast && m_cursor.start == m_cursor.end)) {
        writeLine(m_cursor, ". ", {});
        m_nextToPrint = m_cursor.index + 1;
    }
}

int64_t GrepLinePrinter::breakEndBefore(int64_t from, int64_t limit)
{
    while (limit > from) {
        int64_t blockStart;
        int64_t blockEnd;
        const char* block = m_text->BlockAt(limit - 1, blockStart, blockEnd);
        const int64_t low = std::max(from, blockStart);
        const char* begin = block + (low - blockStart);
        const size_t length = size_t(limit - low);
        const auto* lf = static_cast<const char*>(::memrchr(begin, '\n', length));
        const auto* cr = static_cast<const char*>(::memrchr(begin, '\r', length));
        // begin - 1 stands for not found, so the later of the two hits wins and a block without
        // either falls below begin.
        const char* last = std::max(lf ? lf : begin - 1, cr ? cr : begin - 1);
        if (last < begin) {
            limit = low;
            continue;
        }
        const int64_t at = blockStart + (last - block);
        // A CR whose LF lies at the limit ends its line past it.
        if (*last == '\r' && at + 1 == limit && m_text->CharAt(limit) == '\n') {
            limit = at;
            continue;
        }
        return at + 1;
    }
    return -1;
}

// For blocks "a\r" and "\nb" each counts one break, and the correction brings the sum back to 1.
int64_t GrepLinePrinter::countBreaks(int64_t from, int64_t to)
{
    int64_t count = 0;
    bool crEnded = false; // the previous block ended with a CR
    for (int64_t pos = from; pos < to;) {
        int64_t blockStart;
        int64_t blockEnd;
        const char* block = m_text->BlockAt(pos, blockStart, blockEnd);
        const char* begin = block + (pos - blockStart);
        const int64_t length = std::min(to, blockEnd) - pos;
        count += LineBreakScanner::CountLineEnds(begin, length);
        // A CR LF pair cut by the blocks' edge was counted twice.
        if (crEnded && begin[0] == '\n')
            --count;
        crEnded = begin[length - 1] == '\r';
        pos += length;
    }
    return count;
}

bool GrepLinePrinter::skipTo(int64_t pos)
{
    if (m_unitWidth != 1 || m_cursorLast || pos < m_cursor.end)
        return false;
    const int64_t from = m_cursor.end;
    const int64_t start = breakEndBefore(from, pos);
    if (start < 0)
        return false; // pos lies on the next line
    const int64_t passed = m_cursor.index;
    // The break ending at start is among those counted. With the cursor on index 4 and three
    // breaks in [from, start), the new index is 4 + 1 + 3 = 8.
    const int64_t index = passed + 1 + countBreaks(from, start);
    m_cursor = lineAt(index, start);
    m_cursorLast = m_cursor.contentEnd == m_cursor.end;
    // The ring keeps the starts of the last lines for the leading context: those of the lines
    // counted, back from the new one (the first of them starts at from, after no break).
    int64_t lineStart = start;
    for (int64_t i = index; i > passed && i > index - int64_t(m_ring.size()); --i) {
        m_ring[size_t(i) & (m_ring.size() - 1)] = lineStart;
        const bool crLf = m_text->CharAt(lineStart - 1) == '\n' && m_text->CharAt(lineStart - 2) == '\r';
        // The limit leaves out the break that ends the previous line, both bytes of a CR LF, so
        // the search finds the one before it, where that line starts.
        const int64_t previous = breakEndBefore(from, lineStart - (crLf ? 2 : 1));
        lineStart = previous < 0 ? from : previous;
    }
    return true;
}

void GrepLinePrinter::advanceTo(int64_t pos)
{
    if (!m_started) {
        m_started = true;
        m_cursor = lineAt(0, m_firstLine);
        m_cursorLast = m_cursor.contentEnd == m_cursor.end;
        m_ring[0] = m_cursor.start;
    }
    while (!cursorHolds(pos)) {
        // This must come before the cursor moves: it writes the pending match line or a trailing
        // context line, which cannot be reached again.
        passCursorLine();
        // No line up to pos is printed any more: the lines on the way are counted, not visited.
        if (m_cursor.index >= m_printUntil && skipTo(pos))
            continue;
        if (!stepLine())
            break;
    }
}

void GrepLinePrinter::addMatch(int64_t start, int64_t end, const QByteArray* replacement)
{
    advanceTo(start);
    const int64_t h = m_cursor.index;
    // A further match on the pending line skips this block and only adds marks. Starting at
    // m_nextToPrint keeps lines already written as trailing context from appearing twice.
    if (m_pending.index != h) {
        // Leading context, after a gap line when lines were left out since the last printed one.
        const int64_t first = std::max(m_nextToPrint, h - m_leading);
        // With m_nextToPrint 5, h 20 and two leading lines, first is 18 and the gap line gets two
        // dots. Nothing printed yet means no gap line.
        if (first > m_nextToPrint && m_nextToPrint > 0)
            m_output += QByteArray("  ") + QByteArray(digits(first - 1), '.') + "\r\n";
        for (int64_t i = first; i < h; ++i) {
            Line context;
            context.index = i;
            context.start = lineStartOf(i);
            context.end = lineStartOf(i + 1);
            writeLine(context, ". ", {});
        }
        m_pending = m_cursor;
        m_marks.clear();
        m_nextToPrint = h + 1;
    }
    // A match over several lines marks each; a match ending with a line break ends on that line.
    const int64_t last = end > start ? end - 1 : start;
    for (;;) {
        const bool lastLine = m_cursor.end > last || m_cursorLast;
        // Only the last line of a match carries the replacement; the lines before it get the find
        // marker even in a preview.
        markPending(start, end, lastLine ? replacement : nullptr);
        if (lastLine)
            break;
        writePending();
        if (!stepLine())
            break;
        m_pending = m_cursor;
        m_marks.clear();
        m_nextToPrint = m_cursor.index + 1;
    }
    // Trailing context is not written yet, because the next match may lie on one of these lines.
    // advanceTo or finish writes it.
    m_printUntil = m_cursor.index + m_trailing;
}

void GrepLinePrinter::markPending(int64_t start, int64_t end, const QByteArray* replacement)
{
    const QByteArray& marker = replacement ? previewMarker : findMarker;
    // Clamping to contentEnd keeps markers before the line break. For a line from 10 with content
    // up to 15, a match [12, 20) is marked at 12 and 15.
    const int64_t from = std::clamp(start, m_pending.start, m_pending.contentEnd);
    const int64_t to = std::clamp(end, from, m_pending.contentEnd);
    m_marks.emplace_back(from, marker);
    m_marks.emplace_back(to, marker);
    if (replacement)
        m_marks.emplace_back(to, replacementMarker + *replacement + replacementMarker);
}

void GrepLinePrinter::writePending()
{
    if (m_pending.index < 0)
        return;
    writeLine(m_pending, ": ", m_marks);
    m_pending = Line();
    m_marks.clear();
}

void GrepLinePrinter::finish()
{
    if (!m_started)
        return;
    writePending();
    while (m_cursor.index < m_printUntil && stepLine())
        passCursorLine();
}

// Marks must be in ascending order, as the text is written piece by piece between them. They are
// byte positions in the source, so they have to be placed before conversion shifts the offsets.
void GrepLinePrinter::writeLine(const Line& line, const char* separator,
                                const std::vector<std::pair<int64_t, QByteArray>>& marks)
{
    m_output += "  ";
    m_output += QByteArray::number(qlonglong(line.index + 1));
    m_output += separator;
    int64_t pos = line.start;
    for (const auto& mark : marks) {
        appendText(pos, mark.first);
        m_output += mark.second;
        pos = mark.first;
    }
    appendText(pos, line.end);
    // A last line without a line break still ends its result line.
    const char lastByte = m_output.back();
    if (lastByte != '\n' && lastByte != '\r')
        m_output += "\r\n";
}

void GrepLinePrinter::appendText(int64_t start, int64_t end)
{
    if (end <= start)
        return;
    const QByteArray bytes = m_text->bytes(start, end);
    // Plain ASCII in a narrow text is copied without the codec. Wide texts are excluded because
    // their bytes can all be below 0x80 and still need converting, such as 41 00 for "A" in
    // UTF-16.
    if (m_utf8 || (m_unitWidth == 1 && std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))) {
        m_output += bytes;
        return;
    }
    m_output += m_codec->toUnicode(bytes).toUtf8();
}
