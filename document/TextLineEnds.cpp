/*
 * Finds and builds line ends for a document or for loose bytes, either as single bytes or as wide
 * units. A null m_wide selects plain byte comparison with m_width 1; otherwise WideLineEnds
 * encodes and classifies whole units. KindIn does the bounds check for byte ranges, so Trailing
 * and StartsAfterFirst may probe one unit past either end.
 */
#include "document/TextLineEnds.h"

#include "document/Document.h"
#include "document/WideLineEnds.h"

TextLineEnds::TextLineEnds(const Document& document) : TextLineEnds(WideLineEnds::For(document.Encoding()))
{
    m_document = &document;
}

TextLineEnds::TextLineEnds(const WideLineEnds* wide)
    : m_document(nullptr), m_wide(wide), m_width(wide ? wide->Width() : 1)
{
}

QByteArray TextLineEnds::Unit(char c) const { return m_wide ? m_wide->Unit(c) : QByteArray(1, c); }

QByteArray TextLineEnds::OfMode(int mode) const
{
    const char* bytes = mode == 1 ? "\r" : mode == 2 ? "\n" : "\r\n";
    if (!m_wide)
        return QByteArray(bytes);
    QByteArray text;
    for (const char* c = bytes; *c; ++c)
        text += m_wide->Unit(*c);
    return text;
}

char TextLineEnds::At(int64_t pos) const
{
    if (!m_document)
        return 0;
    if (!m_wide) {
        const char c = m_document->CharAt(pos);
        return c == '\r' || c == '\n' ? c : 0;
    }
    if (pos < 0 || pos % m_width != 0 || pos + m_width > m_document->Length())
        return 0;
    char unit[4];
    for (int j = 0; j < m_width; ++j)
        unit[j] = m_document->CharAt(pos + j);
    return m_wide->KindOf(unit);
}

char TextLineEnds::KindIn(const char* bytes, int64_t len, int64_t i) const
{
    if (i < 0 || i + m_width > len)
        return 0;
    if (!m_wide)
        return bytes[i] == '\r' || bytes[i] == '\n' ? bytes[i] : 0;
    return m_wide->KindOf(bytes + i);
}

int64_t TextLineEnds::Trailing(const char* bytes, int64_t len) const
{
    if (!bytes || len < m_width || len % m_width != 0)
        return 0;
    const int64_t last = len - m_width;
    const char kind = KindIn(bytes, len, last);
    // For a lone LF the probe goes below 0 and KindIn answers 0. In UTF-16, the four bytes of CR
    // LF give last 2, find CR at 0 and return 4.
    if (kind == '\n' && KindIn(bytes, len, last - m_width) == '\r')
        return 2 * m_width;
    return kind ? m_width : 0;
}

std::vector<int64_t> TextLineEnds::StartsAfterFirst(const char* bytes, int64_t len) const
{
    std::vector<int64_t> starts;
    if (!bytes)
        return starts;
    for (int64_t i = 0; i + m_width <= len; i += m_width) {
        const char kind = KindIn(bytes, len, i);
        if (!kind)
            continue;
        if (kind == '\r' && KindIn(bytes, len, i + m_width) == '\n')
            i += m_width;
        // A line end that closes the bytes starts no line: a, CR, LF, b, LF in single bytes yields
        // just 3.
        if (i + m_width < len)
            starts.push_back(i + m_width);
    }
    return starts;
}
