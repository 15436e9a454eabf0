#pragma once
// The character grid an emulator writes into, with its cursor, margins, tab stops, character
// set state and attributes, and the grid operations the control functions are built from.
// Coordinates are 0-based. A screen belongs to its session's thread; only the row and column
// counts may be read from elsewhere.

#include "services/Orsk.h"
#include "terminal/TerminalLine.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// An inclusive rectangle of cells.
struct CellRect
{
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

class TerminalScreen
{
public:
    enum Flag : uint16_t {
        RowsMoved = 0x001,
        AutoWrap = 0x002,
        Erasable = 0x004, // characters written from now on may be selectively erased
        Changed = 0x008,
        EraseWithBackground = 0x010,
        MarginsSet = 0x020, // left and right margins in force
        OriginMode = 0x040,
        WrapPending = 0x080, // the last printed character filled the last column
        RectangleExtent = 0x100,
        // Changed only in rows flagged changed themselves, or only the cursor moved: a snapshot
        // exports just those rows. Changed, in contrast, has every row exported again.
        RowsChanged = 0x200,
    };

    // Shift state: GL in bits 0-1, GR in bits 2-3, a pending single shift in bits 4-5.
    enum Shift : uint8_t {
        GlMask = 0x03,
        GrMask = 0x0C,
        GrShift = 2,
        SingleShiftMask = 0x30,
        SingleShiftTwo = 0x20,
        SingleShiftThree = 0x30,
    };

    enum class Extent { Stream, Rectangle, ScreenSetting };

    static constexpr int kMaxRows = 1000;
    static constexpr int kMaxColumns = 4000;

    struct SavedCursor
    {
        enum Bits : uint8_t { Saved = 0x1, AutoWrapOn = 0x2, OriginOn = 0x4, ErasableOn = 0x8 };
        int row = 0;
        int column = 0;
        bool rightHalf = false;
        uint8_t bits = 0;  // Bits, plus GL and GR invocations in bits 4-7
        uint8_t singleShift = 0;
        uint64_t attribute = 0;
        TerminalCell eraseCell;
        Orsk::Charset charsets[4] = {Orsk::Ascii, Orsk::DecSpecial, Orsk::Ascii, Orsk::Ascii};
    };

    explicit TerminalScreen(bool keepsWidth);
    ~TerminalScreen();
    TerminalScreen(const TerminalScreen&) = delete;
    TerminalScreen& operator=(const TerminalScreen&) = delete;

    // Sizes are clamped to kMaxRows x kMaxColumns; a column count below 1 is ignored (returns 0).
    // Returns the cursor column after re-clamping.
    int resize(int rows, int columns);
    void reset();

    int rows() const { return rowCount.load(std::memory_order_relaxed); }
    int columns() const { return columnCount.load(std::memory_order_relaxed); }
    TerminalLine& line(int row) { return *lines[size_t(row)]; }
    const TerminalLine& line(int row) const { return *lines[size_t(row)]; }
    TerminalLine& cursorLine() { return *lines[size_t(cursorRow)]; }
    bool keepsWidth() const { return keepsWidth_; }

    bool hasFlag(Flag f) const { return flags & f; }
    void setFlag(Flag f, bool on) { flags = on ? uint16_t(flags | f) : uint16_t(flags & ~f); }
    void markChanged() { flags |= Changed; }
    void markRowsChanged() { flags |= RowsChanged; }
    bool changedSinceSnapshot() const { return flags & (Changed | RowsChanged); }
    // Marks `row` and every row below it changed: the rows a change of `row`'s wrap flag
    // regroups into other logical lines.
    void markChangedFrom(int row);
    // Clears the wrap flag of `row`, marking it changed, and the rows below if it had one.
    void clearWraps(int row);

    // Cursor; each returns the resulting column and never scrolls.
    int setCursorPosition(int row, int column);
    int moveCursorTo(int row, int column);
    int cursorUp(int n);
    int cursorDown(int n);
    int cursorForward(int n);
    int cursorBackward(int n);
    // The column reached after `count` columns (negative: to the left), within the cursor's
    // line. Cells are screen columns, so `rightHalf` is always false: a wide character's right
    // column is a cell of its own.
    int stepColumns(int count, bool& rightHalf) const;

    // Editing; counts of 0 or less do nothing.
    void insertCharacters(int n);
    void deleteCharacters(int n);
    void insertColumns(int n);
    void deleteColumns(int n);
    void insertLines(int n);
    void deleteLines(int n);
    // `intoHistory`: the rows leaving the top went to the history a snapshot reports, so a
    // snapshot reader shifts its own lines and needs only the rows that entered.
    void scrollRegion(int firstRow, int count, bool down, bool intoHistory = false);
    void scrollHorizontally(int count); // negative scrolls left
    int eraseCells(int row, int column, char16_t character, int count, bool skipGuarded, bool onlyErasable);

