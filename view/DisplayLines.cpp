/*
 * Maps between document positions, display lines and x coordinates. Display lines are fixed-length
 * rows, the document's own lines, or the entries of m_wrap once text is folded or wrapped; m_table
 * then holds one byte per entry while wrapping is on. Hiding text merges entries and showing it
 * splits them again. Wrapping runs line by line behind m_rewrapCursor, and clearing a line's
 * Wrapped bit queues it again. After each edit onTextChanged must bring these structures back in
 * step before they are queried. The x lookups build on the last answer, the last walk and stored
 * chunk widths.
 */
#include "view/DisplayLines.h"

#include "document/Bimap.h"
#include "document/Document.h"
#include "document/FoldAnalyzerInterface.h"
#include "document/LevelRunStyles.h"
#include "document/LexerAnalyzerInterface.h"
#include "document/ModificationRecord.h"
#include "document/Partitioning.h"
#include "document/RunStyles.h"
#include "document/SplitVector.h"
#include "editor/Editor.h"
#include "view/BidiLine.h"
#include "view/LineLayout.h"
#include "view/ScrollState.h"
#include "view/ViewStyle.h"
#include "theme/TextStyle.h"

#include <QChar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Bit of a line's table byte: the display line ends at a real line end. Without it the line ends
// at a wrap point and goes on in the next one.
constexpr uint8_t RealBreak = 1;
// Bit of a line's table byte: the line has been wrapped and can be skipped. Clearing it makes
// wrapLine work on the line again.
constexpr uint8_t Wrapped = 2;
constexpr int WordCharacterClass = 12;
// A row with more characters than this loses its oldest starts; wrapLine then steps back through
// the document instead.
constexpr int RingSize = 16384;
// Short enough that a key pressed during a background re-wrap waits no longer than a frame; the
// idle timer comes straight back, so wrapping a huge text takes no longer in total.
constexpr int64_t StepBudgetMs = 8;

// Starts of the characters measured on the current line, newest last, the oldest dropped.
class StartRing
{
public:
    // The old entries may stay, as m_count alone decides which of them can be popped.
    void clear() { m_count = 0; }
    void push(int64_t position)
    {
        m_items[size_t(m_head)] = position;
        m_head = (m_head + 1) % RingSize;
        // Once the ring is full the count stands still and each push overwrites the oldest start.
        m_count = std::min(m_count + 1, RingSize);
    }
    // The newest start before limit, -1 when none is left.
    int64_t popBefore(int64_t limit)
    {
        // Starts at or past limit are used up on the way, so calls with falling limits walk back
        // without repeats. With 0, 1, 3 and 6 stored, popBefore(6) drops 6 and gives 3, and
        // popBefore(3) then gives 1.
        while (m_count > 0) {
            // RingSize is added first so that stepping back from index 0 gives the last slot and
            // not a negative index.
            m_head = (m_head + RingSize - 1) % RingSize;
            --m_count;
            if (m_items[size_t(m_head)] < limit)
                return m_items[size_t(m_head)];
        }
        return -1;
    }

private:
    std::vector<int64_t> m_items = std::vector<int64_t>(RingSize, -1);
    int m_head = 0;
    int m_count = 0;
};

// One buffer serves each wrapLine call instead of being allocated per line. wrapLine must clear it
// first, or starts of another line would be taken for its own.
StartRing& ring()
{
    static StartRing shared; // GUI thread only, like the display lines
    return shared;
}

} // namespace

// The break table is decoded through the document, so document must be usable already here. The
// editor may be null: the x queries then give fallback values.
DisplayLines::DisplayLines(Document* document, Editor* editor) : m_document(document), m_editor(editor)
{
    buildBreakTable();
}

// The types held by the unique_ptr members are complete here, which deleting them requires.
DisplayLines::~DisplayLines() = default;

void DisplayLines::setFixedLength(int32_t bytesPerLine)
{
    // Zero or a negative count turns fixed-length rows off.
    m_fixedLength = std::max(0, bytesPerLine);
    emptyCache();
}

double DisplayLines::spaceWidth() const
{
    // At least 1, since positionFromX divides by this width.
    return m_editor ? std::max(1, m_editor->viewStyle().spaceWidth) : 1.0;
}

uint8_t DisplayLines::tableAt(int64_t line) const
{
    // Out of range reads as a real line end, which also fits the state without a table, where no
    // wrap points exist.
    if (!m_table || line < 0 || line >= m_table->Length())
        return RealBreak;
    return m_table->ValueAt(int(line));
}

void DisplayLines::setTableAt(int64_t line, uint8_t value)
{
    // Writes without a table or out of range are dropped, so callers such as mergeLines need not
    // test for one.
    if (m_table && line >= 0 && line < m_table->Length())
        m_table->SetValueAt(int(line), value);
}

// ---- Display-line queries ----

int64_t DisplayLines::lineCount() const
{
    // With 16 bytes a row, 32 bytes give 32 / 16 + 1 = 3 rows, the third one empty.
    if (m_fixedLength > 0)
        // The last row may be empty: it holds the caret at the end of a text of whole rows.
        return m_document->Length() / m_fixedLength + 1;
    if (partitioned())
        return m_wrap->Partitions();
    return m_document->Lines();
}

int64_t DisplayLines::lineStart(int64_t line) const
{
    if (m_fixedLength > 0)
        return line <= 0 ? 0 : line >= m_document->Length() / m_fixedLength + 1 ? m_document->Length()
                                                                                  : std::min(line * m_fixedLength, m_document->Length());
    if (partitioned())
        return m_wrap->PositionFromPartition(std::max<int64_t>(0, line));
    return m_document->LineStart(line);
}

// The end leaves out the line-end bytes after a real break, but equals the next line's start at a
// wrap point, where no bytes lie between the two.
int64_t DisplayLines::lineEnd(int64_t line) const
{
    // Rows of fixed length show line-end bytes like any others, so nothing is cut off.
    if (m_fixedLength > 0)
        return lineStart(line + 1);
    if (!partitioned())
        return m_document->LineEnd(line);
    const int64_t count = m_wrap->Partitions();
    // The last line has no next start to measure back from; it runs to the end of the text.
    if (line >= count - 1)
        return m_document->Length();
    line = std::max<int64_t>(0, line);
    const int64_t start = lineStart(line);
    const int64_t next = lineStart(line + 1);
    if (!lineHasBreak(line))
        return next;
    // At most one byte lies before the next line, and that byte is the line end, so the line is
    // empty. A line from 10 with the next at 11 ends at 10.
    if (next - 1 <= start)
        return std::max(start, next - 1);
    // Before the line end that precedes the next line: LF, CR or CR LF.
    return std::max(start, m_document->LineEndPosition(next - 1));
}

// Follows the stored chunk widths from the line's start and gives the point up to which they
// reach. It measures nothing itself; walkChunks fills the widths. Short lines, and lines with at
// most ChunkBytes left over, count as measured to their end.
int64_t DisplayLines::measuredLineEnd(int64_t line) const
{
    const int64_t end = lineEnd(line);
    if (m_wrapMode != NoWrap || !m_chunkWidths || m_fixedLength > 0)
        return end;
    const int64_t start = lineStart(line);
    if (end - start <= ChunkBytes)
        return end;
    int64_t at = start;
    while (true) {
        const int run = int(m_chunkWidths->RunFromPosition(at));
        const int64_t runEnd = m_chunkWidths->RunEnd(run);
        // Chunks must join without a gap. A run that starts elsewhere, or has width 0, is not a
        // measured chunk, so the measured stretch stops here.
        if (m_chunkWidths->RunStart(run) != at || m_chunkWidths->ValueOfRun(run) == 0)
            return end - at > ChunkBytes ? at : end;
        if (end - runEnd <= ChunkBytes)
            return end;
        at = runEnd;
    }
}

// At a wrap point one position is both the end of a row and the start of the next. lineEndFlag
// chooses the earlier row, without it the later one is taken.
int64_t DisplayLines::lineFromPosition(const SelectionPosition& position) const
{
    const int64_t at = std::clamp<int64_t>(position.position, 0, m_document->Length());
    int64_t line = lineFromPosition(at);
    if (!position.lineEndFlag || line == 0)
        return line;
    // With 16 bytes a row, position 16 is on row 0 with the flag and on row 1 without it.
    if (m_fixedLength > 0)
        return at == lineStart(line) ? line - 1 : line;
    // After a real line end the two lines share no position, so the flag changes nothing there.
    if (hasTable() && !lineHasBreak(line - 1) && at == lineStart(line))
        return line - 1;
    return line;
}

int64_t DisplayLines::lineFromPosition(int64_t position) const
{
    position = std::clamp<int64_t>(position, 0, m_document->Length());
    // A text of whole rows puts its end position on the extra empty row that lineCount adds.
    if (m_fixedLength > 0)
        return position / m_fixedLength;
    if (partitioned())
        return m_wrap->PartitionFromPosition(position);
    return m_document->LineFromPosition(position);
}

