/*
 * Adapts DisplayLines to the FoldLayers interface, so code written against that interface can
 * query and change folds without knowing the display-line class.
 */
#pragma once
// The fold commands' view of an editor's display lines: the hidden runs of the fold layers.

#include "view/FoldController.h"

// A forward declaration is enough, since only a reference is stored here.
class DisplayLines;

class DisplayFoldLayers : public FoldLayers
{
public:
    explicit DisplayFoldLayers(DisplayLines& lines) : m_lines(lines) {}

    int64_t lineCount() const override;
    int64_t lineStart(int64_t line) const override;
    int64_t lineFromPosition(int64_t position) const override;
    int64_t docLineFromDisplay(int64_t line) const override;
    bool lineHasFoldedText(int64_t line) const override;
    bool hideRanges(const std::vector<FoldRange>& ranges) override;
    bool showRanges(int64_t start, int64_t end, int kind, uint32_t foldWord, int layer) override;
    bool toggleLineFold(int64_t line) override;
    bool showExactRun(int64_t start, int64_t end) override;
    int64_t hiddenRunStart(int64_t position) const override;

private:
    // Not owned: the display lines must outlive this object.
    DisplayLines& m_lines;
};
