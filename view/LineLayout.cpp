#include "view/LineLayout.h"

#include "theme/CharMetrics.h"
#include "theme/TextStyle.h"
#include "document/AttributeRuns.h"
#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "document/LexerAnalyzerInterface.h"
#include "editor/Editor.h"
#include "editor/GraphemeEdges.h"
#include "editor/PairHighlight.h"
#include "regex/Utf8Validity.h"
#include "view/DisplayLines.h"
#include "view/ViewStyle.h"

#include <QHash>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr uint32_t HiddenBits = DisplayLines::HiddenMask;

bool isModifier(uint32_t code) { return code >= 0x1F3FB && code <= 0x1F3FF; }

constexpr uint32_t ZeroWidthJoiner = 0x200D;

// The attribute bit of a terminal line of double width (double height sets it too): each of
// its characters takes two of the screen's cells.
constexpr uint64_t DoubleWidthLine = 0x800;

// Code points that emoji sequences are made of: the symbol and dingbat blocks (a heart, the
// gender signs) and the pictographs of the supplementary plane.
bool isEmojiPart(uint32_t code) { return (code >= 0x2190 && code < 0x2C00) || (code >= 0x1F000 && code < 0x20000); }

// The code point at i of text and its length in UTF-16 units.
uint32_t codePointAt(const QString& text, int i, int& units)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    units = 1;
    return c.unicode();
}

// The code point of the well-formed UTF-8 sequence at the start of bytes, of which available are
// readable, and its length in bytes; length 0 when the bytes start no whole well-formed sequence.
// Every conforming decoder reads such a sequence as this one code point.
uint32_t wellFormedUtf8(const char* bytes, int64_t available, int& length)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    length = available > 0 ? validUtf8CharAt(p, p + available) : 0;
    if (length <= 1)
        return length == 1 ? p[0] : 0;
    uint32_t code = p[0] & (0x7F >> length);
    for (int i = 1; i < length; ++i)
        code = (code << 6) | (p[i] & 0x3F);
    return code;
}

// What DocumentCharset::CharLengthInBuffer answers for well-formed UTF-8 (the character at bytes
// with the marks after it, within limit), without the charset's generic length callback that
// every letter of a line would go through; 0 where a byte is malformed (the charset decides).
int64_t utf8LengthWithMarks(const DocumentCharset& charset, const char* bytes, int64_t limit)
{
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    const uint8_t* const stop = p + limit;
    int64_t length = validUtf8CharAt(p, stop);
    if (length < 1 || (length == 1 && p[0] >= 0x80))
        return 0;
    if (!charset.marks || p[0] == '\r' || p[0] == '\n')
        return length;
    while (length < limit && p[length] >= 0x80) {
        const int markBytes = validUtf8CharAt(p + length, stop);
        if (markBytes <= 1)
            return 0;
        const int mark = combiningMarkLength(charset.marks, p + length, markBytes);
        if (mark == 0 || length + mark > limit)
            break;
        length += mark;
    }
    return length;
}

} // namespace

LineLayout::LineLayout(Editor* editor, int paintMode)
    : m_editor(editor), m_document(editor->document()), m_viewStyle(&editor->viewStyle()), m_paintMode(paintMode)
{
    m_spaceWidth = std::max(1, m_viewStyle->spaceWidth);
    m_tabSize = int(m_document->TabWidth());
    m_tabWidth = std::max(1, m_tabSize * m_spaceWidth);
    m_utf8 = m_document->charset->encoding == &CallbackEncodingUTF8;
    if (editor->viewMode() == ViewMode::Terminal) {
        m_gridCellWidth = m_spaceWidth;
        m_cellWidth = m_gridCellWidth;
        m_cellColumns = cellColumns();
    }
}

int64_t LineLayout::cellsWidth(uint32_t codePoint) const
{
    return int64_t(std::max(1, m_cellColumns(codePoint))) * m_cellWidth;
}