int64_t DisplayLines::docLineFromDisplay(int64_t line) const
{
    if (line <= 0)
        return 0;
    line = std::min(line, lineCount() - 1);
    // Display lines and document lines are the same here, so the number needs no conversion.
    if (m_fixedLength == 0 && !partitioned())
        return line;
    // A row behind a fold can start in a later document line than the one its display text began
    // with. Going back to the row after the last real break finds the line that heads the whole
    // chain.
    if (m_foldLayers && hasTable())
        while (line > 0 && !lineHasBreak(line - 1))
            --line;
    return std::min(m_document->LineFromPosition(lineStart(line)), m_document->Lines() - 1);
}

int64_t DisplayLines::displayFromDocLine(int64_t documentLine) const
{
    if (documentLine <= 0)
        return 0;
    if (m_fixedLength == 0 && !partitioned())
        return std::min(documentLine, lineCount());
    // A document line past the last gives lineCount(), one beyond the last display line, which
    // works as an exclusive end.
    if (documentLine >= m_document->Lines())
        return lineCount();
    // A document line inside a fold gives the display line that holds the fold, because its start
    // lies in that merged entry.
    return std::min(lineFromPosition(m_document->LineStart(documentLine)), lineCount());
}

bool DisplayLines::lineHasBreak(int64_t line) const
{
    if (m_fixedLength > 0)
        return false;
    // The last line counts as ended by a break whatever its byte says, since no row follows it.
    if (!hasTable() || line >= lineCount() - 1)
        return true;
    return tableAt(line) & RealBreak;
}

bool DisplayLines::lineIsWrapped(int64_t line) const
{
    // Without a table there is nothing left to wrap.
    if (!hasTable())
        return true;
    if (line < 0 || line >= m_table->Length())
        return false;
    return tableAt(line) & Wrapped;
}

bool DisplayLines::lineHasFoldedText(int64_t line) const
{
    return hiddenRunBetween(lineStart(line), lineEnd(line));
}

// Tells whether any layer hides text in the half-open range. Style-hidden text does not count.
bool DisplayLines::hiddenRunBetween(int64_t start, int64_t end) const
{
    if (!m_foldLayers || start < 0 || end < start)
        return false;
    for (int l = 0; l < m_foldLayers->levelCount(); ++l) {
        const WideningSkipRunStyles* layer = m_foldLayers->level(l);
        for (int run = int(layer->runFromPosition(start)); run < layer->runs(); ++run) {
            const int64_t runStart = layer->runStart(run);
            // A run starting right at end lies outside. An empty range is the exception: a line
            // with start and end both 20 still reports the fold that begins at 20.
            if (runStart >= end && !(runStart == start && start == end))
                break;
            if (layer->runEnd(run) <= start)
                continue;
            // A run's value holds the fold value's id shifted left by two, with a serial in the
            // two low bits. 0 means visible text.
            const uint32_t value = layer->valueOfRun(run);
            if (value && (m_foldValues->value(int(value >> 2)) & HiddenMask))
                return true;
        }
    }
    return false;
}

// Relies on dropFoldLayersIfEmpty freeing the layers as soon as the last hidden run is gone.
bool DisplayLines::allLinesVisible() const { return !m_foldLayers; }

// ---- Hidden text ----

uint32_t DisplayLines::foldValueAt(int64_t position, int64_t& start, int64_t& end) const
{
    // With nothing hidden at position, start is position itself and end the nearest end of a
    // visible run in any layer, so a caller can pass over that whole stretch at once.
    start = position;
    end = m_document->Length();
    if (!m_foldLayers)
        return 0;
    uint32_t found = 0;
    int64_t visibleEnd = end;
    for (int l = 0; l < m_foldLayers->levelCount(); ++l) {
        const WideningSkipRunStyles* layer = m_foldLayers->level(l);
        const int run = int(layer->runFromPosition(position));
        const int64_t runEnd = layer->runEnd(run);
        // The run found does not cover position, as can happen at the very end of the text.
        if (runEnd <= position)
            continue;
        const uint32_t value = layer->valueOfRun(run);
        const uint32_t fold = value ? m_foldValues->value(int(value >> 2)) : 0;
        if (!(fold & HiddenMask)) {
            // The stretch is visible only as far as the first layer that changes.
            visibleEnd = std::min(visibleEnd, runEnd);
            continue;
        }
        // The outermost run wins: the one starting first, then the one reaching furthest.
        const int64_t runStart = layer->runStart(run);
        // With 10 to 50 hidden in one layer and 20 to 30 in another, position 25 gives 10 to 50,
        // whichever layer is looked at first.
        if (!found || runStart < start || (runStart == start && runEnd > end)) {
            found = fold;
            start = runStart;
            end = runEnd;
        }
    }
    if (!found) {
        start = position;
        end = visibleEnd;
    }
    return found;
}

// Both ends must match. When several layers hide the same stretch, the lowest one is returned; -1
// means none does.
int DisplayLines::exactHiddenLayer(int64_t start, int64_t end) const
{
    if (!m_foldLayers || start < 0 || end <= start)
        return -1;
    for (int l = 0; l < m_foldLayers->levelCount(); ++l) {
        const WideningSkipRunStyles* layer = m_foldLayers->level(l);
        const int run = int(layer->runFromPosition(start));
        if (layer->runStart(run) != start || layer->runEnd(run) != end)
            continue;
        const uint32_t value = layer->valueOfRun(run);
        if (value && (m_foldValues->value(int(value >> 2)) & HiddenMask))
            return l;
    }
    return -1;
}

// Looks at the fold layers alone, while foldedRangeAt also takes in text hidden by its style.
bool DisplayLines::hiddenAtPosition(int64_t position) const
{
    int64_t start = 0;
    int64_t end = 0;
    return foldValueAt(position, start, end) & HiddenMask;
}

// Moves position to the far side of the hidden text it touches: to the end when direction is
// positive, otherwise to the start. The result is the fold value, or 0 with position left as it
// was. If several layers hide text there, the run that reaches furthest in the direction wins.
int32_t DisplayLines::foldedRangeAt(int64_t& position, int direction, int exclusive) const
{
    if (!m_foldLayers)
        return hiddenStyleRangeAt(position, direction, exclusive);
    const bool forward = direction > 0;
    uint32_t found = 0;
    int64_t moved = position;
    for (int l = 0; l < m_foldLayers->levelCount(); ++l) {
        const WideningSkipRunStyles* layer = m_foldLayers->level(l);
        // Going back, the byte before position counts: position 50 touches a run from 10 to 50
        // from behind, and lands on 10.
        const int64_t probe = forward ? position : position - 1;
        if (probe < 0)
            continue;
        const int run = int(layer->runFromPosition(probe));
        const int64_t runStart = layer->runStart(run);
        const int64_t runEnd = layer->runEnd(run);
        if (probe < runStart || probe >= runEnd)
            continue;
        const uint32_t value = layer->valueOfRun(run);
        const uint32_t fold = value ? m_foldValues->value(int(value >> 2)) : 0;
        if (!(fold & HiddenMask))
            continue;
        // With exclusive set, a position at the run's near edge is outside it, so only a position
        // strictly inside moves.
        if (exclusive && (forward ? position == runStart : position == runEnd))
            continue;
        if (forward ? runEnd > moved : runStart < moved) {
            moved = forward ? runEnd : runStart;
            found = fold;
        }
    }
    if (!found)
        return hiddenStyleRangeAt(position, direction, exclusive);
    position = moved;
    return int32_t(found);
}

int32_t DisplayLines::hiddenStyleRangeAt(int64_t& position, int direction, int exclusive) const
{
    // Bytes drawn in a "hidden" style (decoration code 1) take no room: carets step over them
    // as over folded text without a title.
    if (!m_editor || m_fixedLength > 0)
        return 0;
    const bool forward = direction > 0;
    const int64_t probe = forward ? position : position - 1;
    if (probe < 0 || probe >= m_document->Length())
        return 0;
    // A byte with an attribute of its own is not treated as hidden by its style.
    if (m_document->attributeRuns && m_document->AttributeAt(probe) != 0)
        return 0;
    TextStyle* style = m_editor->viewStyle().StyleAt(probe);
    if (!style || style->decorationStyle() != TextStyle::Hidden)
        return 0;
    // Without a lexer run around the byte, the range is the whole text.
    int64_t start = 0;
    int64_t end = m_document->Length();
    if (m_document->lexer) {
        const LexerAnalyzer::Run run = m_document->lexer->runAt(probe);
        // A run that ends at or before the byte does not describe it and is ignored.
        if (run.end > probe) {
            start = run.start;
            end = run.end;
        }
    }
    if (exclusive && (forward ? position == start : position == end))
        return 0;
    position = forward ? end : start;
    // A fixed non-zero value, so callers testing for 0 treat it like a fold.
    return int32_t(HiddenStyleValue);
}

void DisplayLines::ensurePartition()
{
    // Built on first use only. Until then the document answers the line queries, and anything that
    // changes m_wrap has to call this first.
    if (m_wrap)
        return;
    // One display line per document line.
    m_wrap = std::make_unique<Partitioning>(m_document->Length());
    const int64_t lines = m_document->Lines();
    for (int64_t line = 1; line < lines; ++line)
        m_wrap->InsertPartition(line, m_document->LineStart(line));
}

