#pragma once
// The display lines of an editor: how the document's text is cut into the lines the view shows,
// and where a position lies horizontally in its line. Three modes, decided at each call:
// - fixed-length (the hex view): every display line holds the same number of bytes;
// - partitioned: a private partition of display-line starts exists because text is wrapped,
//   folded, or both;
// - document: display lines are the document's own lines.
// Long unwrapped lines keep the pixel width of each 10,000-byte chunk so that an x lookup
// measures at most one chunk; the last position/x conversion is cached.
//
// GUI thread only.

#include "editor/Selection.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class Document;
class Editor;
class LevelRunStyles;
class LineLayout;
class Partitioning;
class Uint32Bimap;
class Uint8RunStyles;
struct FoldRange;
struct ModificationRecord;
template <class T>
class SplitVector;
template <class P, class T>
class RunStylesTemplate;

class BidiLine;
struct BidiLines;

class DisplayLines
{
public:
    // Fold values with any of these bits hide their text; 0x4000 marks a fold command's fold.
    static constexpr uint32_t HiddenMask = 0x1C000;
    static constexpr uint32_t FoldCommandBit = 0x4000;
    // What foldedRangeAt answers for bytes of a "hidden" theme style.
    static constexpr uint32_t HiddenStyleValue = 0x10000;
    // Long unwrapped lines are measured in chunks of about this many bytes.
    static constexpr int64_t ChunkBytes = 10000;
    // Wrap modes.
    enum WrapMode : int32_t { NoWrap = 0, CharWrap = 1, WordWrap = 2 };

    // Without an editor nothing can be measured: wrapping keeps whole lines and x is 0.
    explicit DisplayLines(Document* document, Editor* editor = nullptr);
    ~DisplayLines();

    // 0: document mode; otherwise bytes per display line.
    void setFixedLength(int32_t bytesPerLine);
    int32_t fixedLength() const { return m_fixedLength; }

    int64_t lineCount() const;
    int64_t lineStart(int64_t line) const;
    // Before the line's CR, LF or CR LF when it ends at a real line end.
    int64_t lineEnd(int64_t line) const;
    // The end up to which a long unwrapped line has been measured in chunks.
    int64_t measuredLineEnd(int64_t line) const;
    // With the affinity bit, a position at a soft wrap point belongs to the previous line.
    int64_t lineFromPosition(const SelectionPosition& position) const;
    int64_t lineFromPosition(int64_t position) const;
    int64_t docLineFromDisplay(int64_t line) const;
    int64_t displayFromDocLine(int64_t documentLine) const;
    // True when the line ends at a real line end (not at a wrap point).
    bool lineHasBreak(int64_t line) const;
    // True when the line's breaks are up to date.
    bool lineIsWrapped(int64_t line) const;
    bool lineHasFoldedText(int64_t line) const;
    bool hiddenRunBetween(int64_t start, int64_t end) const;
    bool allLinesVisible() const;
    bool isLineVisible(int64_t) const { return true; }
    void setLinesVisible(int64_t, int64_t, bool) {}

    // x of a position in its display line, virtual spaces included.
    double xFromPosition(const SelectionPosition& position);
    // The position at x in a display line. mode 0: the character start at or before x; 1: the
    // character end after x; other: the nearer of the two. x becomes the x of the answer.
    SelectionPosition positionFromX(int64_t line, double& x, int mode);

    // The whole-line layout of a display line holding right-to-left text; null for other lines.
    // Kept until the text, the styles or the wrapping change.
    std::shared_ptr<const BidiLine> bidiLine(int64_t line);
    // Text was styled anew: the whole-line layouts, made in the fonts of the old styles, go.
    void restyled();

    // ---- Folding ----
    // Hides the bodies of fold ranges; true when anything was hidden.
    bool hideRanges(const std::vector<FoldRange>& ranges);
    // Shows the hidden runs inside [start, end]. kind 1 keeps those of another fold word, kind 2
    // those the fold analyzer still reports exactly; layer (with kind 0) limits it to one layer.
    bool showRanges(int64_t start, int64_t end, int kind, uint32_t foldWord, int layer);
    bool showAll();
    // Shows the first hidden run of a display line, or hides the analyzer's folds on it.
    bool toggleLineFold(int64_t line);
    // Shows every hidden run holding the position, keeping its line in view; true when any.
    bool expandFoldsAt(int64_t position);
    void expandFoldAt(int64_t position) { expandFoldsAt(position); }
    void expandFolds(int64_t from, int64_t to, int32_t layer);
    // When hidden text touches the position, moves it past that text (direction > 0 forwards
    // to its end, else backwards to its start) and answers the fold value (0 when none). With
    // exclusive, a position at the hidden text's start (forwards) or end (backwards) is outside.
    int32_t foldedRangeAt(int64_t& position, int direction, int exclusive) const;
    // The fold value of the outermost hidden run holding position with its span; otherwise 0
    // with the span up to the next run boundary.
    uint32_t foldValueAt(int64_t position, int64_t& start, int64_t& end) const;
    // The first layer whose run over exactly [start, end) hides text; -1 when none.
    int exactHiddenLayer(int64_t start, int64_t end) const;

