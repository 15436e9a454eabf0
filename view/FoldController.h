#pragma once
// The fold commands of an editor: messages, fold-margin clicks and clicks on folded text turned
// into hidden text of the display lines. The fold ranges come from the document's fold analyzer;
// folding never changes the document. After a change, carets inside newly hidden text move out
// of it, the scroll bars follow and the view is redrawn.

#include <cstdint>
#include <memory>
#include <vector>

class Document;
class Editor;
struct FoldRange;

// What the fold commands need of the display lines' hidden text.
class FoldLayers
{
public:
    virtual ~FoldLayers() = default;
    virtual int64_t lineCount() const = 0;
    virtual int64_t lineStart(int64_t line) const = 0;
    virtual int64_t lineFromPosition(int64_t position) const = 0;
    virtual int64_t docLineFromDisplay(int64_t line) const = 0;
    virtual bool lineHasFoldedText(int64_t line) const = 0;
    // Hides the bodies of fold ranges; true when anything was hidden.
    virtual bool hideRanges(const std::vector<FoldRange>& ranges) = 0;
    // Shows the hidden runs inside [start, end]: kind 0 all, kind 1 those of foldWord, kind 2
    // those the analyzer no longer reports exactly; true when anything was shown.
    virtual bool showRanges(int64_t start, int64_t end, int kind, uint32_t foldWord, int layer) = 0;
    // Shows the first hidden run of a display line, or hides the analyzer's folds on it.
    virtual bool toggleLineFold(int64_t line) = 0;
    // Shows the run of the first layer that is hidden exactly over [start, end).
    virtual bool showExactRun(int64_t start, int64_t end) = 0;
    // The start of the hidden run that holds position strictly inside, else position.
    virtual int64_t hiddenRunStart(int64_t position) const = 0;
};

class FoldController
{
public:
    // Fold state bits of a line: a header, and a header whose display line holds hidden text.
    static constexpr uint8_t HeaderState = 0x8;
    static constexpr uint8_t CollapsedState = 0xC;

    FoldController(Editor* editor, Document* document);
    ~FoldController();
    FoldController(const FoldController&) = delete;
    FoldController& operator=(const FoldController&) = delete;

    // The hidden text the commands act on; without it every command finds nothing to do.
    void setLayers(std::unique_ptr<FoldLayers> layers);
    FoldLayers* layers() const { return m_layers.get(); }

    // Message 20108: shows hidden runs that no longer match a fold range exactly.
    bool removeStaleFolds();
    // Message 20111: hides every fold range between start and end (of foldWord, when non-zero).
    bool foldRange(int64_t start, int64_t end, uint32_t foldWord);
    // Message 20112: shows the hidden runs inside [start, end].
    bool unfoldRange(int64_t start, int64_t end, uint32_t foldWord);
    // A click on folded text: shows exactly that run.
    bool unfoldExact(int64_t start, int64_t end);
    // Message 2229.
    bool setFoldExpanded(int64_t line, bool expanded);
    // Message 2231 (headerLookup on, line -1 = the caret's display line) and fold-margin clicks
    // (off); type 0 this fold, 1 this fold and those inside it, 2 every fold of its kind, 3 all.
    bool toggleFoldAt(int64_t line, bool headerLookup, int type);
    // The fold state of a display line: 0, HeaderState or CollapsedState.
    uint8_t foldState(int64_t line) const;
    // Carets and anchors strictly inside [start, end] that hidden text now covers move to the
    // start of that hidden text.
    void fixSelections(int64_t start, int64_t end);

    // The engine's older entry points.
    bool toggleFoldAt(int64_t line, int type) { return toggleFoldAt(line, false, type); }
    void setExpanded(int64_t line, bool expanded) { setFoldExpanded(line, expanded); }
    void foldRange(int64_t start, int64_t end, bool fold)
    {
        if (fold)
            foldRange(start, end, 0u);
        else
            unfoldRange(start, end, 0u);
    }
    void reset() { removeStaleFolds(); }

private:
    int64_t nextLineStart(int64_t line) const;
    void changed(int64_t fixStart, int64_t fixEnd);

    Editor* m_editor;
    Document* m_document;
    std::unique_ptr<FoldLayers> m_layers;
};
