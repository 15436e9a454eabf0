#pragma once
// Grapheme clusters over the document's characters. What a reader takes for one character may be
// several of the document's characters: emoji joined by zero-width joiners, a flag of two
// regional indicators, a keycap, a Hangul syllable spelt in jamo. The caret steps over such a
// cluster whole and Delete removes it whole. Backspace removes a whole emoji sequence, but of
// any other cluster only its last code point, so that a mistyped accent goes alone.
//
// The clusters are the platform's (QTextBoundaryFinder). Only UTF-8 documents are read for them:
// the other charsets the editor reads text in cannot spell these sequences, and their own
// characters (base and marks) are already the unit.

#include <QString>

#include <cstdint>
#include <vector>

class Document;

namespace GraphemeEdges {

// Decoded UTF-8 text with the document position of each of its UTF-16 units.
struct DecodedText
{
    QString text;
    std::vector<int64_t> positions; // one per unit, then the end

    // The first unit at position; -1 when no character starts there.
    int unitAt(int64_t position) const;
};

// [from, to) of a UTF-8 document decoded; a malformed byte is one replacement character, as the
// text area draws it. from must be a character head.
DecodedText decodeUtf8(const Document& document, int64_t from, int64_t to);

// Whether the document's text is read for clusters at all (UTF-8).
bool readsClusters(const Document& document);

// The nearest cluster edge from position in direction (> 0 forwards, else backwards); position
// itself when it is one. position must be a character edge of the document.
int64_t nearestEdge(const Document& document, int64_t position, int direction);

// Whether a cluster may go on with this code point past the document's character before it
// (whose marks and skin tone the document already counts with it): a joiner, a regional
// indicator, a tag, a Hangul vowel or final jamo. A quick test before asking nearestEdge.
bool mayContinueCluster(uint32_t code);

// The start of the cluster that ends at position when that cluster is an emoji sequence (joined,
// with a skin tone or presentation selector, a flag, a keycap); -1 for any other cluster.
int64_t emojiSequenceBefore(const Document& document, int64_t position);

} // namespace GraphemeEdges