    // ---- Wrapping ----
    // Mode 0 is off; column 0 wraps at the window width, else at that many space widths.
    static constexpr int32_t MaxWrapColumn = 10000;
    int32_t wrapMode() const { return m_wrapMode; }
    int32_t wrapColumn() const { return m_wrapColumn; }
    double wrapWidth() const { return m_wrapWidth; }
    bool wrapChanged() const { return m_wrapChanged; }
    // Each setter flags the settings as changed when the value differs.
    void setWrapMode(int32_t mode);
    void setWrapColumn(int32_t column);
    void setWrapWidth(double width);
    void clearWrapChanged() { m_wrapChanged = false; }
    // Wraps display lines from first (-1: after the re-wrap cursor) for count lines (< 1: until
    // done, a few milliseconds at most). True when a line changed; then first and count tell which.
    bool rewrapLines(int64_t first, int64_t count);
    bool rewrapLinesReporting(int64_t& first, int64_t& count);
    // True when every display line is wrapped (or wrapping is off).
    bool rewrapDone() const;
    int64_t rewrapCursor() const { return m_rewrapCursor; }
    // Marks the lines [from, to) (-1: from the first, to the last) for wrapping again.
    void invalidateWrap(int64_t from, int64_t to);
    // Takes every wrap point out; lines merged by folding stay merged.
    void unwrapAll();
    // Which bytes a word-wrapped line may break after.
    void buildBreakTable();
    // The theme's styles were measured again: stored widths and the break table are rebuilt.
    void stylesChanged();

    // The document changed.
    void applyChange(const ModificationRecord& record);
    void onTextChanged(int64_t position, int64_t inserted, int64_t deleted);

private:
    bool partitioned() const { return m_wrap != nullptr; }
    bool hasTable() const { return m_table != nullptr; }
    uint8_t tableAt(int64_t line) const;
    void setTableAt(int64_t line, uint8_t value);
    void ensurePartition();
    void dropFoldLayersIfEmpty();
    bool wrapLine(int64_t line, LineLayout& layout);
    // Wraps a line holding right-to-left text as the whole-line layout shows it, which measures
    // joined letters as they are drawn; handled stays false for other lines. True when the
    // display lines changed.
    bool wrapWhole(int64_t line, bool& handled);
    // The end of the row that starts at start, from the rows of right-to-left text laid out
    // last; -1 when they do not tell.
    int64_t nextKeptRow(int64_t start) const;
    // Whether the line-break rules of the text's script allow a break at position.
    bool breakOpportunityAt(int64_t position) const;
    bool hiddenAtPosition(int64_t position) const;
    // Merges the display lines holding [start, end] into the first of them.
    int64_t mergeLines(int64_t start, int64_t end);
    // A new display line after line, starting at start with the given table byte; line itself
    // now ends at a real line end. Answers the new line.
    int64_t startLineAfter(int64_t line, int64_t start, uint8_t byte);
    int32_t hiddenStyleRangeAt(int64_t& position, int direction, int exclusive) const;
    void addHiddenRun(int64_t start, int64_t length, uint32_t foldValue, int& layer);
    void clearChunks(int64_t start, int64_t end);
    // Walks the chunks of a long line from its start towards target; answers the chunk start
    // and x where measuring must go on (at target itself when a chunk ends there).
    void walkChunks(int64_t line, int64_t target, double targetX, bool byX, LineLayout& layout, int64_t& from,
                    int64_t& x);
    // Moves from and x (the line's start at 0) to where the last walk on the line ended, when
    // that lies on the way to the target or stored chunks lead back from it.
    void resumeWalk(int64_t line, int64_t start, int64_t target, double targetX, bool byX, int64_t& from,
                    int64_t& x) const;
    void emptyCache();
    double spaceWidth() const;

    Document* m_document;
    Editor* m_editor;
    int32_t m_fixedLength = 0;
    int32_t m_wrapMode = 0;
    int32_t m_wrapColumn = 0;
    double m_wrapWidth = 0;
    bool m_wrapChanged = false;
    int64_t m_rewrapCursor = -1;
    std::array<bool, 256> m_breakTable{};
    int64_t m_cacheLine = -1;
    double m_cacheX = -1.0;
    SelectionPosition m_cachePosition;
    std::unique_ptr<Partitioning> m_wrap;
    // One byte per display line while wrapping: bit 0 real line end, bit 1 wrapped.
    std::unique_ptr<SplitVector<uint8_t>> m_table;
    std::unique_ptr<RunStylesTemplate<Partitioning, double>> m_chunkWidths;
    // Where the last chunk walk ended: a chunk start and its x on the line starting at lineStart.
    struct ChunkWalk
    {
        int64_t line = -1;
        int64_t lineStart = -1;
        int64_t from = -1;
        int64_t x = 0;
    };
    ChunkWalk m_walk;
    std::unique_ptr<LevelRunStyles> m_foldLayers;
    std::unique_ptr<Uint32Bimap> m_foldValues;
    uint32_t m_serial = 0;
    std::unique_ptr<BidiLines> m_bidiLines;
    // The rows a stretch of right-to-left text from start was last laid out into, whole, at a
    // width and in a mode: a paragraph is laid out once for all its rows, not once for each.
    struct KeptRows
    {
        int64_t start = -1;
        double width = -1;
        int32_t mode = -1;
        std::vector<int64_t> ends;
    };
    KeptRows m_keptRows;
};