QString LineLayout::characterAt(int64_t position, int64_t end, int64_t& length)
{
    length = characterLength(position, end);
    if (length < 2 || length > 8)
        return {}; // ASCII is neither a mark nor part of an emoji
    std::vector<char> copy;
    return m_document->DecodeBytes(characterBytes(position, length, copy), length);
}

void LineLayout::takeMarks(int64_t end)
{
    while (m_reached < end) {
        // Printable ASCII not followed by a multi-byte character is an item of its own, as next()
        // takes it: no mark, and no need to ask the document for its length.
        if (m_reached >= m_windowStart && m_reached + 1 < m_windowEnd) {
            const uint8_t byte = uint8_t(*bytesAt(m_reached));
            if (byte >= 0x20 && byte < 0x7F && uint8_t(*bytesAt(m_reached + 1)) < 0x80)
                return;
        }
        // A character that takes cells is no mark: in UTF-8 its code point tells so without
        // decoding it and its marks.
        if (m_utf8 && m_reached >= m_windowStart && m_reached < m_windowEnd) {
            int length = 0;
            const uint32_t code = wellFormedUtf8(bytesAt(m_reached), std::min(end, m_windowEnd) - m_reached, length);
            if (length > 0 && m_cellColumns(code) != 0)
                return;
        }
        int64_t length = 0;
        const QString mark = characterAt(m_reached, end, length);
        int units = 1;
        if (mark.isEmpty() || m_cellColumns(codePointAt(mark, 0, units)) != 0)
            return;
        m_text += mark;
        m_reached += length;
    }
}

void LineLayout::takeJoinedEmoji(int64_t end)
{
    const int64_t cursor = m_editor->terminalCaret().position;
    // A block cursor fills one cell: the parts from the cursor's on are drawn apart.
    while (m_reached < end && m_reached != cursor) {
        int64_t length = 0;
        QString joiner;
        int units = 1;
        // A joiner of no width of its own came with the marks of the part before it.
        if (!m_text.endsWith(QChar(char16_t(ZeroWidthJoiner)))) {
            joiner = characterAt(m_reached, end, length);
            if (joiner.isEmpty() || codePointAt(joiner, 0, units) != ZeroWidthJoiner || m_reached + length >= end
                || m_reached + length == cursor)
                return;
        }
        int64_t joinedLength = 0; // the emoji with its own marks and modifier
        const QString joined = characterAt(m_reached + length, end, joinedLength);
        if (joined.isEmpty() || !isEmojiPart(codePointAt(joined, 0, units)))
            return;
        m_text += joiner + joined;
        m_reached += length + joinedLength;
    }
}

void LineLayout::takeCluster(int64_t start, int64_t end)
{
    if (!m_utf8 || m_reached >= end || m_reached < m_windowStart || m_reached >= m_windowEnd)
        return;
    int length = 0;
    const uint32_t code = wellFormedUtf8(bytesAt(m_reached), std::min(end, m_windowEnd) - m_reached, length);
    if (length == 0 || !GraphemeEdges::mayContinueCluster(code))
        return;
    int64_t edge = clusterEndInWindow(start, end);
    if (edge < 0)
        edge = std::min(end, GraphemeEdges::nearestEdge(*m_document, m_reached, 1));
    if (edge <= m_reached)
        return;
    std::vector<char> copy;
    m_text += m_document->DecodeBytes(characterBytes(m_reached, edge - m_reached, copy), edge - m_reached);
    m_reached = edge;
}

