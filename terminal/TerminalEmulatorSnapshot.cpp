// Snapshots of TerminalEmulator: what changed on the screens since the last one, as logical
// lines (a row and the rows its wrap flags chain it to) exported to UTF-8 with attribute runs.
// The history text collects rows as they scroll away; building a snapshot adds the screens'
// logical lines and the cursor, publishes it and starts the next one.

#include "terminal/TerminalEmulator.h"

#include "terminal/EmulatorHost.h"
#include "terminal/SnapshotConverter.h"

#include <algorithm>

namespace {

struct SelectedLine
{
    int index; // logical line, from the screen's first row
    int first;
    int last;
};

struct RowSelection
{
    std::vector<SelectedLine> lines;
    std::vector<TerminalScreen::RowMove> moves; // rows are logical lines when there are any
    int logicalLines = 0;
    int beforeCursor = 0; // logical lines that end above the cursor row
    bool cursorLineDropped = false;
};

bool isBlank(const TerminalScreen& s, int first, int last)
{
    for (int r = first; r <= last; ++r) {
        if (s.line(r).contentLength(true) > 0)
            return false;
    }
    return true;
}

// The used rows, counted again only when a row changed since the last snapshot: the main
// screen under a full-screen program stays as it was, and counting scans every empty row.
// Rows that hold only the colour an erase left count: a coloured clear shows to the last row.
int usedRowsForSnapshot(TerminalScreen& s)
{
    bool changed = s.snapshotUsedRows < 0 || s.hasFlag(TerminalScreen::Changed) || s.hasFlag(TerminalScreen::RowsMoved);
    for (int r = 0; r < s.rows() && !changed; ++r)
        changed = s.line(r).flags & TerminalLine::Changed;
    if (changed)
        s.snapshotUsedRows = s.usedRows(true);
    return s.snapshotUsedRows;
}

// `dropEmptyCursorLine`: an empty last line holding the cursor is left out (the main screen's
// under the alternate one). The reader then holds no line for its row, which the next
// snapshot therefore exports again.
RowSelection selectRows(TerminalScreen& s, bool dropEmptyCursorLine)
{
    RowSelection selection;
    const int used = usedRowsForSnapshot(s);
    const int considered = std::max(s.cursorRow + 1, used);
    bool wraps = false;
    for (int r = 0; r < considered && !wraps; ++r)
        wraps = s.line(r).wraps();
    // Scrolls repeated by the reader leave only the rows that entered to export.
    const bool all = s.hasFlag(TerminalScreen::Changed) || (wraps && !s.rowMoves.empty());
    if (!all)
        selection.moves.swap(s.rowMoves);
    s.rowMoves.clear();
    s.unwrappedAtSnapshot = !wraps;
    int index = 0;
    int row = 0;
    int lastFirstRow = 0;
    while (row < considered) {
        int last = row;
        while (last + 1 < considered && s.line(last).wraps())
            ++last;
        bool taken = all;
        for (int r = row; r <= last; ++r) {
            if ((s.line(r).flags & TerminalLine::Changed) || r >= s.snapshotRows)
                taken = true;
            s.line(r).flags &= ~TerminalLine::Changed;
        }
        if (taken)
            selection.lines.push_back({index, row, last});
        for (int r = row; r <= last; ++r) {
            if (!s.line(r).wraps()) {
                ++selection.logicalLines;
                if (r < s.cursorRow)
                    ++selection.beforeCursor;
            }
        }
        lastFirstRow = row;
        ++index;
        row = last + 1;
    }
    // Rows below were in no snapshot: they are exported when they come into one, changed or
    // not, as they lie past snapshotRows.
    for (int r = considered; r < s.rows(); ++r)
        s.line(r).flags &= ~TerminalLine::Changed;
    s.snapshotRows = considered;
    selection.cursorLineDropped = dropEmptyCursorLine && s.cursorRow + 1 == selection.logicalLines
        && selection.logicalLines >= 2 && isBlank(s, lastFirstRow, considered - 1);
    if (selection.cursorLineDropped) {
        if (!selection.lines.empty() && selection.lines.back().index == index - 1)
            selection.lines.pop_back();
        s.snapshotRows = lastFirstRow;
    }
    s.flags &= uint16_t(~(TerminalScreen::Changed | TerminalScreen::RowsChanged | TerminalScreen::RowsMoved));
    return selection;
}

// Appends the selected lines to the snapshot's blocks from logical line `base` on; consecutive
// lines share a block. Returns one past the largest exported line index, relative to base.
int exportBlocks(const TerminalScreen& s, const RowSelection& selection, int base, ScreenSnapshot& snapshot,
                 std::vector<SnapshotBlock>& spare)
{
    for (const TerminalScreen::RowMove& move : selection.moves)
        snapshot.moves.push_back({base + move.first, base + move.last, move.count});
    int end = 0;
    for (size_t i = 0; i < selection.lines.size(); ++i) {
        const SelectedLine& line = selection.lines[i];
        const int at = base + line.index;
        if (snapshot.blocks.empty() || snapshot.blocks.back().firstLine + snapshot.blocks.back().lineCount != at) {
            if (spare.empty()) {
                snapshot.blocks.emplace_back();
            } else {
                snapshot.blocks.push_back(std::move(spare.back()));
                spare.pop_back();
            }
            snapshot.blocks.back().firstLine = at;
            // Room for the rest of the lines as plain text: the block then grows in place.
            snapshot.blocks.back().text.reserve(int(selection.lines.size() - i) * (s.columns() + 1));
        }
        SnapshotBlock& block = snapshot.blocks.back();
        for (int r = line.first; r <= line.last; ++r)
            terminalLineToUtf8(s.line(r), block.text, block.runs);
        if (s.line(line.last).wraps()) // cut at the last row considered: no line feed of its own
            block.text.append('\n');
        ++block.lineCount;
        end = std::max(end, line.index + 1);
    }
    return end;
}

int utf8Bytes(char16_t u)
{
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; // NUL shows as a space
}

int utf8Bytes(const TerminalLine& line, int end)
{
    int bytes = 0;
    for (int i = 0; i < end; ++i) {
        const char16_t u = line.units[size_t(i)];
        const char16_t second = line.cells[size_t(i)].secondUnit;
        if (u == TerminalLine::kWideTail)
            continue; // a wide character's right column has no text
        if (u >= 0xD800 && u < 0xDC00 && second)
            bytes += 4;
        else
            bytes += utf8Bytes(u) + (second ? utf8Bytes(second) : 0); // a joined combining mark
        if (line.cells[size_t(i)].flags & TerminalCell::JoinsNext)
            bytes += utf8Bytes(kZeroWidthJoiner);
    }
    return bytes;
}

// The cursor's byte offset in its logical line, counting a byte for each column past the text.
int cursorOffset(const TerminalScreen& s)
{
    int first = s.cursorRow;
    while (first > 0 && s.line(first - 1).wraps())
        --first;
    int offset = 0;
    for (int r = first; r < s.cursorRow; ++r)
        offset += utf8Bytes(s.line(r), s.line(r).contentLength(true));
    const TerminalLine& line = s.line(s.cursorRow);
    const int content = line.contentLength(true);
    // On a wide character's right column the cursor shows on the character.
    const int column = line.isWideTail(s.cursorColumn) ? s.cursorColumn - 1 : s.cursorColumn;
    return offset + utf8Bytes(line, std::min(column, content)) + std::max(0, column - content);
}

void dropTrailingLineFeed(SnapshotBlock& block)
{
    block.text.chop(1);
    const int32_t size = block.text.size();
    while (!block.runs.empty() && block.runs.back().start >= size)
        block.runs.pop_back();
    if (!block.runs.empty())
        block.runs.back().end = std::min(block.runs.back().end, size);
}

} // namespace