void DisplayLines::dropFoldLayersIfEmpty()
{
    if (!m_foldLayers || m_foldLayers->levelCount() > 0)
        return;
    m_foldLayers.reset();
    m_foldValues.reset();
    // The partition stays while wrapping or a table depends on it. Otherwise it would only mirror
    // the document's lines again, and the queries can go back to asking the document.
    if (m_wrapMode == NoWrap && !m_table)
        m_wrap.reset();
}

// Hides one stretch in a layer and reports in layer which one was used. Runs in one layer cannot
// overlap without overwriting each other, so nested folds need layers of their own.
void DisplayLines::addHiddenRun(int64_t start, int64_t length, uint32_t foldValue, int& layer)
{
    if (length <= 0)
        return;
    const uint32_t id = uint32_t(m_foldValues->idOf(foldValue));
    const int64_t end = start + length;
    // An index with no layer behind it, such as -1, asks for the first layer that is free over the
    // whole stretch.
    if (!m_foldLayers->level(layer)) {
        layer = -1;
        for (int l = 0; l < m_foldLayers->levelCount() && layer < 0; ++l) {
            const WideningSkipRunStyles* candidate = m_foldLayers->level(l);
            const int run = int(candidate->runFromPosition(start));
            // With 10 to 50 hidden in layer 0, the run 20 to 30 finds its start taken there and
            // goes to the next layer. The other way round, 10 to 50 does not fit before an
            // existing 20 to 30 and moves on too.
            if (candidate->valueOfRun(run) == 0 && candidate->runEnd(run) >= end)
                layer = l;
        }
        if (layer < 0)
            layer = m_foldLayers->appendLevel();
    }
    // The serial's two low bits keep neighbouring runs of one fold value apart. The id is
    // kept whole (the layer widens), so no fold value can read as another or as visible.
    WideningSkipRunStyles* target = m_foldLayers->level(layer);
    // If a neighbour has the same value the two runs melt together and the ends no longer match,
    // so the next serial is tried. An id of 5 gives the values 20 to 23, and with two neighbours
    // at most two of them can clash.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const uint32_t value = (id << 2) | (m_serial++ & 3);
        target->fillRange(start, value, length);
        const int run = int(target->runFromPosition(start));
        if (target->runStart(run) == start && target->runEnd(run) == end)
            break;
    }
}

int64_t DisplayLines::mergeLines(int64_t start, int64_t end)
{
    const int64_t first = lineFromPosition(start);
    const int64_t last = lineFromPosition(end);
    if (last > first) {
        // Read before the entries go: the joined line ends where the last one ended, so it takes
        // that line's break bit.
        const uint8_t lastByte = tableAt(last);
        m_wrap->RemovePartitions(first + 1, last - first);
        // The table must keep one byte per partition entry, so both lose the same lines.
        if (m_table)
            m_table->DeleteRange(int(first + 1), int(last - first));
        setTableAt(first, uint8_t((tableAt(first) & ~RealBreak) | (lastByte & RealBreak)));
    }
    setTableAt(first, uint8_t(tableAt(first) & ~Wrapped));
    // The cursor names the last line done, so first - 1 makes the next pass begin with the joined
    // line.
    m_rewrapCursor = std::min(m_rewrapCursor, first - 1);
    return first;
}

// Cuts the given line at start and returns the new line, so that calls can be chained. The cut
// line now ends at a real line end, and byte describes the new one.
int64_t DisplayLines::startLineAfter(int64_t line, int64_t start, uint8_t byte)
{
    setTableAt(line, RealBreak);
    m_wrap->InsertPartition(line + 1, start);
    if (m_table)
        m_table->Insert(int(line + 1), byte);
    return line + 1;
}

void DisplayLines::clearChunks(int64_t start, int64_t end)
{
    // Width 0 marks text as unmeasured; walkChunks measures it again when it next comes by.
    if (m_chunkWidths && end > start)
        m_chunkWidths->FillRange(start, 0.0, end - start);
}

// Hides the given ranges, then merges the display lines they touch. Returns whether any range was
// left after clamping to the text.
bool DisplayLines::hideRanges(const std::vector<FoldRange>& ranges)
{
    ensurePartition();
    if (!m_foldLayers) {
        m_foldLayers = std::make_unique<LevelRunStyles>(m_document->Length());
        m_foldValues = std::make_unique<Uint32Bimap>();
        // Value 0 takes its id first, so a real fold does not share it: an id of 0 with serial 0
        // would make a run value of 0, which means visible.
        m_foldValues->idOf(0);
    }
    // Gathers the union of the ranges, so overlapping or adjoining ones are merged in one go
    // below.
    Uint8RunStyles pending(m_document->Length());
    for (const FoldRange& range : ranges) {
        const int64_t start = std::max<int64_t>(0, range.bodyStart);
        const int64_t end = std::min(range.bodyEnd, m_document->Length());
        if (end <= start)
            continue;
        pending.FillRange(start, 1, end - start);
        // Each range searches for a layer afresh, as nested ranges cannot share one.
        int layer = -1;
        // The low 14 bits keep the fold's level; showRanges compares the same bits for kind 1.
        addHiddenRun(start, end - start, (range.level & 0x3FFF) | FoldCommandBit, layer);
    }
    bool any = false;
    for (int run = 0; run < pending.Runs(); ++run) {
        if (pending.ValueOfRun(run) != 1)
            continue;
        // The widths were measured with the text visible and no longer hold.
        clearChunks(pending.RunStart(run), pending.RunEnd(run));
        // A wrap point before the hidden text may move once the text shrinks to its title.
        int64_t from = pending.RunStart(run);
        const int64_t holder = lineFromPosition(from);
        if (holder > 0 && hasTable() && !lineHasBreak(holder - 1))
            from = lineStart(holder - 1);
        mergeLines(from, pending.RunEnd(run));
        any = true;
    }
    // If no range was usable, the layers made above are still empty and go again, so
    // allLinesVisible stays true.
    m_foldLayers->removeEmptyLevels();
    dropFoldLayersIfEmpty();
    emptyCache();
    return any;
}

// Shows hidden runs that lie wholly between start and end. Kind 0 takes those of the given layer,
// or of all layers for -1; kind 1 those whose low 14 bits match foldWord; kind 2 those whose fold
// the document no longer has. The matching runs are cleared first, then the display lines are
// rebuilt from what has become visible.
bool DisplayLines::showRanges(int64_t start, int64_t end, int kind, uint32_t foldWord, int layer)
{
    if (!m_foldLayers)
        return false;
    if (end < start)
        std::swap(start, end);
    Uint8RunStyles pending(m_document->Length());
    bool any = false;
    // Last layer first, because removing emptied layers inside the loop may renumber the ones
    // behind.
    for (int l = m_foldLayers->levelCount() - 1; l >= 0; --l) {
        if (kind == 0 && layer != -1 && l != layer)
            continue;
        WideningSkipRunStyles* level = m_foldLayers->level(l);
        if (!level)
            continue;
        // Runs are walked from end back to start: a cleared run may melt into its neighbours,
        // which changes the indexes behind it but not those still to be visited.
        for (int run = int(level->runFromPosition(end)); run >= 0; --run) {
            const int64_t runStart = level->runStart(run);
            const int64_t runEnd = level->runEnd(run);
            if (runEnd < start)
                break;
            const uint32_t value = level->valueOfRun(run);
            // A run that sticks out of the range on either side stays hidden as a whole.
            if (value == 0 || runStart < start || runEnd > end || runEnd <= runStart)
                continue;
            const uint32_t fold = m_foldValues->value(int(value >> 2));
            if (kind == 1 && (fold & 0x3FFF) != (foldWord & 0x3FFF))
                continue;
            if (kind == 2) {
                std::vector<FoldRange> ranges;
                m_document->FoldRangesBetween(runStart, runEnd, 0, ranges);
                // The fold still exists only if the document reports one with exactly the same
                // body; a body that has grown or shrunk counts as gone.
                const bool stillThere = std::any_of(ranges.begin(), ranges.end(), [&](const FoldRange& r) {
                    return r.bodyStart == runStart && r.bodyEnd == runEnd;
                });
                if (stillThere)
                    continue;
            }
            pending.FillRange(runStart, 1, runEnd - runStart);
            level->fillRange(runStart, 0, runEnd - runStart);
            any = true;
        }
        m_foldLayers->removeEmptyLevels();
    }
    // Text that another layer still hides stays merged.
    for (int l = 0; any && l < m_foldLayers->levelCount(); ++l) {
        // If 10 to 50 is shown while another layer still hides 20 to 30, pending keeps 10 to 20
        // and 30 to 50.
        const WideningSkipRunStyles* level = m_foldLayers->level(l);
        for (int run = int(level->runFromPosition(start)); run < level->runs(); ++run) {
            if (level->runStart(run) > end)
                break;
            const uint32_t value = level->valueOfRun(run);
            if (value && (m_foldValues->value(int(value >> 2)) & HiddenMask))
                pending.FillRange(level->runStart(run), 0, level->runEnd(run) - level->runStart(run));
        }
    }
    for (int run = 0; run < pending.Runs(); ++run) {
        if (pending.ValueOfRun(run) != 1)
            continue;
        const int64_t runStart = pending.RunStart(run);
        const int64_t runEnd = pending.RunEnd(run);
        clearChunks(runStart, runEnd);
        int64_t from = runStart;
        const int64_t holder = lineFromPosition(runStart);
        // As in hideRanges, the row before is redone too when it ends at a wrap point, since its
        // break may move.
        if (holder > 0 && hasTable() && !lineHasBreak(holder - 1))
            from = lineStart(holder - 1);
        // Merging first gives a known state to split, whatever wrap points the stretch held
        // before.
        const int64_t first = mergeLines(from, runEnd);
        // Kept aside because startLineAfter overwrites the byte of each line it cuts.
        const uint8_t mergedBreak = tableAt(first) & RealBreak;
        // One past the length on the last line, so an empty last document line that starts right
        // at the text's end still gets a display line.
        const int64_t mergedEnd = first + 1 < lineCount() ? lineStart(first + 1) : m_document->Length() + 1;
        // One display line per document line whose line end is visible.
        int64_t line = first;
        for (int64_t docLine = m_document->LineFromPosition(lineStart(first)) + 1; docLine < m_document->Lines();
             ++docLine) {
            const int64_t at = m_document->LineStart(docLine);
            if (at >= mergedEnd)
                break;
            // The byte before a document line belongs to the line end. While that is hidden, the
            // two lines stay joined on one display line.
            if (!hiddenAtPosition(at - 1))
                line = startLineAfter(line, at, RealBreak);
        }
        // The last piece ends where the merged line ended, at a real line end or a wrap point. Its
        // Wrapped bit is clear, so it is wrapped again.
        setTableAt(line, mergedBreak);
    }
    if (m_foldLayers)
        dropFoldLayersIfEmpty();
    emptyCache();
    return any;
}