int64_t LineLayout::clusterEndInWindow(int64_t start, int64_t end) const
{
    // The document's cluster edges are found in the text up to 64 bytes on each side. Read from
    // the item's start instead, the text before it changes nothing when an ASCII character other
    // than CR starts the item or stands before it (no sequence goes on across it), or the text
    // starts there; after the item, the edge comes before or right after the first ASCII
    // character. Anything else is left to the document's own search.
    constexpr int64_t Context = 64;
    if (start < m_windowStart || start > m_reached || m_reached - start > Context)
        return -1;
    const auto plain = [](uint8_t byte) { return byte < 0x80 && byte != '\r'; };
    if (!plain(uint8_t(*bytesAt(start))) && start > 0
        && (start == m_windowStart || !plain(uint8_t(*bytesAt(start - 1)))))
        return -1;
    const int64_t cap = std::min(end, m_reached + Context);
    const int64_t limit = std::min(cap, m_windowEnd);
    QChar units[2 * Context + 2];
    int64_t positions[2 * Context + 3];
    int count = 0;
    int64_t at = start;
    bool ascii = false;
    while (at < limit && !ascii) {
        int length = 0;
        const uint32_t code = wellFormedUtf8(bytesAt(at), limit - at, length);
        if (length == 0)
            return -1;
        ascii = at >= m_reached && code < 0x80;
        if (QChar::requiresSurrogates(code)) {
            units[count] = QChar(QChar::highSurrogate(code));
            positions[count++] = at;
            units[count] = QChar(QChar::lowSurrogate(code));
        } else {
            units[count] = QChar(char16_t(code));
        }
        positions[count++] = at;
        at += length;
    }
    positions[count] = at;
    int unit = 0;
    while (unit < count && positions[unit] < m_reached)
        ++unit;
    unsigned char attributes[2 * Context + 3]; // the finder's, kept off the heap
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, units, count, attributes, int(sizeof attributes));
    finder.setPosition(unit);
    if (finder.isAtBoundary())
        return m_reached;
    const int next = finder.toNextBoundary();
    if (next < 0)
        return -1;
    // The end of the text read is an edge only where the document's search ends too.
    if (next >= count && at != cap)
        return -1;
    return std::min(end, positions[next]);
}

int64_t LineLayout::gridWidth(const QString& text) const
{
    int64_t cells = 0;
    for (int i = 0; i < text.size();) {
        int units = 1;
        const int columns = m_cellColumns(codePointAt(text, i, units));
        cells += i == 0 ? std::max(1, columns) : columns;
        i += units;
    }
    return cells * m_cellWidth;
}

LineLayout::~LineLayout() = default;

bool LineLayout::hiddenAt(int64_t position)
{
    if (position < m_hiddenStart || position >= m_hiddenEnd) {
        m_hiddenValue = m_editor->displayLines().foldValueAt(position, m_hiddenStart, m_hiddenEnd);
        if (m_hiddenEnd <= position) // nothing is hidden up to the end of the text
            m_hiddenEnd = INT64_MAX;
    }
    return m_hiddenValue & HiddenBits;
}

void LineLayout::loadWindow(int64_t position, int64_t end)
{
    end = std::min(end, m_document->Length());
    int64_t windowEnd = std::min(end, position + WindowBytes);
    if (windowEnd < end) {
        // Never past the limit: a character cut by it starts the next window.
        const int64_t edge = m_document->MovePositionOutsideChar(windowEnd, -1, false);
        windowEnd = edge > position ? edge : std::min(end, position + m_document->LenChar(position, false));
    }
    int64_t blockStart = 0;
    int64_t blockEnd = 0;
    const char* block = m_document->BufferBlockAt(position, &blockStart, &blockEnd);
    if (block && blockStart <= position && blockEnd >= windowEnd) {
        m_window = block + (position - blockStart);
        std::vector<char>().swap(m_copy);
    } else {
        m_copy.resize(size_t(windowEnd - position));
        m_document->GetCharRange(m_copy.data(), position, windowEnd - position);
        m_window = m_copy.data();
    }
    m_windowStart = position;
    m_windowEnd = windowEnd;
    m_largestWindow = std::max(m_largestWindow, windowEnd - position);
}

