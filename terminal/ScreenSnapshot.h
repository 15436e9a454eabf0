#pragma once
// What changed on an emulator's screens since the previous snapshot: the rows pushed into the
// history and the re-exported logical lines. Shared read-only once published.

#include "terminal/AppendedAttributeRuns.h"
#include "terminal/TerminalLine.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

// Consecutive re-exported logical lines, counted from the first row of the main screen; the
// alternate screen's lines follow the main screen's.
struct SnapshotBlock
{
    int32_t firstLine = 0;
    int32_t lineCount = 0;
    QByteArray text; // UTF-8, every logical line ends with a line feed
    std::vector<ExportedRun> runs; // in order; none when every attribute is 0
};

// Lines [first, last] of the shown text moved up by `count` (down when negative), the lines
// that entered the range coming in a block; scrolls of one range add up to one move.
struct SnapshotLineMove
{
    int32_t first;
    int32_t last;
    int32_t count;
};

struct ScreenSnapshot
{
    int32_t cursorLine = 0;     // logical line of the cursor, from the first shown row
    int32_t cursorOffset = -1;  // UTF-8 byte offset in that line; -1 until computed
    int32_t alternateLines = 0; // 0 while the main screen is shown
    int32_t mainLines = 0;
    int32_t totalLines = 0;
    bool historyWrapped = false; // the last row added to the history continues on the next
    int32_t historyLines = 0;    // complete logical lines in historyText
    QByteArray historyText;      // rows pushed into the scrollback, exported as UTF-8
    std::unique_ptr<AppendedAttributeRuns> historyRuns; // created on first need
    // Repeated in order on the shown lines, after the history's lines left and before the
    // blocks replace lines.
    std::vector<SnapshotLineMove> moves;
    std::vector<SnapshotBlock> blocks;
};

using ScreenSnapshotRef = std::shared_ptr<const ScreenSnapshot>;