bool DisplayLines::showAll() { return showRanges(0, m_document->Length(), 0, 0, -1); }

// Shows the first hidden run touching the line, or, when there is none, hides the folds the
// document finds in it. Returns whether anything changed.
bool DisplayLines::toggleLineFold(int64_t line)
{
    if (line < 0 || line >= lineCount())
        return false;
    const int64_t start = lineStart(line);
    // Reaches over the line-end bytes but stops short of the next line's start, except at a wrap
    // point, where lineEnd is that start.
    const int64_t end = std::max(line + 1 < lineCount() ? lineStart(line + 1) - 1 : m_document->Length(), lineEnd(line));
    if (m_foldLayers) {
        int bestLayer = -1;
        int64_t bestStart = INT64_MAX;
        int64_t bestEnd = 0;
        for (int l = 0; l < m_foldLayers->levelCount(); ++l) {
            const WideningSkipRunStyles* level = m_foldLayers->level(l);
            for (int run = int(level->runFromPosition(start)); run < level->runs(); ++run) {
                const int64_t runStart = level->runStart(run);
                if (runStart > end)
                    break;
                const uint32_t value = level->valueOfRun(run);
                // Only an earlier start replaces the best run, so on a tie the lowest layer wins.
                // Later runs of the same layer start later and need no look.
                if (value && (m_foldValues->value(int(value >> 2)) & HiddenMask) && runStart < bestStart) {
                    bestStart = runStart;
                    bestEnd = level->runEnd(run);
                    bestLayer = l;
                    break;
                }
            }
        }
        // Just this run is shown; runs of other layers inside it stay hidden.
        if (bestLayer >= 0)
            return showRanges(bestStart, bestEnd, 0, 0, bestLayer);
    }
    std::vector<FoldRange> ranges;
    m_document->FoldRangesBetween(start, end, 0, ranges);
    return hideRanges(ranges);
}

// Shows the hidden runs around position in all layers, so that the text there becomes visible.
// Returns whether any run was shown.
bool DisplayLines::expandFoldsAt(int64_t position)
{
    std::unique_ptr<ScrollUpdateGuard> guard;
    if (m_editor) {
        guard = std::make_unique<ScrollUpdateGuard>(m_editor->scrollState(), ScrollState::ShowPendingLine);
        m_editor->scrollState().pendingDocumentLine = m_document->LineFromPosition(position);
    }
    bool any = false;
    if (m_foldLayers) {
        // m_foldLayers is tested in each round because showRanges frees the layers once the last
        // run is gone.
        for (int l = m_foldLayers->levelCount() - 1; l >= 0 && m_foldLayers; --l) {
            const WideningSkipRunStyles* level = m_foldLayers->level(l);
            // showRanges may have removed emptied layers, so the index can point at nothing by
            // now.
            if (!level)
                continue;
            const int run = int(level->runFromPosition(position));
            const uint32_t value = level->valueOfRun(run);
            if (!value || !(m_foldValues->value(int(value >> 2)) & HiddenMask) || level->runEnd(run) <= position)
                continue;
            any |= showRanges(level->runStart(run), level->runEnd(run), 0, 0, l);
        }
    }
    if (!any && m_editor)
        m_editor->scrollState().clearPendingWhenOutermost();
    return any;
}

void DisplayLines::expandFolds(int64_t from, int64_t to, int32_t layer) { showRanges(from, to, 0, 0, layer); }

// ---- Wrapping ----

void DisplayLines::setWrapMode(int32_t mode)
{
    mode = std::clamp(mode, 0, 2);
    // Only notes that something differs; |= keeps an earlier change noted. The rows keep their
    // wrap points until invalidateWrap clears their Wrapped bits.
    m_wrapChanged |= mode != m_wrapMode;
    m_wrapMode = mode;
}

void DisplayLines::setWrapColumn(int32_t column)
{
    column = std::clamp(column, 0, MaxWrapColumn);
    m_wrapChanged |= column != m_wrapColumn;
    m_wrapColumn = column;
}

void DisplayLines::setWrapWidth(double width)
{
    // Compared exactly, so the smallest difference in width counts as a change.
    m_wrapChanged |= width != m_wrapWidth;
    m_wrapWidth = width;
}

// True for a byte after which word wrap may break a line. Letters, digits and the underscore hold
// a word together, while a space or a hyphen ends it.
void DisplayLines::buildBreakTable()
{
    for (int byte = 0; byte < 256; ++byte) {
        const char c = char(byte);
        bool word = byte == '_';
        if (byte < 0x80)
            word = word || QChar::isLetterOrNumber(uint(byte));
        else
        {
            // Bytes from 0x80 up mean different characters in different encodings, so the document
            // decodes each one alone. wrapLine uses these entries for one-byte characters only.
            const QString decoded = m_document->DecodeBytes(&c, 1);
            word = decoded.size() == 1 && decoded.at(0).isLetterOrNumber();
        }
        m_breakTable[size_t(byte)] = !word;
    }
}

// The break table is rebuilt through the document's decoding and the stored widths are dropped,
// since both can differ now. Wrap points are left alone.
void DisplayLines::stylesChanged()
{
    buildBreakTable();
    m_chunkWidths.reset();
    emptyCache();
}

void DisplayLines::invalidateWrap(int64_t from, int64_t to)
{
    if (m_wrapMode == NoWrap)
        return;
    emptyCache();
    // The entries stay, so the text keeps its present rows until each line is wrapped anew. A
    // negative to means up to the last line.
    if (m_table) {
        from = std::max<int64_t>(0, from);
        const int64_t last = to < 0 ? lineCount() : std::min(to, lineCount());
        for (int64_t line = from; line < last; ++line)
            setTableAt(line, uint8_t(tableAt(line) & ~Wrapped));
        // The next pass from the cursor begins with line from, or earlier if the cursor was
        // already behind it.
        m_rewrapCursor = std::min(m_rewrapCursor, from - 1);
        return;
    }
    ensurePartition();
    m_table = std::make_unique<SplitVector<uint8_t>>();
    // One byte per entry, marked as a real line end and not yet wrapped. The partition holds
    // document lines here, with folded ones already merged.
    m_table->InsertValue(0, int(m_wrap->Partitions()), RealBreak);
    m_rewrapCursor = -1;
}

void DisplayLines::unwrapAll()
{
    // Folded lines must stay merged, so only the entries that start at a wrap point are taken out.
    if (m_foldLayers && m_wrap && m_table) {
        // From the last line to the first, so removing one does not shift those still to be
        // visited.
        for (int64_t line = lineCount() - 1; line >= 1; --line)
            if (!(tableAt(line - 1) & RealBreak)) {
                m_wrap->RemovePartitions(line, 1);
                m_table->DeleteRange(int(line), 1);
            }
    } else if (!m_foldLayers) {
        m_wrap.reset();
    }
    m_table.reset();
    m_rewrapCursor = -1;
    emptyCache();
}

bool DisplayLines::rewrapDone() const
{
    // An empty text counts as done, because rewrapLinesReporting does no work on it and a caller
    // waiting for progress would wait forever.
    if (m_wrapMode == NoWrap || !m_table || m_document->Length() == 0)
        return true;
    return m_rewrapCursor >= lineCount() - 1 && lineIsWrapped(lineCount() - 1);
}