void LineLayout::enterRun(int64_t position, int64_t end)
{
    if (position < m_windowStart || position >= m_windowEnd)
        loadWindow(position, end);
    if (position >= m_runStart && position < m_runEnd)
        return;
    int64_t start = 0;
    int64_t stop = m_document->Length();
    if (m_document->lexer) {
        const LexerAnalyzer::Run run = m_document->lexer->runAt(position);
        if (run.end > position) {
            start = std::max(start, run.start);
            stop = std::min(stop, run.end);
        }
    }
    int kind = LexerText;
    if (const AttributeRuns* attributes = m_document->attributeRuns.get()) {
        const int run = attributes->RunFromPosition(position);
        const Uint64RunStyles& values = attributes->Values();
        if (values.RunEnd(run) > position) {
            start = std::max(start, values.RunStart(run));
            stop = std::min(stop, values.RunEnd(run));
        }
        if (values.ValueOfRun(run) != 0)
            kind = AttributeText;
        if (onGrid())
            m_cellWidth = (values.ValueOfRun(run) & DoubleWidthLine) ? 2 * m_gridCellWidth : m_gridCellWidth;
    }
    // Matched pairs and the hot spot draw in styles of their own, cutting the runs they touch.
    const char* overlay = nullptr;
    auto cut = [&](int64_t from, int64_t to, int overlayKind, const char* name) {
        if (to <= from)
            return;
        if (from <= position && position < to) {
            start = std::max(start, from);
            stop = std::min(stop, to);
            kind = overlayKind;
            overlay = name;
        } else if (from > position) {
            stop = std::min(stop, from);
        } else {
            start = std::max(start, to);
        }
    };
    const PairHighlight& pairs = m_editor->pairHighlight();
    if (pairs.kind != 2)
        for (const PairHighlight::Range& range : pairs.ranges)
            cut(range.start, range.end, PairText, pairs.styleName);
    cut(m_editor->hotSpotStart(), m_editor->hotSpotEnd(), HotSpot, "text.hotSpot");
    m_runStart = start;
    m_runEnd = std::max(stop, position + 1);
    m_runKind = kind;
    m_style = overlay ? m_viewStyle->StyleByName(overlay) : m_viewStyle->StyleAt(position);
    // Without a theme every character is one space wide.
    m_fixedWidth = onGrid() ? m_cellWidth : m_style ? m_style->metrics()->uniformWidth() : m_spaceWidth;
    m_styleHidden = kind == LexerText && m_style && m_style->decorationStyle() == TextStyle::Hidden;
}

int64_t LineLayout::styleSpace()
{
    return m_runKind == AttributeText && m_style ? m_style->metrics()->width(u' ') : m_spaceWidth;
}

int64_t LineLayout::unitWidth(char16_t code, int64_t x)
{
    if (onGrid()) {
        if ((code < 32 && code != u'\t') || (code >= 127 && code < 160))
            representControl(code); // drawn as its name, inside its one cell
        return code < 127 ? m_cellWidth : cellsWidth(code);
    }
    if (code > 32 && code < 127)
        return m_fixedWidth >= 0 || !m_style ? m_fixedWidth : m_style->metrics()->width(code);
    if (code == u' ')
        return styleSpace();
    if (code == u'\t') {
        const int64_t tab = m_runKind == AttributeText ? std::max<int64_t>(1, styleSpace() * m_tabSize) : m_tabWidth;
        return tab - (x % tab);
    }
    if (code < 32 || (code >= 127 && code < 160))
        return representControl(code);
    return m_style ? m_style->metrics()->width(code) : m_spaceWidth;
}

int64_t LineLayout::representControl(uint32_t code)
{
    m_kind = ControlChar;
    if (m_paintMode == 1) {
        m_text = controlCharName(char16_t(code));
        m_charCode = -1;
    }
    TextStyle* style = m_viewStyle->StyleByName("text.controlChar");
    if (!style)
        return 3;
    // The metrics measure a control character as its name plus the 3-pixel frame.
    return style->metrics()->width(char16_t(code));
}

int64_t LineLayout::representFolded(uint32_t foldWord)
{
    m_kind = FoldedText;
    m_charCode = -1;
    m_text = m_editor ? QString::fromUtf8(m_editor->FoldTitle(foldWord)) : QString();
    TextStyle* style = m_viewStyle->StyleByName("text.folded");
    if (!style || m_text.isEmpty())
        return 3;
    return style->metrics()->horizontalAdvance(m_text.constData(), m_text.size()) + 3;
}

