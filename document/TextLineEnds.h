#pragma once
// Line ends inside a document's text and inside bytes of its encoding: single CR and LF bytes
// in single-byte and UTF-8 text, whole CR and LF units in UTF-16 and UTF-32. Code that copies,
// pastes, inserts or joins lines asks here rather than comparing bytes with CR and LF, which in
// a wide encoding would take a byte inside another unit for a line end.

#include <QByteArray>
#include <cstdint>
#include <vector>

class Document;
class WideLineEnds;

class TextLineEnds
{
public:
    explicit TextLineEnds(const Document& document);
    // Line ends in bytes alone (At reads nothing): wide null for single bytes.
    explicit TextLineEnds(const WideLineEnds* wide);

    // Bytes of one character of a line end: 1, 2 or 4.
    int Width() const { return m_width; }
    // The ASCII character c as one character of the encoding.
    QByteArray Unit(char c) const;
    // The line end of a line-end mode (CR LF 0, CR 1, LF 2; anything else CR LF) in the
    // encoding.
    QByteArray OfMode(int mode) const;
    // '\r', '\n' or 0 for the character at pos of the document; 0 when pos is no character
    // boundary of a wide encoding or outside the text.
    char At(int64_t pos) const;
    // The length in bytes of the line end that closes bytes (a CR LF pair counts whole); 0
    // when the bytes end otherwise.
    int64_t Trailing(const char* bytes, int64_t len) const;
    // The start of every line after the first inside bytes: the offset after each LF, each CR
    // not followed by an LF, and each CR LF pair, when bytes go on after it.
    std::vector<int64_t> StartsAfterFirst(const char* bytes, int64_t len) const;

private:
    // '\r', '\n' or 0 for the character at offset i of bytes.
    char KindIn(const char* bytes, int64_t len, int64_t i) const;

    const Document* m_document;
    const WideLineEnds* m_wide;
    int m_width;
};