// Finds where the row starting at this line must end, takes in following rows that fit and cuts
// the line there. A new line made by the cut is left for a later call. Returns whether the display
// lines changed; a line already wrapped is skipped.
bool DisplayLines::wrapLine(int64_t line, LineLayout& layout)
{
    if (!m_table || line < 0 || line >= lineCount() || (tableAt(line) & Wrapped))
        return false;
    const bool word = m_wrapMode == WordWrap;
    const int64_t start = lineStart(line);
    int64_t end = lineEnd(line);
    bool changed = false;
    StartRing& starts = ring();
    starts.clear();
    int64_t oldWrap = -1;
    bool oldWrapped = false;
    const double width = m_wrapWidth;
    bool wrappedWhole = false;
    // Text with right-to-left characters cannot be measured by adding up characters in byte order,
    // so it is laid out as a whole.
    const bool wholeChanged = wrapWhole(line, wrappedWhole);
    if (wrappedWhole)
        return wholeChanged;

    // A short line that fits as it stands needs no walk.
    if (end - start <= 4096 && (line == lineCount() - 1 || (tableAt(line) & RealBreak))
        && double(layout.advance(start, end, 0)) < width) {
        // A line that ends at a wrap point is not settled this way, as it may have room for text
        // from the next row.
        setTableAt(line, uint8_t(tableAt(line) | Wrapped));
        return false;
    }

    int64_t x = 0;
    int64_t position = start;
    int64_t breakAt = -1;
    while (true) {
        if (position >= end) {
            // A real line end stops the row; only an old wrap point lets it draw on the next line.
            if (m_fixedLength > 0 || line == lineCount() - 1 || (tableAt(line) & RealBreak))
                break;
            // The line ended at an old wrap point: take the next display line in.
            const uint8_t next = tableAt(line + 1);
            // Remembered for the end of the method: if the new break falls on the old wrap point,
            // a following row that was already wrapped can stay as it is.
            if (word) {
                oldWrap = end;
                oldWrapped = next & Wrapped;
            }
            // The joined line ends where the next one did, so it takes over that line's break bit.
            setTableAt(line, uint8_t((tableAt(line) & ~RealBreak) | (next & RealBreak)));
            m_wrap->RemovePartitions(line + 1, 1);
            m_table->DeleteRange(int(line + 1), 1);
            end = lineEnd(line);
            changed = true;
            continue;
        }
        if (word)
            starts.push(position);
        const int64_t after = layout.next(position, end, x);
        // Moves on by at least one byte, so the loop ends even if the layout makes no headway.
        const int64_t reached = std::max(layout.reached(), position + 1);
        // Blanks past the width hang at the end of the row: the next row starts with text.
        const auto blankAt = [this](int64_t at) { return m_document->CharAt(at) == ' ' || m_document->CharAt(at) == '\t'; };
        // With a width of 100, a letter ending at 98 fits and one ending at 104 goes to the next
        // row. A blank ending at 104 still joins the row unless it is the row's first character. A
        // character ending exactly at 100 closes the row, unless a blank follows.
        if (double(after) < width || width <= 0 || (position > start && blankAt(position))
            || (double(after) == width && blankAt(reached))) {
            x = after;
            position = reached;
            continue;
        }
        // The first character stays on the row even when it is wider than the row; otherwise the
        // break would fall on the row's own start and no text would be placed.
        breakAt = double(after) == width || position == start ? reached : position;
        break;
    }

    // A break at the line's end still moves back when the line goes on after a wrap point.
    const bool continues = breakAt == end && line < lineCount() - 1 && !(tableAt(line) & RealBreak);
    // Only a break in front of a word character has to move. In front of a blank or punctuation it
    // stays.
    if (breakAt > start && (breakAt < end || continues) && word
        && m_document->CharacterClassAt(breakAt) == WordCharacterClass) {
        // In "one two three" with the break at 10, inside the last word, the search passes 9 and 8
        // and finds the blank at 7. The row then ends at 8, just before "three".
        int64_t candidateBreak = breakAt;
        while (true) {
            int64_t candidate = starts.popBefore(candidateBreak);
            // The ring holds no earlier start, so the document steps back one character.
            if (candidate < 0)
                candidate = m_document->MovePositionOutsideChar(candidateBreak - 1, -1, false);
            if (candidate < start)
                break;
            // After a character of several bytes the script's own line-break rules decide: words
            // of Hebrew or Cyrillic stay whole, ideographs break between any two.
            const bool stop = (candidateBreak - candidate > 1 ? breakOpportunityAt(candidateBreak)
                                                              : m_breakTable[uint8_t(m_document->CharAt(candidate))])
                || hiddenAtPosition(candidate);
            if (stop) {
                breakAt = candidateBreak;
                break;
            }
            if (candidate <= start)
                break; // one word fills the line: keep the break that fits
            candidateBreak = candidate;
        }
    }

    // A full line that ran up to an old wrap point takes in an empty line behind it (text
    // deleted there); a break at the end needs no new line.
    if (breakAt == end && line < lineCount() - 1 && !(tableAt(line) & RealBreak) && lineStart(line + 1) == lineEnd(line + 1)) {
        const uint8_t next = tableAt(line + 1);
        m_wrap->RemovePartitions(line + 1, 1);
        m_table->DeleteRange(int(line + 1), 1);
        // The empty line's entry disappears and its break bit moves to this line, which now ends
        // where the empty one did.
        setTableAt(line, uint8_t(Wrapped | (next & RealBreak)));
        return true;
    }
    if (breakAt > start && breakAt < end) {
        // Read before this line's byte is overwritten: the remainder ends where the line ended
        // until now.
        uint8_t byte = uint8_t(tableAt(line) & RealBreak);
        // The break stands where it stood and the row behind it was wrapped before, so it keeps
        // its bit and is not laid out again.
        if (word && breakAt == oldWrap && oldWrapped)
            byte |= Wrapped;
        m_wrap->InsertPartition(line + 1, breakAt);
        m_table->Insert(int(line + 1), byte);
        // Without RealBreak the byte says that the line ends at a wrap point.
        setTableAt(line, Wrapped);
        return true;
    }
    setTableAt(line, uint8_t(tableAt(line) | Wrapped));
    // True when rows were joined even though no cut was needed.
    return changed;
}

bool DisplayLines::breakOpportunityAt(int64_t position) const
{
    // A few characters on each side are context enough for the pair rules.
    constexpr int64_t Context = 16;
    const int64_t from = m_document->MovePositionOutsideChar(std::max<int64_t>(0, position - Context), -1, false);
    const int64_t to = m_document->MovePositionOutsideChar(std::min(m_document->Length(), position + Context), 1, false);
    // Holds one side at a time: up to 16 bytes plus what is needed to reach a character boundary.
    char bytes[4 * Context];
    m_document->GetCharRange(bytes, from, position - from);
    const QString before = m_document->DecodeBytes(bytes, position - from);
    m_document->GetCharRange(bytes, position, to - position);
    const QString text = before + m_document->DecodeBytes(bytes, to - position);
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    // The finder counts in UTF-16 units and not bytes, which is why the two sides are decoded
    // separately: the size of the first is the position asked about.
    breaks.setPosition(before.size());
    return breaks.isAtBoundary();
}

