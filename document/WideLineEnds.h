#pragma once
// Line ends of a text held in an encoding whose code units are wider than a byte (UTF-16 and
// UTF-32, in either byte order). There a line end is a whole unit at a unit boundary, units
// counted from the start of the text: an LF unit, a CR unit, or a CR unit followed by an LF unit
// as one end. A byte that merely equals LF or CR inside another unit ends nothing, and a last
// unit cut short by the end of the text is no line end. Texts whose line ends are single bytes
// keep LineBreakScanner.

#include "document/Varint.h"

#include <QByteArray>
#include <cstdint>

struct CallbackEncoding;
class CSuperBufferBase;

class WideLineEnds
{
public:
    // The line ends of the encoding; null when they are single bytes.
    static const WideLineEnds* For(const CallbackEncoding* encoding);

    WideLineEnds(int width, bool bigEndian);

    int Width() const { return m_width; }
    // pos moved down (Floor) or up (Ceil) to a unit boundary; pos >= 0.
    int64_t Floor(int64_t pos) const { return pos - pos % m_width; }
    int64_t Ceil(int64_t pos) const { return Floor(pos + m_width - 1); }

    // The unit of the character c (LF or CR).
    QByteArray Unit(char c) const;
    // '\n', '\r' or 0 for the unit whose bytes start at unit.
    char KindOf(const char* unit) const;
    // The ASCII character of the unit whose bytes start at unit; 0 for any other character.
    char AsciiOf(const char* unit) const;
    // The kind of the first and of the last whole unit of bytes; 0 when len is shorter than a
    // unit or (Last) not a whole number of units.
    char First(const char* bytes, int64_t len) const { return len >= m_width ? KindOf(bytes) : 0; }
    char Last(const char* bytes, int64_t len) const;
    // The kind of the unit at pos of the buffer's text; 0 when pos is no unit boundary or the
    // unit does not lie wholly inside the text.
    char KindAt(const CSuperBufferBase& buffer, int64_t pos) const;
    // True when the whole units of bytes hold an LF or a CR unit.
    bool HasLineEnd(const char* bytes, int64_t len) const;
    // The end of the line whose next line starts at next (a line start): next moved back over
    // the line end before it.
    int64_t EndBefore(const CSuperBufferBase& buffer, int64_t next) const;

    // The line starts of bytes standing at base (a unit boundary), as an unsigned run-length
    // delta stream whose first delta is relative to 0: the position after every LF unit, after
    // every CR unit not followed by an LF unit, and after the LF unit of every CR LF pair. A CR
    // unit that ends the bytes ends its line.
    QByteArray Scan(int64_t base, const char* bytes, int64_t len) const;
    // The starts of the lines of the buffer's text [start, end) after the first, read in
    // pieces; with dropFinalEnd the line end that closes the range is left out (the next line's
    // start is already known). At most limit starts.
    QByteArray ScanRange(const CSuperBufferBase& buffer, int64_t start, int64_t end, bool dropFinalEnd,
                         int64_t limit) const;

private:
    // Bit masks of the LF and CR units among 64 bytes, bit j for the unit at offset j; false
    // when there is none.
    bool UnitMasks(const char* at, uint64_t& lf, uint64_t& cr) const;

    friend class WideLineStarts;
    int m_width;
    int m_codeByte; // offset of the byte that holds the character inside a unit
    uint64_t m_unitBits; // one bit at every unit boundary of 64 bytes
};

// The line starts of a text arriving in pieces of any length, each right after the previous:
// the stream WideLineEnds::Scan gives for all of them at once.
class WideLineStarts
{
public:
    WideLineStarts(const WideLineEnds& ends, int64_t base);

    void Add(const char* bytes, int64_t len);
    // The stream of every piece added. With lfFollows the unit after the pieces is an LF: a CR
    // unit that ends them pairs with it.
    QByteArray Finish(bool lfFollows = false);
    int64_t Count() const { return m_count; }

private:
    void Record(int64_t pos)
    {
        m_writer.addValue(pos);
        ++m_count;
    }
    // Handles one whole unit at m_pos.
    void AddUnit(char kind);
    // Whole units only; a CR unit that ends them is left pending.
    void AddUnits(const char* bytes, int64_t len);

    const WideLineEnds& m_ends;
    VarintRunWriter m_writer;
    int64_t m_pos; // position of the next whole unit
    int64_t m_count = 0;
    char m_carry[4] = {};
    int m_carried = 0;
    bool m_pendingCr = false; // the unit before m_pos is a CR whose line end is not decided yet
};
