#pragma once
// A display line holding right-to-left text, laid out whole by the platform's text layout: the
// bidirectional algorithm orders its runs, and letters join, across whatever the caret, the
// selection or the styles cut the line into. The x of a position is where the layout puts the
// caret there, a position at x is the layout's hit test, and each painted segment draws its own
// glyphs out of the whole line's, where the whole line has them. Every other line keeps the
// item-by-item layout, which left-to-right text needs no more than.
//
// Only lines of a UTF-8 document up to MaxBytes long, without hidden text or control characters,
// are laid out whole; the x values are the layout's, from 0 at the line's start.

#include "editor/GraphemeEdges.h"

#include <QGlyphRun>
#include <QList>
#include <QTextLayout>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class Editor;

class BidiLine
{
public:
    static constexpr int64_t MaxBytes = 4096;

    // Whether the display line [start, end) of the editor is laid out whole.
    static bool wanted(Editor& editor, int64_t start, int64_t end);

    BidiLine(Editor& editor, int64_t start, int64_t end);
    BidiLine(const BidiLine&) = delete;
    BidiLine& operator=(const BidiLine&) = delete;

    int64_t start() const { return m_start; }
    int64_t end() const { return m_end; }
    // x of the caret at position (a character edge inside the line).
    double xOf(int64_t position) const;
    // The caret position nearest to x.
    int64_t positionAt(double x) const;
    // The glyphs of [from, to) as the whole line places them, the baseline at y 0.
    QList<QGlyphRun> glyphRuns(int64_t from, int64_t to) const;
    // The pieces of the line, left to right, that the text of [from, to) covers.
    std::vector<std::pair<double, double>> spans(int64_t from, int64_t to) const;
    double width() const;

private:
    static constexpr size_t MaxKeptPieces = 256;

    int unitOf(int64_t position) const;
    // The layout's glyph runs of the units [first, last).
    const QList<QGlyphRun>& layoutRuns(int first, int last) const;

    int64_t m_start;
    int64_t m_end;
    GraphemeEdges::DecodedText m_text;
    QTextLayout m_layout;
    mutable std::map<std::pair<int, int>, QList<QGlyphRun>> m_runs;
};

// The whole-line layouts a view made since its text, styles or wrapping last changed, by the
// start of their display line; a line found not to need one is kept as null.
struct BidiLines
{
    static constexpr size_t MaxLines = 1024;
    std::unordered_map<int64_t, std::shared_ptr<const BidiLine>> byStart; // shared with the painted line
    std::unordered_map<int64_t, int64_t> plainEnds; // lines without: start to end
};