const QString& LineLayout::asciiText(int code)
{
    // Made once: a painted row asks for one of these for most of its items.
    static const std::array<QString, 128> strings = [] {
        std::array<QString, 128> made;
        for (int c = 0; c < 128; ++c)
            made[size_t(c)] = QString(QChar(ushort(c)));
        return made;
    }();
    return strings[size_t(code & 0x7F)];
}

namespace {

// The one-character string of a character of the basic plane, made once per thread: a terminal
// row of wide characters asks for one for each of them.
const QString& basicPlaneText(char16_t code)
{
    thread_local QHash<char16_t, QString> strings;
    auto found = strings.constFind(code);
    if (found == strings.constEnd()) {
        if (strings.size() >= 4096) // a bound for text in many scripts
            strings.clear();
        found = strings.insert(code, QString(QChar(code)));
    }
    return *found;
}

} // namespace

QString LineLayout::itemText() const
{
    if (m_charCode >= 0 && m_charCode < 128)
        return asciiText(m_charCode);
    return m_text;
}

int64_t LineLayout::next(int64_t position, int64_t end, int64_t x)
{
    if (hiddenAt(position)) {
        m_reached = m_hiddenEnd;
        m_style = m_viewStyle->StyleByName("text.folded");
        return x + representFolded(m_hiddenValue & 0x3FFF);
    }
    enterRun(position, end);
    m_kind = m_runKind;
    if (m_styleHidden) {
        // Bytes of a "hidden" style take no room and draw nothing, whatever their number.
        m_kind = FoldedText;
        m_charCode = -1;
        m_text.clear();
        m_reached = std::max(position + 1, std::min(m_runEnd, end));
        return x;
    }
    const uint8_t byte = uint8_t(*bytesAt(position));
    const bool nextHigh = position + 1 < end && position + 1 < m_windowEnd && uint8_t(*bytesAt(position + 1)) >= 0x80;
    if (byte < 0x80 && !nextHigh) {
        m_charCode = byte;
        m_reached = position + 1;
        return x + unitWidth(byte, x);
    }
    decodeCharacter(position, end);
    if (onGrid() && !m_text.isEmpty()) {
        int units = 1;
        const uint32_t code = codePointAt(m_text, 0, units);
        takeMarks(end);
        if (code < 32 || (code >= 127 && code < 160))
            return x + unitWidth(char16_t(code), x);
        // Only painting joins emoji: wrapping and hit tests keep each part in its cells.
        if (m_paintMode == 1 && isEmojiPart(code))
            takeJoinedEmoji(end);
        // A character's item holds its marks and an emoji's skin-tone modifier too, which the
        // emulator may give cells of their own.
        return x + gridWidth(m_text);
    }
    takeCluster(position, end);
    if (m_text.size() == 1)
        return x + unitWidth(m_text.at(0).unicode(), x);
    if (m_text.isEmpty())
        return x;
    if (!m_style)
        return x + m_spaceWidth;
    return x + m_style->metrics()->horizontalAdvance(m_text.constData(), m_text.size());
}

int64_t LineLayout::windowCharLength(int64_t position, int64_t end) const
{
    const DocumentCharset& charset = *m_document->charset;
    if (charset.MinCharLength() != 1 || position < m_windowStart || position + 1 >= m_windowEnd)
        return 0;
    const int64_t utf8 = m_utf8 ? utf8LengthWithMarks(charset, bytesAt(position), m_windowEnd - position) : 0;
    const int64_t length = utf8 > 0 ? utf8 : charset.CharLengthInBuffer(bytesAt(position), m_windowEnd - position);
    // The window tells whether a mark follows when the next character lies wholly inside it:
    // an ASCII byte, or room for the longest character.
    const int64_t after = position + length;
    if (after >= end || after >= m_windowEnd
        || (uint8_t(*bytesAt(after)) >= 0x80 && m_windowEnd - after < charset.MaxCharLength()))
        return 0;
    return length;
}

int64_t LineLayout::characterLength(int64_t position, int64_t end) const
{
    const int64_t inWindow = windowCharLength(position, end);
    return inWindow > 0 ? inWindow : std::min(m_document->LenChar(position, false), end - position);
}