// Wraps a line whose text runs partly right to left, using row ends from BidiLine. handled stays
// false when wrapLine should go on character by character; the return value tells whether the
// display lines changed. The window is sized in bytes from the wrap width: 800 with a space of 8
// gives 800 / 2 * 4 + 256 = 1856.
bool DisplayLines::wrapWhole(int64_t line, bool& handled)
{
    handled = false;
    if (!m_editor || m_fixedLength > 0 || m_wrapWidth <= 0)
        return false;
    const int64_t start = lineStart(line);
    // The row is chosen from the text up to the real line end (its display lines after a wrap
    // point are the rest of it), read in a window that grows until it holds more than a row.
    int64_t window = std::max<int64_t>(1024, int64_t(m_wrapWidth / std::max(1.0, spaceWidth() / 4)) * 4 + 256);
    int64_t last = line;
    while (true) {
        // Follows the rows of the same document line until they cover the window or a real line
        // end is reached.
        while (last < lineCount() - 1 && !(tableAt(last) & RealBreak) && lineEnd(last) < start + window)
            ++last;
        const int64_t chainEnd = lineEnd(last);
        const int64_t windowEnd = std::min(chainEnd, m_document->MovePositionOutsideChar(start + window, 1, false));
        // No right-to-left text in the window, so the character walk can do the row.
        if (!BidiLine::holdsRightToLeft(*m_editor, start, windowEnd))
            return false;
        // An earlier call may have laid out this row already; then only the display lines are
        // adjusted.
        int64_t rowEnd = nextKeptRow(start);
        if (rowEnd < 0) {
            // The rows of the whole window at once: the next rows of the paragraph follow from
            // the same layout. The window's last row may go on past it: it is laid out again.
            std::vector<int64_t> ends = BidiLine::rowEnds(*m_editor, start, windowEnd, m_wrapWidth, m_wrapMode == WordWrap);
            // A single row that fills the window may go on behind it, so its end is not known yet.
            // The window doubles up to BidiLine::MaxBytes, after which the end is taken as it is.
            if (ends.size() == 1 && ends.front() == windowEnd && windowEnd < chainEnd && window < BidiLine::MaxBytes) {
                window *= 2;
                continue;
            }
            rowEnd = ends.front();
            // A lone row is kept even when it touches the window's end, as this line needs an end
            // of its own.
            if (windowEnd < chainEnd && ends.size() > 1)
                ends.pop_back();
            m_keptRows = KeptRows{start, m_wrapWidth, m_wrapMode, std::move(ends)};
        }
        handled = true;
        if (line + 1 < lineCount() && lineStart(line + 1) == rowEnd && !(tableAt(line) & RealBreak)) {
            setTableAt(line, uint8_t(tableAt(line) | Wrapped)); // the break stands where it stood
            return false;
        }
        // The display lines that now start inside the row join it; a new one starts at its end.
        uint8_t ending = uint8_t(tableAt(line) & RealBreak);
        // A line that starts right at rowEnd is joined too and cut off again below, which leaves
        // it without its Wrapped bit.
        while (line + 1 < lineCount() && !(tableAt(line) & RealBreak) && lineStart(line + 1) <= rowEnd) {
            ending = uint8_t(tableAt(line + 1) & RealBreak);
            m_wrap->RemovePartitions(line + 1, 1);
            m_table->DeleteRange(int(line + 1), 1);
            // Written in each round, because the loop's condition reads this byte to see whether
            // the chain goes on.
            setTableAt(line, ending);
        }
        if (rowEnd < lineEnd(line)) {
            m_wrap->InsertPartition(line + 1, rowEnd);
            m_table->Insert(int(line + 1), ending);
            // The cut passes the old break bit to the new line, so this one now ends at a wrap
            // point.
            ending = 0;
        }
        setTableAt(line, uint8_t(ending | Wrapped));
        return true;
    }
}

// Gives the end of the kept row that starts at start, or -1 when the text must be laid out. With
// rows from 0 ending at 40, 80 and 120, start 0 gives 40, start 40 gives 80, and start 120 gives
// -1.
int64_t DisplayLines::nextKeptRow(int64_t start) const
{
    // Rows laid out for another width or wrap mode are of no use. Edits and folds drop them
    // through emptyCache.
    if (m_keptRows.width != m_wrapWidth || m_keptRows.mode != m_wrapMode)
        return -1;
    if (start == m_keptRows.start)
        return m_keptRows.ends.empty() ? -1 : m_keptRows.ends.front();
    // A row starts where the one before it ends, so start must itself be among the ends, which are
    // in rising order.
    const auto found = std::lower_bound(m_keptRows.ends.begin(), m_keptRows.ends.end(), start);
    return found != m_keptRows.ends.end() && *found == start && found + 1 != m_keptRows.ends.end() ? found[1] : -1;
}

// Both arguments are copies, so the changed span reported by the other method is dropped here.
bool DisplayLines::rewrapLines(int64_t first, int64_t count) { return rewrapLinesReporting(first, count); }

// Wraps lines from first on and, when it returns true, gives the changed span back in its
// arguments. A first of -1 continues behind the cursor. A count below 1 sets no line limit, and
// exactly -1 also stops once StepBudgetMs is used up. count comes back as the last changed line
// minus the first, so 0 means one line.
bool DisplayLines::rewrapLinesReporting(int64_t& first, int64_t& count)
{
    if (m_document->Length() == 0 || !m_table || !m_editor)
        return false;
    const int64_t end = count < 1 ? INT64_MAX : first + count;
    if (m_rewrapCursor >= end || m_rewrapCursor >= lineCount() - 1)
        return false;
    m_editor->RefreshStyles();
    LineLayout layout(m_editor, 0);
    const auto started = std::chrono::steady_clock::now();
    // Only a pass from the top or from the cursor may move the cursor. One that starts further
    // down may leave unwrapped lines before it.
    const bool fromCursor = first <= 0;
    if (first == -1)
        first = m_rewrapCursor + 1;
    int64_t changedFirst = -1;
    int64_t changedLast = -1;
    // lineCount is asked in each round, since wrapLine adds and removes lines as it goes.
    for (int64_t line = first; line < end && line < lineCount(); ++line) {
        if (wrapLine(line, layout)) {
            if (changedFirst < 0)
                changedFirst = line;
            changedLast = line;
        }
        if (fromCursor)
            m_rewrapCursor = std::max(m_rewrapCursor, line);
        // The clock is read after a line is finished, so each step wraps at least one line and a
        // very long line can overrun the budget.
        if (count == -1
            && std::chrono::steady_clock::now() - started > std::chrono::milliseconds(StepBudgetMs))
            break;
    }
    if (changedFirst < 0)
        return false;
    first = changedFirst;
    count = changedLast - changedFirst;
    emptyCache();
    return true;
}

// ---- Document edits ----

void DisplayLines::applyChange(const ModificationRecord& record)
{
    onTextChanged(record.position, record.inserted, record.deleted);
}

// Brings fold layers, display lines and chunk widths in step with one edit. The document must
// already hold the new text, while these structures still describe the old one. That is why
// deletions and lookups at position + deleted come before any shift.
void DisplayLines::onTextChanged(int64_t position, int64_t inserted, int64_t deleted)
{
    emptyCache();
    // Hidden text moves with the edit; text typed at the start of a fold stays visible.
    if (m_foldLayers) {
        // Layers with a hidden run beginning right behind the deleted text, noted while the layers
        // still use the old positions.
        std::vector<int> startsHere;
        for (int l = 0; l < m_foldLayers->levelCount(); ++l) {
            const WideningSkipRunStyles* level = m_foldLayers->level(l);
            const int run = int(level->runFromPosition(position + deleted));
            if (level->valueOfRun(run) != 0 && level->runStart(run) == position + deleted && level->runEnd(run) > position + deleted)
                startsHere.push_back(l);
        }
        // Deleted text is taken out before the new text goes in, both at the same position.
        if (deleted > 0)
            m_foldLayers->insertSpace(position, -deleted);
        if (inserted > 0) {
            m_foldLayers->insertSpace(position, inserted);
            for (auto it = startsHere.rbegin(); it != startsHere.rend(); ++it)
                m_foldLayers->fillRange(position, inserted, *it);
        }
        dropFoldLayersIfEmpty();
    }

    if (m_wrap) {
        const int64_t line = m_wrap->PartitionFromPosition(position);
        // The edited line has to be wrapped again, whatever its width is now.
        setTableAt(line, uint8_t(tableAt(line) & ~Wrapped));
        // The line before may take in text the edit freed (word breaks, an emptied line).
        if (line > 0 && !(tableAt(line - 1) & RealBreak))
            setTableAt(line - 1, uint8_t(tableAt(line - 1) & ~Wrapped));
        // Display lines whose starts fell inside the deleted text go.
        if (deleted > 0) {
            int64_t last = line;
            // A line that starts right behind the deleted text goes as well, because the line end
            // or wrap point before it fell within the deletion. With starts 0, 10 and 20, deleting
            // 5 to 15 removes the start at 10; so does deleting 5 to 10.
            while (last + 1 < m_wrap->Partitions() && m_wrap->PositionFromPartition(last + 1) <= position + deleted)
                ++last;
            if (last > line) {
                const uint8_t lastByte = tableAt(last);
                m_wrap->RemovePartitions(line + 1, last - line);
                if (m_table)
                    m_table->DeleteRange(int(line + 1), int(last - line));
                // The joined line ends where the last removed one ended and must be wrapped again.
                setTableAt(line, uint8_t((tableAt(line) & ~(RealBreak | Wrapped)) | (lastByte & RealBreak)));
            }
        }
        // Shifts the later starts by the net change. The starts inside the deleted text must be
        // gone by now, or they would end up before this line's own.
        m_wrap->InsertText(line, inserted - deleted);
        // Line ends typed into visible text start display lines of their own.
        if (inserted > 0 && !hiddenAtPosition(position)) {
            // The edited line's old ending belongs to the last piece. startLineAfter gives the
            // pieces before it a real line end.
            const uint8_t breakBit = uint8_t(tableAt(line) & RealBreak);
            int64_t at = line;
            for (int64_t docLine = m_document->LineFromPosition(position) + 1; docLine < m_document->Lines(); ++docLine) {
                // Typing five bytes at 100, a letter, LF, a letter, LF and a letter, gives new
                // lines at 102 and 104.
                const int64_t start = m_document->LineStart(docLine);
                if (start > position + inserted)
                    break;
                if (start > position)
                    at = startLineAfter(at, start, breakBit);
            }
        }
        // A CR and an LF that became neighbours form one line end.
        const int64_t lineAt = m_wrap->PartitionFromPosition(position);
        for (int64_t l : {lineAt, lineAt + 1}) {
            if (l <= 0 || l >= m_wrap->Partitions())
                continue;
            const int64_t start = m_wrap->PositionFromPartition(l);
            // Only a start touched by the edit, and one that follows a real line end, can have
            // lost its line end this way.
            if (start < position || start > position + inserted || !(tableAt(l - 1) & RealBreak))
                continue;
            // The document still begins a line here, so the break stands.
            if (m_document->LineStart(m_document->LineFromPosition(start)) == start)
                continue;
            const uint8_t byte = tableAt(l);
            // The start now lies between the CR and the LF, so the two display lines become one
            // with the second one's ending.
            m_wrap->RemovePartitions(l, 1);
            if (m_table)
                m_table->DeleteRange(int(l), 1);
            setTableAt(l - 1, uint8_t(byte & RealBreak));
            break;
        }
        // Two lines back, so that the next pass begins with the line before the edit, whose
        // Wrapped bit may have been cleared above.
        m_rewrapCursor = std::min(m_rewrapCursor, std::max<int64_t>(-1, line - 2));
    }

    if (m_chunkWidths) {
        const int first = int(m_chunkWidths->RunFromPosition(position));
        const int last = int(m_chunkWidths->RunFromPosition(position + deleted));
        int64_t clearFrom = m_chunkWidths->RunStart(first);
        // An edit at a chunk's start may change how the chunk before it ends (a character
        // completed, a CR joined by an LF).
        if (clearFrom == position && first > 0)
            clearFrom = m_chunkWidths->RunStart(first - 1);
        // Whole chunks are cleared, as a stored width says nothing about a part of one. This
        // happens before the shift, while the run bounds are still old positions.
        clearChunks(clearFrom, m_chunkWidths->RunEnd(last));
        if (deleted > 0)
            m_chunkWidths->InsertOrDeleteSpace(position, -deleted);
        if (inserted > 0)
            m_chunkWidths->InsertOrDeleteSpace(position, inserted);
    }
}