ScreenSnapshotRef TerminalEmulator::buildSnapshot()
{
    ScreenSnapshot& snap = *snapshot_;
    TerminalScreen& main = *mainScreen_;
    const bool alternate = currentScreen != mainScreen_.get();
    // A row that went into the history continues on the screen: the rest of its logical line
    // now starts the screen, and every line below moved by one from where a reader has it.
    if (snap.historyWrapped)
        main.markChanged();

    // An empty cursor line closing the main screen is not shown above the alternate one.
    const RowSelection mainRows = selectRows(main, alternate);
    const int mainEnd = exportBlocks(main, mainRows, 0, snap, spareBlocks);
    snap.mainLines = std::max(mainRows.logicalLines - (mainRows.cursorLineDropped ? 1 : 0), mainEnd);
    snap.totalLines = snap.mainLines;
    snap.alternateLines = 0;

    if (alternate) {
        TerminalScreen& alt = *currentScreen;
        // The alternate screen's lines follow the main screen's: they all move when its count does.
        if (snap.mainLines != shownMainLines)
            alt.markChanged();
        const RowSelection altRows = selectRows(alt, false);
        const int altEnd = exportBlocks(alt, altRows, snap.mainLines, snap, spareBlocks);
        snap.alternateLines = std::max(altRows.logicalLines, altEnd);
        snap.totalLines = snap.mainLines + snap.alternateLines;
        snap.cursorLine = altRows.beforeCursor;
        snap.cursorOffset = cursorOffset(alt);
    } else {
        snap.cursorLine = mainRows.beforeCursor;
        snap.cursorOffset = cursorOffset(main);
    }

    shownMainLines = snap.mainLines;

    // The shown text has no line feed after its last line.
    if (!snap.blocks.empty()) {
        SnapshotBlock& last = snap.blocks.back();
        if (last.firstLine + last.lineCount == snap.totalLines && last.text.endsWith('\n'))
            dropTrailingLineFeed(last);
    }
    if (snap.historyWrapped) {
        snap.historyText.append('\n');
        ++snap.historyLines;
        snap.historyWrapped = false;
    }

    if (snap.cursorOffset < 0 && snap.blocks.empty() && snap.historyText.isEmpty())
        return nullptr;
    ScreenSnapshotRef published(snapshot_.release());
    snapshot_ = std::make_unique<ScreenSnapshot>();
    snapshot_->cursorLine = published->cursorLine;
    if (valueCodes->full())
        valueCodes = std::make_shared<AttributeValueCodes>(); // the published runs keep the old one
    return published;
}

