#pragma once
// The ASCII characters the editor itself writes and measures (spaces, tabs, form feeds) in a
// document's text and in bytes of its encoding: single bytes in single-byte and UTF-8 text,
// whole code units in UTF-16 and UTF-32. Indentation, tab stops and virtual-space padding ask
// here rather than writing or comparing single bytes, which in a wide encoding would cut a unit.

#include "document/Document.h"

#include <cstdint>
#include <string>

class WideLineEnds;

class AsciiUnits
{
public:
    explicit AsciiUnits(const Document& document);

    // Bytes of one unit: 1, 2 or 4.
    int Width() const { return m_width; }
    bool IsWide() const { return m_wide != nullptr; }
    // The ASCII character held by the unit at pos. Single bytes: the byte at pos, whatever it
    // is (0 outside the text). Wide units: 0 when pos is no unit boundary, the unit does not lie
    // wholly inside the text, or it holds another character.
    // Inline: indentation and columns read every character through it.
    char At(int64_t pos) const { return m_wide ? WideAt(pos) : m_document.CharAt(pos); }
    // The same for the unit whose bytes start at unit (Width() bytes of the encoding).
    char Of(const char* unit) const;
    // ASCII text as characters of the encoding (the bytes themselves for single bytes).
    std::string Encode(const std::string& ascii) const;
    std::string Repeat(int64_t count, char c) const;

private:
    char WideAt(int64_t pos) const;

    const Document& m_document;
    const WideLineEnds* m_wide;
    int m_width;
};
