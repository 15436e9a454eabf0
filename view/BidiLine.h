#pragma once
// A display line holding right-to-left text, laid out whole by the platform's text layout: the
// bidirectional algorithm orders its runs, and letters join, across whatever the caret, the
// selection or the styles cut the line into. The x of a position is where the layout puts the
// caret there, a position at x is the layout's hit test, and each painted segment draws its own
// glyphs out of the whole line's. Every other line keeps the item-by-item layout, which
// left-to-right text needs no more than.
//
// The layout shows what the item layout shows: a control character as its name and folded text
// as its title, each isolated from the direction of the text around it, glyphs of the view's
// font where it has them (a fallback font only for what it lacks) and emoji sequences in the
// colour emoji font. The x values are the layout's, from 0 at the line's start.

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
    // Lines longer than this are laid out item by item: no one reads a quarter megabyte without
    // a line end from right to left, and laying it out whole would stall every paint.
    static constexpr int64_t MaxBytes = 1 << 18;

    // Whether the display line [start, end) of the editor is laid out whole.
    static bool wanted(Editor& editor, int64_t start, int64_t end);
    // Whether [start, end) of a UTF-8 text view holds right-to-left text.
    static bool holdsRightToLeft(Editor& editor, int64_t start, int64_t end);
    // The ends of the rows that [start, end) wraps into when laid out whole into width, in
    // order, the last one end: each after the last break opportunity that fits (words), or
    // after the last character that fits; the blanks after it stay on its row. Rows hold one
    // character at least.
    static std::vector<int64_t> rowEnds(Editor& editor, int64_t start, int64_t end, double width, bool words);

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
    // The pieces of the line, left to right, that the characters of [from, to) fill.
    std::vector<std::pair<double, double>> spans(int64_t from, int64_t to) const;
    double width() const;

    // The text laid out for a stretch of a line, with the document position of each unit (then
    // the end) and the font of each run.
    struct Text
    {
        QString text;
        std::vector<int64_t> positions;
        QVector<QTextLayout::FormatRange> formats;
    };

private:
    static constexpr size_t MaxKeptPieces = 256;

    int unitOf(int64_t position) const;
    // The layout's glyph runs of the units [first, last).
    const QList<QGlyphRun>& layoutRuns(int first, int last) const;
    // The x extent of the character at unit.
    std::pair<double, double> cellOf(int unit) const;

    int64_t m_start;
    int64_t m_end;
    Text m_text;
    QTextLayout m_layout;
    mutable std::map<std::pair<int, int>, QList<QGlyphRun>> m_runs;
    mutable std::vector<std::pair<float, float>> m_cells; // by unit; measured on first need
};

// The whole-line layouts a view made since its text, styles or wrapping last changed, by the
// start of their display line; a line found not to need one is kept as null.
struct BidiLines
{
    static constexpr size_t MaxLines = 1024;
    std::unordered_map<int64_t, std::shared_ptr<const BidiLine>> byStart; // shared with the painted line
    std::unordered_map<int64_t, int64_t> plainEnds; // lines without: start to end
};