    // Areas. `rect` comes in as the host gave it (origin-relative in origin mode) and goes back
    // adjusted; the result lists (row, column) of every cell in it.
    std::vector<std::pair<int, int>> collectCells(CellRect& rect, Extent extent) const;
    void changeAttributesInArea(const QByteArray& list, CellRect rect);
    void reverseAttributesInArea(const QByteArray& list, CellRect rect);
    void copyArea(int left, int top, int right, int bottom, int destinationLeft, int destinationTop);

    void setAttribute(uint64_t value);
    void setEraseWithBackground(bool on);
    void setLeftRightMargins(int left, int right);

    // Inline: the cursor motion and printing of every character ask for them.
    int marginTop() const { return firstMargin(topMargin, bottomMargin, rows()); }
    int marginBottom() const { return lastMargin(bottomMargin, rows()); }
    int marginLeft() const { return firstMargin(leftMargin, rightMargin, columns()); }
    int marginRight() const { return lastMargin(rightMargin, columns()); }
    int regionRows() const { return marginBottom() - marginTop() + 1; }
    int regionColumns() const { return marginRight() - marginLeft() + 1; }
    bool isRowInRegion(int row) const { return row >= marginTop() && row <= marginBottom(); }
    bool isColumnInRegion(int column) const { return column >= marginLeft() && column <= marginRight(); }
    bool cursorBlinks() const;
    // One past the last row holding text (withAttributes: or a cell with an attribute, such as
    // the colour an erase left); 0 when every row is empty.
    int usedRows(bool withAttributes = false) const;
    void saveCursor();

    // State written directly by the emulator's control functions.
    uint16_t flags = 0;
    Orsk::Charset charsets[4] = {Orsk::Ascii, Orsk::DecSpecial, Orsk::Ascii, Orsk::Ascii};
    Orsk::Charset userSupplemental = Orsk::DecSupplemental;
    Orsk::Charset vt52Charset = Orsk::Ascii;
    QByteArray localLine;         // bytes typed while the session edits a line locally
    std::vector<bool> tabStops;   // one per column
    SavedCursor savedCursor;
    TerminalCell eraseCell;       // what erasing and inserting write
    uint8_t shift = 0;
    uint64_t attribute = 0;       // what printed characters get
    Orsk::Charset defaultCharset = Orsk::Ascii;
    int cursorRow = 0;
    int cursorColumn = 0;
    bool rightHalf = false;       // kept for saved cursors; cells are columns, so never set
    int cursorStyle = 2;
    int topMargin = -1;           // -1 when unset; bottom and right are inclusive
    int bottomMargin = -1;
    int leftMargin = -1;
    int rightMargin = -1;
    // Rows the last snapshot covered, from the top: a snapshot reader holds no lines for rows
    // below, so they go into the next snapshot even when unchanged.
    int snapshotRows = 0;
    // A region scroll since the last snapshot that a snapshot reader repeats on its own lines,
    // so that only the rows entering the region are exported again: rows [first, last] moved
    // up by `count` (down when negative).
    struct RowMove
    {
        int first;
        int last;
        int count;
    };
    // The region scrolls since the last snapshot, in order; they stand only while the screen is
    // not Changed (then every row is exported anyway).
    std::vector<RowMove> rowMoves;
    // No row wrapped at the last snapshot: its rows were its logical lines.
    bool unwrappedAtSnapshot = false;
    // usedRows(true) as the last snapshot counted it; -1 once rows come or go without a row
    // being flagged changed (a new size).
    int snapshotUsedRows = -1;

private:
    void deriveEraseCell();
    // Whether a snapshot reader can repeat a scroll of rows [first, last]: rows were logical
    // lines at the last snapshot, and every row of the region was in it.
    bool canRepeatScroll(int first, int last) const;
    static int lastMargin(int margin, int count) { return margin <= 0 ? count - 1 : std::min(count - 1, margin); }
    static int firstMargin(int margin, int last, int count)
    {
        if (margin <= 0)
            return 0;
        const int limit = last <= 0 ? count - 2 : std::min(count - 1, last) - 1;
        return std::max(0, std::min(margin, limit));
    }

    bool keepsWidth_;
    std::vector<std::unique_ptr<TerminalLine>> lines;
    std::atomic<int32_t> rowCount{0};
    std::atomic<int32_t> columnCount{0};
};

// Decimal numbers separated by ';'; parts that are not integers are dropped.
std::vector<int> parseNumberList(const QByteArray& list);
