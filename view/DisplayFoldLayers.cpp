/*
 * Passes fold queries and commands on to one DisplayLines object, which owns the hidden runs and
 * all the state. Two methods do more than pass on: one looks up the layer of an exact run before
 * showing it, the other turns a range lookup into the start of a run.
 */
#include "view/DisplayFoldLayers.h"

#include "view/DisplayLines.h"

int64_t DisplayFoldLayers::lineCount() const { return m_lines.lineCount(); }

int64_t DisplayFoldLayers::lineStart(int64_t line) const { return m_lines.lineStart(line); }

int64_t DisplayFoldLayers::lineFromPosition(int64_t position) const { return m_lines.lineFromPosition(position); }

int64_t DisplayFoldLayers::docLineFromDisplay(int64_t line) const { return m_lines.docLineFromDisplay(line); }

bool DisplayFoldLayers::lineHasFoldedText(int64_t line) const { return m_lines.lineHasFoldedText(line); }

bool DisplayFoldLayers::hideRanges(const std::vector<FoldRange>& ranges) { return m_lines.hideRanges(ranges); }

bool DisplayFoldLayers::showRanges(int64_t start, int64_t end, int kind, uint32_t foldWord, int layer)
{
    return m_lines.showRanges(start, end, kind, foldWord, layer);
}

bool DisplayFoldLayers::toggleLineFold(int64_t line) { return m_lines.toggleLineFold(line); }

bool DisplayFoldLayers::showExactRun(int64_t start, int64_t end)
{
    // Only that run: nested runs of deeper layers and neighbours of its own layer stay hidden.
    const int layer = m_lines.exactHiddenLayer(start, end);
    // -1 means no layer hides exactly start to end, so nothing is shown.
    return layer >= 0 && m_lines.showRanges(start, end, 0, 0, layer);
}

int64_t DisplayFoldLayers::hiddenRunStart(int64_t position) const
{
    int64_t start = position;
    // Direction -1 with exclusive set: a run that ends right at position does not count.
    return m_lines.foldedRangeAt(start, -1, 1) != 0 ? start : position;
}