// ---- x and positions ----

void DisplayLines::walkChunks(int64_t line, int64_t target, double targetX, bool byX, LineLayout& layout,
                              int64_t& from, int64_t& x)
{
    // Moves from and x to the start of the chunk that holds the target, a position or an x
    // depending on byX, so the caller lays out one chunk and not the whole line. Chunks without a
    // stored width are measured on the way and kept for later calls.
    const int64_t lineEndAt = lineEnd(line);
    if (!m_chunkWidths)
        m_chunkWidths = std::make_unique<RunStylesTemplate<Partitioning, double>>(m_document->Length(), 0.0);
    const int64_t start = lineStart(line);
    from = start;
    x = 0;
    // May start further along than the line's start when the last walk ended near the target.
    resumeWalk(line, start, target, targetX, byX, from, x);
    while (from < lineEndAt) {
        const int run = int(m_chunkWidths->RunFromPosition(from));
        double width = m_chunkWidths->ValueOfRun(run);
        int64_t chunkEnd = m_chunkWidths->RunEnd(run);
        if (m_chunkWidths->RunStart(run) != from || width == 0) {
            int64_t measureEnd = std::min(lineEndAt, m_document->MovePositionOutsideChar(from + ChunkBytes, 1, false));
            // Text cleared by an edit is measured up to the next stored chunk, so the chunks
            // after an edit keep their widths instead of being cut one after the other.
            const int64_t unmeasuredEnd = m_chunkWidths->RunEnd(run);
            if (width == 0 && m_chunkWidths->RunStart(run) <= from && unmeasuredEnd < lineEndAt
                && unmeasuredEnd > from && unmeasuredEnd - from <= 3 * ChunkBytes)
                measureEnd = unmeasuredEnd;
            const int64_t after = layout.advance(from, measureEnd, x);
            // The layout may run past the asked end, and the chunk must cover all the text its
            // width stands for.
            chunkEnd = std::max(layout.reached(), measureEnd);
            width = double(after - x);
            // The part taken from the low three bits of from gives nearby chunks different values:
            // 1e-6 at offset 0 and 4e-6 at offset 3.
            if (width <= 0 || chunkEnd <= from)
                width = 1e-6 * (1 + (from & 7)); // an empty-looking chunk still counts as measured
            // A stored chunk cut by this one no longer measures what it covers.
            const int cut = int(m_chunkWidths->RunFromPosition(chunkEnd));
            if (m_chunkWidths->RunStart(cut) < chunkEnd && m_chunkWidths->ValueOfRun(cut) != 0)
                clearChunks(chunkEnd, m_chunkWidths->RunEnd(cut));
            // Equal neighbours would merge into one run: nudge the width until it stands alone.
            for (int attempt = 0; attempt < 8; ++attempt) {
                // A filled run must start and end exactly with the chunk, since its bounds are
                // what tells later walks where the chunk lies.
                m_chunkWidths->FillRange(from, width, chunkEnd - from);
                const int stored = int(m_chunkWidths->RunFromPosition(from));
                if (m_chunkWidths->RunStart(stored) == from && m_chunkWidths->RunEnd(stored) == chunkEnd)
                    break;
                width += 1e-6;
            }
        }
        // Rounding takes the nudges out again: 812.000003 counts as 812, and the tiny values for
        // empty-looking chunks count as 0.
        const int64_t endX = x + int64_t(std::llround(width < 1e-3 ? 0 : width));
        // The target lies inside this chunk, so from and x stay at its start.
        if (byX ? double(endX) > targetX : target < chunkEnd)
            break;
        from = chunkEnd;
        x = endX;
        // The target is exactly the chunk's end; from already stands there and nothing is left to
        // measure.
        if (byX ? double(endX) == targetX : target == chunkEnd)
            break;
    }
    // Remembered for resumeWalk, which can start the next walk on this line from here.
    m_walk = {line, start, from, x};
}

void DisplayLines::resumeWalk(int64_t line, int64_t start, int64_t target, double targetX, bool byX, int64_t& from,
                              int64_t& x) const
{
    // Every chunk between the line's start and the last walk's end was measured by that walk and
    // has kept its width since (an edit, a fold or new styles forget the walk): the walk goes on
    // from there, stepping back over stored chunks while the target lies before it, when that is
    // nearer than the line's start.
    if (m_walk.line != line || m_walk.lineStart != start || m_walk.from <= start)
        return;
    int64_t at = m_walk.from;
    int64_t atX = m_walk.x;
    const int landing = int(m_chunkWidths->RunFromPosition(at));
    // The last walk's end must still be a chunk boundary, or the stored widths do not add up to
    // its x.
    if (m_chunkWidths->RunStart(landing) != at)
        return;
    // Stepping back costs as much a chunk as walking on from the line's start.
    if (byX ? targetX < double(atX) && targetX < double(atX) - targetX : target < at && target - start < at - target)
        return;
    // With chunks starting at 0, 4000, 8000 and 12000 and the last walk ending at 12000, a target
    // position of 9000 steps back once, to 8000.
    while (at > start && (byX ? double(atX) > targetX : target < at)) {
        const int run = int(m_chunkWidths->RunFromPosition(at - 1));
        const double width = m_chunkWidths->ValueOfRun(run);
        // The chain of measured chunks is broken here. from and x still hold the line's start, so
        // the walk simply begins there.
        if (width == 0 || m_chunkWidths->RunEnd(run) != at || m_chunkWidths->RunStart(run) < start)
            return;
        at = m_chunkWidths->RunStart(run);
        // The same rounding as in walkChunks, so stepping back gives the very x that walking
        // forward gave.
        atX -= int64_t(std::llround(width < 1e-3 ? 0 : width));
    }
    // Written only after the whole way back succeeded.
    from = at;
    x = atX;
}

// Forgets answers that depend on the present line layout. Stored chunk widths and wrap points
// stay; whoever changes text or folds clears the chunks it touches.
void DisplayLines::emptyCache()
{
    m_walk = ChunkWalk();
    m_keptRows = KeptRows();
    m_cacheLine = -1;
    m_cachePosition = SelectionPosition();
    m_cacheX = -1.0;
    m_bidiLines.reset();
}

// Drops the laid-out bidi lines and kept rows but leaves chunk widths and the last x answer, which
// stylesChanged clears.
void DisplayLines::restyled()
{
    m_bidiLines.reset();
    m_keptRows = KeptRows();
}

// Gives the laid-out form of a line that needs bidirectional layout, or null when the ordinary
// left-to-right measuring will do. Both answers are remembered.
std::shared_ptr<const BidiLine> DisplayLines::bidiLine(int64_t line)
{
    if (!m_editor || m_fixedLength > 0 || line < 0 || line >= lineCount())
        return nullptr;
    const int64_t start = lineStart(line);
    const int64_t end = lineEnd(line);
    if (!m_bidiLines)
        m_bidiLines = std::make_unique<BidiLines>();
    BidiLines& kept = *m_bidiLines;
    const auto plain = kept.plainEnds.find(start);
    // Lines are filed by start, so the end must match as well; the same start with another end is
    // a different line.
    if (plain != kept.plainEnds.end() && plain->second == end)
        return nullptr;
    const auto found = kept.byStart.find(start);
    if (found != kept.byStart.end() && found->second->end() == end)
        return found->second;
    // At the limit everything is dropped at once. A caller still holding a line keeps it alive
    // through its shared pointer.
    if (kept.byStart.size() + kept.plainEnds.size() >= BidiLines::MaxLines) {
        kept.byStart.clear();
        kept.plainEnds.clear();
    }
    if (!BidiLine::wanted(*m_editor, start, end)) {
        kept.plainEnds[start] = end;
        return nullptr;
    }
    std::shared_ptr<const BidiLine>& made = kept.byStart[start];
    made = std::make_shared<const BidiLine>(*m_editor, start, end);
    return made;
}

