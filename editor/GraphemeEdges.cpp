/*
 * Finds grapheme cluster edges around a document position without decoding more than a short
 * stretch of its line. The bytes near the position are decoded to UTF-16 together with a table of
 * document positions, QTextBoundaryFinder works on the units, and the table turns its answer back
 * into a position. Documents that are not UTF-8, and positions that are no character head in the
 * decoded text, get the neutral answer: the position itself or -1.
 */
#include "editor/GraphemeEdges.h"

#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "regex/CallbackEncoding.h"
#include "regex/Utf8Validity.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

namespace {

// Text read on each side of a position: far more than any real cluster, so the finder sees the
// cluster's start, and bounded on lines of any length.
constexpr int64_t ContextBytes = 64;

// The decoded text of position's line around it, from a character head.
GraphemeEdges::DecodedText readWindow(const Document& document, int64_t position)
{
    const int64_t line = document.LineFromPosition(position);
    int64_t from = std::max(document.LineStart(line), position - ContextBytes);
    // Never less than position, which may lie past the line's end, inside its line-end characters.
    const int64_t to = std::max(position, std::min(document.LineEnd(line), position + ContextBytes));
    // Going back a fixed number of bytes can land inside a character, and decodeUtf8 must start at
    // a head. Continuation bytes are skipped, at most up to position.
    while (from < position && isUtf8Continuation(uint8_t(document.CharAt(from))))
        ++from;
    return GraphemeEdges::decodeUtf8(document, from, to);
}

// Code points that make a cluster an emoji sequence rather than a letter with marks.
bool joinsEmoji(uint32_t code)
{
    return code == 0x200D                       // zero-width joiner
        || code == 0xFE0F                       // emoji presentation
        || code == 0x20E3                       // combining enclosing keycap
        || (code >= 0x1F3FB && code <= 0x1F3FF) // skin tones
        || (code >= 0x1F1E6 && code <= 0x1F1FF) // regional indicators
        || (code >= 0xE0020 && code <= 0xE007F); // tags of subdivision flags
}

} // namespace

namespace GraphemeEdges {

int DecodedText::unitAt(int64_t position) const
{
    // Both halves of a surrogate pair carry the same position; lower_bound finds the first, so the
    // result never points between them.
    const auto found = std::lower_bound(positions.begin(), positions.end(), position);
    return found != positions.end() && *found == position ? int(found - positions.begin()) : -1;
}

DecodedText decodeUtf8(const Document& document, int64_t from, int64_t to)
{
    std::vector<char> bytes(size_t(std::max<int64_t>(0, to - from)));
    document.GetCharRange(bytes.data(), from, int64_t(bytes.size()));
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto* end = p + bytes.size();
    DecodedText decoded;
    decoded.text.reserve(int(bytes.size()));
    decoded.positions.reserve(bytes.size() + 1);
    for (int64_t at = from; p < end;) {
        const int valid = validUtf8CharAt(p, end);
        // A malformed byte still advances by one and becomes U+FFFD, so the loop always ends and
        // the later positions stay right.
        const int length = std::max(1, valid);
        uint32_t code = valid > 0 ? p[0] : 0xFFFD;
        if (valid > 1) {
            // The shift leaves the lead byte's payload bits. For E2 82 AC the mask is 0x0F, which
            // gives 2, and the two following bytes make it 0x20AC.
            code = p[0] & (0x7F >> length);
            for (int i = 1; i < length; ++i)
                code = (code << 6) | (p[i] & 0x3F);
        }
        if (QChar::requiresSurrogates(code)) {
            decoded.text += QChar(QChar::highSurrogate(code));
            decoded.text += QChar(QChar::lowSurrogate(code));
            decoded.positions.insert(decoded.positions.end(), 2, at);
        } else {
            decoded.text += QChar(char16_t(code));
            decoded.positions.push_back(at);
        }
        p += length;
        at += length;
    }
    // The end entry lets a boundary after the last unit be looked up like any other.
    decoded.positions.push_back(std::max(from, to));
    return decoded;
}

bool readsClusters(const Document& document)
{
    return document.charset && document.charset->encoding == &CallbackEncodingUTF8;
}

bool mayContinueCluster(uint32_t code)
{
    return code == 0x200D || (code >= 0x1F1E6 && code <= 0x1F1FF) || (code >= 0xE0020 && code <= 0xE007F)
        || (code >= 0x1160 && code <= 0x11FF) || (code >= 0xD7B0 && code <= 0xD7FF);
}

int64_t nearestEdge(const Document& document, int64_t position, int direction)
{
    // Both ends of the document count as edges, which also keeps the two reads below in range.
    if (position <= 0 || position >= document.Length() || !readsClusters(document))
        return position;
    // Between two ASCII bytes lies an edge (CR LF is the document's own single character).
    if (uint8_t(document.CharAt(position)) < 0x80 && uint8_t(document.CharAt(position - 1)) < 0x80)
        return position;
    const GraphemeEdges::DecodedText window = readWindow(document, position);
    const int unit = window.unitAt(position);
    if (unit < 0)
        return position;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window.text);
    // The finder counts UTF-16 units, not bytes, hence the conversion through unitAt.
    finder.setPosition(unit);
    if (finder.isAtBoundary())
        return position;
    const int edge = direction > 0 ? finder.toNextBoundary() : finder.toPreviousBoundary();
    return edge < 0 ? position : window.positions[size_t(edge)];
}

int64_t emojiSequenceBefore(const Document& document, int64_t position)
{
    // ASCII before the position ends no emoji sequence, so the common case is settled without
    // decoding.
    if (position <= 0 || position > document.Length() || !readsClusters(document)
        || uint8_t(document.CharAt(position - 1)) < 0x80)
        return -1;
    const GraphemeEdges::DecodedText window = readWindow(document, position);
    const int unit = window.unitAt(position);
    if (unit <= 0)
        return -1;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window.text);
    finder.setPosition(unit);
    const int start = finder.toPreviousBoundary();
    if (start < 0)
        return -1;
    // A thumbs-up with a skin tone, 1F44D 1F3FD, has two code points and one that joins, so its
    // start is returned. The letter e with 0301 has two but none that joins and gives -1, as does
    // a single code point.
    const QVector<uint> codes = window.text.mid(start, unit - start).toUcs4();
    if (codes.size() < 2 || std::none_of(codes.begin(), codes.end(), joinsEmoji))
        return -1;
    return window.positions[size_t(start)];
}

} // namespace GraphemeEdges