const char* LineLayout::characterBytes(int64_t position, int64_t length, std::vector<char>& copy) const
{
    if (position >= m_windowStart && position + length <= m_windowEnd)
        return bytesAt(position);
    copy.resize(size_t(length));
    m_document->GetCharRange(copy.data(), position, length);
    return copy.data();
}

void LineLayout::decodeCharacter(int64_t position, int64_t end)
{
    const int64_t length = std::max<int64_t>(1, characterLength(position, end));
    std::vector<char> copy;
    const char* bytes = characterBytes(position, length, copy);
    // One well-formed UTF-8 character without marks is its code point, which the codec would
    // give too.
    int units = 0;
    const uint32_t code = m_utf8 ? wellFormedUtf8(bytes, length, units) : 0;
    if (length == 1 && uint8_t(bytes[0]) < 0x80) {
        m_text = asciiText(bytes[0]); // as the document decodes a lone byte below 0x80
    } else if (units == length) {
        const QChar pair[2] = {QChar(QChar::highSurrogate(code)), QChar(QChar::lowSurrogate(code))};
        m_text = QChar::requiresSurrogates(code) ? QString(pair, 2) : basicPlaneText(char16_t(code));
    } else {
        m_text = m_document->DecodeBytes(bytes, length);
    }
    m_charCode = -1;
    m_reached = position + length;
}

int64_t LineLayout::plainCells(int64_t position, int64_t end, bool withSpaces) const
{
    if (!onGrid() || m_styleHidden || (m_runKind != LexerText && m_runKind != AttributeText) || !m_style)
        return 0;
    if (position < m_runStart || position < m_windowStart || position < m_hiddenStart
        || (m_hiddenValue & HiddenBits))
        return 0;
    const int64_t stop = std::min({end, m_runEnd, m_windowEnd, m_hiddenEnd});
    const char lowest = withSpaces ? ' ' : '!';
    int64_t count = 0;
    while (position + count < stop) {
        const char byte = *bytesAt(position + count);
        if (byte < lowest || byte > '~')
            break;
        ++count;
    }
    // A byte followed by one of a multi-byte character may be the base of its marks; one at the
    // window's edge may be too.
    const int64_t after = position + count;
    if (count > 0 && after < end && (after >= m_windowEnd || uint8_t(*bytesAt(after)) >= 0x80))
        --count;
    return count;
}

int64_t LineLayout::gridColumns(uint32_t code) const
{
    // Printable ASCII takes its one cell without asking the emulator.
    return code >= 0x20 && code < 0x7F ? 1 : m_cellColumns(code);
}

template <typename Codes>
int64_t LineLayout::measureGridCodes(Codes codes, int64_t x)
{
    uint32_t code = 0;
    bool more = codes.next(code);
    int64_t columns = -1; // of code, when known
    while (more) {
        const uint32_t base = code;
        const int64_t baseColumns = columns;
        // The marks after the base (no cells) stay in its cells; the loop ends on the next base.
        columns = -1;
        while ((more = codes.next(code))) {
            columns = gridColumns(code);
            if (columns != 0)
                break;
        }
        x += base < 160 ? unitWidth(char16_t(base), x)
                        : std::max<int64_t>(1, baseColumns >= 0 ? baseColumns : gridColumns(base)) * m_cellWidth;
    }
    return x;
}

int64_t LineLayout::measureGridText(const QString& text, int64_t x)
{
    struct Units
    {
        const QString& text;
        int i = 0;
        bool next(uint32_t& code)
        {
            if (i >= text.size())
                return false;
            int units = 1;
            code = codePointAt(text, i, units);
            i += units;
            return true;
        }
    };
    return measureGridCodes(Units{text}, x);
}

int64_t LineLayout::measureGridUtf8(const char* bytes, int64_t length, int64_t x)
{
    // Well-formed UTF-8 decodes to these code points with every conforming codec. Bytes that are
    // not end the walk: the caller then measures the codec's decoding of them all again, which
    // starts with the same characters and so leaves the same state behind.
    struct Utf8
    {
        const char* bytes;
        int64_t length;
        bool& malformed;
        int64_t i = 0;
        bool next(uint32_t& code)
        {
            if (i >= length)
                return false;
            int units = 0;
            code = wellFormedUtf8(bytes + i, length - i, units);
            malformed = units == 0;
            i += units;
            return !malformed;
        }
    };
    bool malformed = false;
    const int64_t measured = measureGridCodes(Utf8{bytes, length, malformed}, x);
    return malformed ? -1 : measured;
}

