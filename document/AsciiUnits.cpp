/*
 * Reads and writes ASCII in the units of a document's encoding. The constructor looks up the wide
 * units once; where there are none the width is one byte and text passes through unchanged.
 * Otherwise reading maps a whole unit to its ASCII character, and writing appends one unit per
 * character.
 */
#include "document/AsciiUnits.h"

#include "document/WideLineEnds.h"
#include "regex/CallbackEncoding.h"

namespace {

// Only encodings whose every character is two or four bytes have wide units; the others are
// answered without the lookup, which indentation queries would pay once per line.
const WideLineEnds* wideEndsOf(const CallbackEncoding* encoding)
{
    return encoding && encoding->min_enc_len > 1 ? WideLineEnds::For(encoding) : nullptr;
}

} // namespace

AsciiUnits::AsciiUnits(const Document& document)
    : m_document(document), m_wide(wideEndsOf(document.Encoding())), m_width(m_wide ? m_wide->Width() : 1)
{
}

char AsciiUnits::WideAt(int64_t pos) const
{
    // Needs a wide encoding, as m_wide is used unchecked. Positions outside the document, inside a
    // unit or at a cut-off last unit give 0: with width 4 and length 10, position 6 is misaligned
    // and 8 would end at 12.
    if (pos < 0 || pos % m_width != 0 || pos + m_width > m_document.Length())
        return 0;
    char unit[4];
    for (int j = 0; j < m_width; ++j)
        unit[j] = m_document.CharAt(pos + j);
    return m_wide->AsciiOf(unit);
}

char AsciiUnits::Of(const char* unit) const { return m_wide ? m_wide->AsciiOf(unit) : *unit; }

std::string AsciiUnits::Encode(const std::string& ascii) const
{
    if (!m_wide)
        return ascii;
    std::string text;
    text.reserve(ascii.size() * size_t(m_width));
    for (const char c : ascii) {
        const QByteArray unit = m_wide->Unit(c);
        text.append(unit.constData(), size_t(unit.size()));
    }
    return text;
}

std::string AsciiUnits::Repeat(int64_t count, char c) const
{
    if (count <= 0)
        return std::string();
    if (!m_wide)
        return std::string(size_t(count), c);
    const QByteArray unit = m_wide->Unit(c);
    std::string text;
    text.reserve(size_t(count) * size_t(m_width));
    for (int64_t i = 0; i < count; ++i)
        text.append(unit.constData(), size_t(unit.size()));
    return text;
}