// Gives the x of a position within its display line, virtual spaces included. It tries the
// cheapest source first: the last answer, a short step on from it, stored chunks, then the line's
// start. Bidi lines and fixed-length rows have ways of their own.
double DisplayLines::xFromPosition(const SelectionPosition& record)
{
    if (!m_editor)
        return 0;
    const int64_t position = std::min(record.position, m_document->Length());
    if (position < 0)
        return 0;
    m_editor->RefreshStyles();
    const double space = spaceWidth();
    const int64_t line = lineFromPosition(record);
    if (m_fixedLength > 0) {
        // Hex rows: digit cells in byte order (the digit index is the virtual-space count), each
        // with the group gap before it.
        if (m_cacheLine == line && m_cachePosition == SelectionPosition(position, record.virtualSpace))
            return m_cacheX;
        SelectionPosition at(lineStart(line));
        const SelectionPosition target(position, record.virtualSpace);
        double x = 0;
        // HexDigitCell also moves at on to the next digit, which is what brings the loop to its
        // end.
        while (at < target && at.position < m_document->Length()) {
            x += m_editor->HexGapWidth(at);
            x += m_editor->HexDigitCell(at, nullptr);
        }
        // The gap before the target belongs in front of it, so the caret stands at the digit and
        // not at the gap.
        x += m_editor->HexGapWidth(target);
        m_cacheLine = line;
        m_cachePosition = target;
        m_cacheX = x;
        return x;
    }
    if (const std::shared_ptr<const BidiLine> bidi = bidiLine(line)) {
        const int64_t end = lineEnd(line);
        // Virtual spaces exist only behind the line's end; inside the text the count is ignored.
        return bidi->xOf(std::min(position, end)) + (position >= end ? double(record.virtualSpace) * space : 0.0);
    }
    // Only the virtual spaces differ: a cached x of 120 with 2 of them gives 120 + 3 * 8 = 144 for
    // 5, at a space width of 8.
    if (m_cacheLine == line && m_cachePosition.position == position)
        return m_cacheX + double(record.virtualSpace - m_cachePosition.virtualSpace) * space;
    LineLayout layout(m_editor, 0);
    int64_t from = lineStart(line);
    int64_t x = 0;
    const int64_t end = lineEnd(line);
    if (m_cacheLine == line && position > m_cachePosition.position && position - m_cachePosition.position < ChunkBytes
        && m_cachePosition.virtualSpace == 0 && m_cacheX >= 0) {
        // Measures on from the last answer, which suits a caret moving right through a line. That
        // answer must have no virtual spaces, or its x would lie beyond the text.
        from = m_cachePosition.position;
        x = int64_t(m_cacheX);
    } else if (m_wrapMode == NoWrap && end - from > ChunkBytes) {
        walkChunks(line, position, 0, false, layout, from, x);
    }
    if (from < position)
        x = layout.advance(from, position, x);
    double result = double(x);
    if (position >= end)
        result += double(record.virtualSpace) * space;
    m_cacheLine = line;
    // Virtual spaces that were not added to x must not be stored with it, or the next difference
    // would be wrong.
    m_cachePosition = SelectionPosition(position, position >= end ? record.virtualSpace : 0);
    m_cacheX = result;
    return result;
}

// Finds the position drawn at x on a line and sets x to where that position really stands. Mode 0
// takes the start of the character hit, mode 1 its end, and other modes the nearer edge.
SelectionPosition DisplayLines::positionFromX(int64_t line, double& x, int mode)
{
    const int64_t length = m_document->Length();
    // No editor or a line past the last: the answer is the end of the text, and an x of -1 marks
    // it as not found on a line.
    if (!m_editor || line >= lineCount()) {
        x = -1.0;
        return SelectionPosition(length);
    }
    line = std::max<int64_t>(0, line);
    m_editor->RefreshStyles();
    const double space = spaceWidth();
    const int64_t start = lineStart(line);
    const int64_t end = lineEnd(line);
    if (m_fixedLength > 0) {
        const double area = m_editor->HexAreaWidth();
        const double average = m_editor->AverageCharWidth();
        if (x >= area) {
            // The text column: one character cell per byte.
            const int64_t cell = int64_t((x - area) / average) + (mode == 1 ? 1 : 0);
            const int64_t at = std::min(start + cell, end);
            x = area + double(at - start) * average;
            return SelectionPosition(at);
        }
        SelectionPosition at(start);
        double cellX = 0;
        while (at.position < end) {
            const double gap = m_editor->HexGapWidth(at);
            SelectionPosition next = at;
            const double width = m_editor->HexDigitCell(next, nullptr);
            const double cellStart = cellX + gap;
            const double cellEnd = cellStart + width;
            if (x < cellEnd) {
                // The gap is shared out: the middle is taken between the middle of the gap and the
                // end of the cell.
                const bool takeEnd = mode == 1 || (mode != 0 && x >= (cellX + gap / 2 + cellEnd) / 2);
                x = takeEnd ? cellEnd : cellStart;
                return takeEnd ? next : at;
            }
            cellX = cellEnd;
            at = next;
        }
        // Past the row: the last row ends there; the others keep the caret on their last byte.
        x = cellX;
        // Only the last row, or an empty one, has its end as a position of its own; elsewhere that
        // position is the start of the next row.
        if (line + 1 >= lineCount() || end <= start)
            return SelectionPosition(end);
        return SelectionPosition(end - 1, 1);
    }
    if (const std::shared_ptr<const BidiLine> bidi = bidiLine(line)) {
        const SelectionPosition answer(bidi->positionAt(x));
        x = bidi->xOf(answer.position);
        return answer;
    }
    // x was set to the answer's own x last time, so asking again with it gives the same position,
    // flag included.
    if (m_cacheLine == line && m_cacheX == x && m_cachePosition.IsValid()) {
        SelectionPosition answer = m_cachePosition;
        answer.x = -1.0;
        return answer;
    }
    LineLayout layout(m_editor, 0);
    int64_t from = start;
    int64_t at = 0;
    if (m_cacheLine == line && x > m_cacheX && x - m_cacheX < 1000 && m_cachePosition.virtualSpace == 0
        && m_cachePosition.IsValid() && m_cacheX >= 0) {
        // Goes on from the last answer when x lies less than 1000 to its right.
        from = m_cachePosition.position;
        at = int64_t(m_cacheX);
    } else if (m_wrapMode == NoWrap && end - start > ChunkBytes) {
        // Here the target is an x, so the position argument is unused.
        walkChunks(line, 0, x, true, layout, from, at);
    }
    SelectionPosition answer;
    bool found = false;
    int64_t position = from;
    // A terminal's row mostly ends inside the view: measured in bulk, its whole width tells that
    // x lies at or past its end without laying it out item by item. Not when x lies before the
    // end of the first item (the row's left edge): then the row cannot end at or before x.
    if (m_editor->viewMode() == ViewMode::Terminal && position < end && double(layout.next(position, end, at)) <= x) {
        const int64_t whole = layout.advance(position, end, at);
        if (double(whole) <= x) {
            at = whole;
            position = end;
        }
    }
    while (position < end) {
        const int64_t next = layout.next(position, end, at);
        const int64_t after = std::max(layout.reached(), position + 1);
        if (double(next) > x) {
            // A character from 16 to 24 hit at 21 lies past its middle of 20, so the nearer edge
            // is its end and x becomes 24.
            const bool takeEnd = mode == 1 || (mode != 0 && x >= (double(at) + double(next)) / 2.0);
            answer = SelectionPosition(takeEnd ? after : position);
            x = double(takeEnd ? next : at);
            found = true;
            break;
        }
        // x is exactly the character's right edge, so the answer lies behind it in each mode and x
        // needs no change.
        if (double(next) == x) {
            answer = SelectionPosition(after);
            found = true;
            break;
        }
        at = next;
        position = after;
    }
    if (!found) {
        // Behind the text x is rounded to whole virtual spaces: with the end at 100 and a space of
        // 8, an x of 121 gives 3 spaces and becomes 124.
        const int64_t spaces = x > double(at) ? int64_t((x - double(at) + space * 0.5) / space) : 0;
        x = double(at) + double(spaces) * space;
        answer = SelectionPosition(end, spaces);
    }
    // Keeps a caret placed at the end of a wrapped row on that row. Without the flag
    // lineFromPosition would put the same position at the start of the next one.
    answer.lineEndFlag = m_wrapMode != NoWrap && !m_editor->IsOvertype() && !lineHasBreak(line)
        && answer.position == end;
    m_cacheLine = line;
    m_cacheX = x;
    // Stored with the flag and the final x, so the next call in either direction can start from
    // it.
    m_cachePosition = answer;
    answer.x = -1.0;
    return answer;
}
