#pragma once
// The fold analyzer of a document's language: the fold tokens of the text as a token layer and
// the fold blocks built from them. The language engine derives it; the document invalidates its
// token layer itself and forwards the block queries.

#include "document/DocumentAnalyzer.h"

#include <vector>

// The innermost fold block at a position; positions -1 when there is none. Block start is the
// header's start (else the body's), block end the footer's end (else the body's). The display
// lines are filled by the editor.
struct FoldBlockInfo {
    bool closed = false;
    int64_t blockStart = -1;
    int64_t blockEnd = -1;
    int64_t bodyStart = -1;
    int64_t bodyEnd = -1;
    int32_t bodyStartLine = -1;
    int32_t bodyEndLine = -1;

    bool operator==(const FoldBlockInfo& other) const
    {
        return closed == other.closed && blockStart == other.blockStart && blockEnd == other.blockEnd
               && bodyStart == other.bodyStart && bodyEnd == other.bodyEnd
               && bodyStartLine == other.bodyStartLine && bodyEndLine == other.bodyEndLine;
    }
    bool operator!=(const FoldBlockInfo& other) const { return !(*this == other); }
};

struct FoldRange {
    int64_t blockStart = -1;
    int64_t blockEnd = -1;
    int64_t bodyStart = -1;
    int64_t bodyEnd = -1;
    uint32_t level = 0; // level word
};

class FoldAnalyzer : public DocumentAnalyzer
{
public:
    // Token word fields: bits 5-13 rule index (0 for plain text), bits 14-16 rule kind
    // (0 unscanned, 1 plain text).
    static constexpr uint32_t RuleMask = 0x3FE0;
    static constexpr int KindShift = 14;
    static constexpr uint32_t KindMask = 0x7;

    explicit FoldAnalyzer(int64_t length = 0) : tokens(length) {}

    // option: non-zero asks for a block whose body holds position strictly inside.
    virtual void foldRangeAt(int64_t /*position*/, FoldBlockInfo& info, int32_t /*option*/) { info = FoldBlockInfo(); }
    // option: a non-zero filter word keeps the blocks of the same language and region.
    virtual void foldRangesBetween(int64_t /*start*/, int64_t /*end*/, int32_t /*option*/, std::vector<FoldRange>& ranges)
    {
        ranges.clear();
    }

    // The fold margin flags of one line, given its start, the next line's start and the number
    // of lines: bit 0 a body begun earlier reaches it, bit 1 a body goes on past it, bit 2 a body
    // begun earlier ends on it, bit 3 a body begins on it.
    virtual uint8_t lineFoldFlags(int64_t /*line*/, int64_t /*lineStart*/, int64_t /*nextLineStart*/,
                                  int64_t /*lineCount*/) const
    {
        return 0;
    }

    // Guarded by `lock`.
    TokenLayer tokens;
};
