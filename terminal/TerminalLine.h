#pragma once
// One row of the terminal grid: a cell record per column beside the row's UTF-16 units.

#include "terminal/CharWidth.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class AppendedAttributeRuns;
class AttributeValueCodes;

// Attribute word of a cell, as the view's painter reads it.
namespace TerminalAttribute {
constexpr uint64_t FontMask = 0x3;
constexpr uint64_t Bold = 0x4;
constexpr uint64_t Faint = 0x8;
constexpr uint64_t Italic = 0x10;
constexpr uint64_t Underline = 0x20;
constexpr uint64_t Blink = 0x40;
constexpr uint64_t Inverse = 0x80;
constexpr uint64_t Invisible = 0x100;
constexpr uint64_t CrossedOut = 0x200;
constexpr uint64_t Overline = 0x400;
constexpr uint64_t DoubleWidthLine = 0x800;  // only in exported runs
constexpr uint64_t DoubleHeightTop = 0x1000; // only in exported runs
constexpr uint64_t DoubleHeightBottom = 0x2000;
constexpr uint64_t ForegroundSet = 0x4000;
constexpr uint64_t BackgroundSet = 0x8000;
constexpr int ForegroundShift = 16; // 24-bit RGB in bits 16..39
constexpr int BackgroundShift = 40; // 24-bit RGB in bits 40..63
constexpr uint64_t ForegroundMask = uint64_t(0xFFFFFF) << ForegroundShift;
constexpr uint64_t BackgroundMask = uint64_t(0xFFFFFF) << BackgroundShift;
} // namespace TerminalAttribute

struct TerminalCell
{
    enum Flag : uint16_t {
        Erasable = 0x1, // a selective erase may clear it
        Guarded = 0x2,  // written inside a guarded area
        // A zero-width joiner follows the character (an emoji sequence goes on in the next
        // cell): the cell's two units may have no room left for it.
        JoinsNext = 0x4,
    };
    uint16_t flags = Erasable;
    // Low surrogate of a character outside the BMP, or a combining mark joined to a BMP
    // character (never in the surrogate range), else 0.
    uint16_t secondUnit = 0;
    uint64_t attribute = 0;

    bool operator==(const TerminalCell& o) const
    {
        return flags == o.flags && secondUnit == o.secondUnit && attribute == o.attribute;
    }
};

class TerminalLine
{
public:
    // The unit of the column a wide character covers right of its own; it has no text.
    static constexpr char16_t kWideTail = 0xFFFF;

    enum Flag : uint8_t {
        Changed = 0x01,
        DoubleWidth = 0x02, // only half of the columns are usable
        DoubleHeightTop = 0x04,
        DoubleHeightBottom = 0x08,
        HasSurrogates = 0x10, // some cell holds a second unit or a joiner
        Wraps = 0x20,         // the text continues on the next row
        SizeFlags = DoubleWidth | DoubleHeightTop | DoubleHeightBottom,
    };

    uint8_t flags = 0;
    // Always of equal length, one entry per screen column; unit 0 marks a position never
    // written and shows as a space, kWideTail the right column of a wide character.
    std::vector<TerminalCell> cells;
    std::vector<char16_t> units;

    int length() const { return int(units.size()); }
    void markChanged() { flags |= Changed; }
    bool wraps() const { return flags & Wraps; }

    // Grows the line by `count` at `column` with copies of `cell` and `unit`; nothing when the
    // column lies outside [0, length].
    void insertCells(int column, int count, char16_t unit, const TerminalCell& cell);
    // Removes up to `count` cells from `column`; the line gets shorter.
    void removeCells(int column, int count);
    // Sets both vectors to `length`, new positions blank and never written.
    void setLength(int length);
    // Every unit 0 and every cell {no flags, `attribute`} over [begin, end), line length
    // unchanged.
    void clearRange(int begin, int end, uint64_t attribute = 0);

    // Units of [begin, end) with second units and joiners in place and NUL shown as space.
    QString text(int begin, int end) const;
    // One past the last written unit; with attributes also past the last coloured cell.
    // At most half the length on a double-width line.
    int contentLength(bool withAttributes) const;
    // Columns the character at `column` takes (1 or 2; 0 on a wide character's right column);
    // -1 beyond the line.
    int cellWidth(int column) const;
    bool isWideTail(int column) const { return column >= 0 && column < length() && units[size_t(column)] == kWideTail; }
    // Blanks the other column of a wide character that `column` covers one half of, so that
    // no half of a wide character is left behind when the other is overwritten.
    void splitWide(int column);
    uint32_t codePointAt(int column) const;
    // Puts a zero-width joiner after the character at column.
    void joinNext(int column);
};

// Appends the line as UTF-8 (plus a line feed unless it wraps) and its non-zero attribute runs
// at their byte offsets in `output`; `runs` is created on first need, coding values in `codes`
// (a table of its own when null). Returns the bytes added.
int terminalLineToUtf8(const TerminalLine& line, QByteArray& output, std::unique_ptr<AppendedAttributeRuns>& runs,
                       const std::shared_ptr<AttributeValueCodes>& codes = nullptr);

// A non-zero attribute over bytes [start, end) of exported text.
struct ExportedRun
{
    int32_t start;
    int32_t end;
    uint64_t value;
};

// The same with the runs listed as they are: a screen's worth of rows, read once right after,
// needs none of the compact coding that a long history does.
int terminalLineToUtf8(const TerminalLine& line, QByteArray& output, std::vector<ExportedRun>& runs);