void TerminalEmulator::emitSnapshot()
{
    if (!currentScreen->changedSinceSnapshot())
        return;
    ScreenSnapshotRef snapshot = buildSnapshot();
    if (snapshot && host)
        host->screenChanged(converter->convert(*snapshot));
    reuseSnapshotBuffers(std::move(snapshot));
}

void TerminalEmulator::reuseSnapshotBuffers(ScreenSnapshotRef published)
{
    if (!published || published.use_count() != 1)
        return;
    ScreenSnapshot& last = const_cast<ScreenSnapshot&>(*published); // the last owner
    // A program that redraws keeps exporting a screen's worth of rows: their text and runs then
    // go into buffers already grown instead of fresh ones allocated row by row.
    if (spareBlocks.empty()) {
        for (SnapshotBlock& block : last.blocks) {
            block.text.reserve(block.text.capacity()); // marks the capacity as kept, so that emptying keeps it
            block.text.resize(0);
            block.runs.clear();
            block.lineCount = 0;
        }
        spareBlocks.swap(last.blocks);
    }
    // The converter has copied the history into the view's image. Its buffer, grown to what one
    // snapshot interval scrolls away, becomes the next snapshot's: output that scrolls faster
    // than the view takes snapshots then writes into memory already mapped instead of growing
    // a fresh buffer page by page each time.
    QByteArray& text = last.historyText;
    if (!snapshot_->historyText.isEmpty() || !text.isDetached() || text.capacity() <= snapshot_->historyText.capacity())
        return;
    text.reserve(text.capacity());
    text.resize(0);
    snapshot_->historyText.swap(text);
}