int64_t LineLayout::measureText(const QString& text, int64_t x)
{
    if (onGrid())
        return measureGridText(text, x);
    const int size = text.size();
    // Measured in the items next() makes: a character with its marks, or a whole cluster where
    // the text has joiners that make clusters of several characters.
    bool joiners = false;
    for (int i = 0; m_utf8 && i < size && !joiners;) {
        int units = 1;
        joiners = GraphemeEdges::mayContinueCluster(codePointAt(text, i, units));
        i += units;
    }
    QTextBoundaryFinder clusters;
    if (joiners)
        clusters = QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, text);
    for (int i = 0; i < size;) {
        int units = 1;
        codePointAt(text, i, units);
        int j = i + units;
        if (joiners) {
            clusters.setPosition(i);
            j = std::max(j, clusters.toNextBoundary());
        }
        while (j < size) {
            int more = 1;
            const uint32_t code = codePointAt(text, j, more);
            if (!QChar::isMark(code) && !isModifier(code))
                break;
            j += more;
        }
        if (j - i == 1)
            x += unitWidth(text.at(i).unicode(), x);
        else if (m_style)
            x += m_style->metrics()->horizontalAdvance(text.constData() + i, j - i);
        else
            x += m_spaceWidth;
        i = j;
    }
    return x;
}

int64_t LineLayout::advance(int64_t position, int64_t end, int64_t x)
{
    end = std::min(end, m_document->Length());
    while (position < end) {
        if (hiddenAt(position)) {
            m_style = m_viewStyle->StyleByName("text.folded");
            x += representFolded(m_hiddenValue & 0x3FFF);
            position = m_hiddenEnd;
            continue;
        }
        enterRun(position, end);
        m_kind = m_runKind;
        const int64_t stop = std::min({m_runEnd, m_windowEnd, end, m_hiddenEnd});
        if (m_styleHidden) {
            position = std::max(position + 1, stop);
            continue;
        }
        const char* bytes = bytesAt(position);
        const int64_t count = stop - position;
        // The ASCII prefix, 16 bytes at a time where possible.
        int64_t ascii = 0;
        while (ascii + 16 <= count) {
            uint64_t a = 0;
            uint64_t b = 0;
            memcpy(&a, bytes + ascii, 8);
            memcpy(&b, bytes + ascii + 8, 8);
            if ((a | b) & 0x8080808080808080ull)
                break;
            ascii += 16;
        }
        while (ascii < count && uint8_t(bytes[ascii]) < 0x80)
            ++ascii;
        if (ascii < count && ascii > 0)
            --ascii; // the base character stays with the marks that may follow it
        for (int64_t i = 0; i < ascii;) {
            int64_t j = i;
            while (j < ascii && uint8_t(bytes[j] - 33) < 94)
                ++j;
            if (j > i) {
                if (m_fixedWidth >= 0) {
                    x += (j - i) * m_fixedWidth;
                } else {
                    CharMetrics* metrics = m_style->metrics();
                    for (int64_t k = i; k < j; ++k)
                        x += metrics->width(char16_t(bytes[k]));
                }
                i = j;
            }
            if (i < ascii) {
                x += unitWidth(char16_t(uint8_t(bytes[i])), x);
                m_kind = m_runKind;
                ++i;
            }
        }
        if (ascii < count) {
            const int64_t measured = onGrid() && m_utf8 ? measureGridUtf8(bytes + ascii, count - ascii, x) : -1;
            x = measured >= 0 ? measured : measureText(m_document->DecodeBytes(bytes + ascii, count - ascii), x);
            m_kind = m_runKind;
        }
        position = stop;
    }
    m_reached = std::max(position, end);
    return x;
}
