// The selection's byte form: a header of prefix varints, then seven run-length columns.
#include "editor/Selection.h"

#include "document/Varint.h"
#include "editor/Editor.h"
#include "view/DisplayLines.h"

#include <algorithm>
#include <array>

namespace {

// The columns hold, in order, range type, id, anchor position, caret minus anchor, virtual space,
// cached x and line-end flag. The last three carry two values for each range, anchor first.
// SaveState and RestoreState both depend on this order.
constexpr int ColumnCount = 7;

// Reads one column's runs without ever leaving [offset, end): a cut varint, a zero or
// oversized repeat count, or a column that ends early or holds values past the last one
// needed all mark the column bad.
class ColumnReader
{
public:
    ColumnReader(const QByteArray& bytes, int offset, int end) : m_bytes(bytes), m_offset(offset), m_end(end) {}

    // Hands out one value and loads the next run when the current one is used up. A run is a
    // value, then optionally a zero byte and a repeat count: 5, 0, 3 yields 5 three times, a lone
    // 5 yields it once.
    bool next(uint64_t& value)
    {
        if (m_left == 0) {
            if (!readVarint(m_value))
                return false;
            m_left = 1;
            if (m_offset < m_end && m_bytes.at(m_offset) == 0) {
                ++m_offset;
                if (!readVarint(m_left) || m_left == 0)
                    return fail();
            }
        }
        --m_left;
        value = m_value;
        return true;
    }
    // Walks the runs without handing values out: true when they hold exactly needed values, none
    // above largest, and fill the column to its end.
    bool holdsExactly(uint64_t needed, uint64_t largest)
    {
        uint64_t held = 0;
        while (m_offset < m_end) {
            uint64_t value = 0;
            if (!readVarint(value) || value > largest)
                return fail();
            uint64_t count = 1;
            if (m_offset < m_end && m_bytes.at(m_offset) == 0) {
                ++m_offset;
                if (!readVarint(count) || count == 0)
                    return fail();
            }
            // held never exceeds needed, so the subtraction cannot wrap, whereas adding a huge
            // count to held could. With needed 4 and held 3, a count of 2 is refused.
            if (count > needed - held)
                return fail();
            held += count;
        }
        return !m_bad && held == needed;
    }

private:
    bool fail()
    {
        m_bad = true;
        return false;
    }
    bool readVarint(uint64_t& value)
    {
        // A failure sticks: once the column is bad, each later read fails too.
        if (m_bad || m_offset >= m_end)
            return fail();
        const unsigned first = static_cast<unsigned char>(m_bytes.at(m_offset));
        // The trailing zero bits of the first byte give the length: 0b100 has two, so the varint
        // takes 3 bytes. Zero is handled first because __builtin_ctz is undefined for it. The
        // length must be tested before readPrefixVarint, which is not told where the column ends.
        const int length = first == 0 ? 9 : __builtin_ctz(first) + 1;
        if (length > m_end - m_offset)
            return fail();
        value = uint64_t(readPrefixVarint(m_bytes, m_offset));
        return true;
    }

    const QByteArray& m_bytes;
    int m_offset;
    int m_end;
    uint64_t m_value = 0;
    uint64_t m_left = 0;
    bool m_bad = false;
};

// The same length test against the whole array, for the fields read before the column bounds are
// known.
bool readHeaderVarint(const QByteArray& bytes, int& offset, uint64_t& value)
{
    if (offset >= bytes.size())
        return false;
    const unsigned first = static_cast<unsigned char>(bytes.at(offset));
    const int length = first == 0 ? 9 : __builtin_ctz(first) + 1;
    if (length > bytes.size() - offset)
        return false;
    value = uint64_t(readPrefixVarint(bytes, offset));
    return true;
}

// Drops the fraction, so 12.7 is stored as 12. The negated test also catches NaN, and values whose
// conversion to int64_t would be undefined become -1, the mark for not measured.
int64_t truncatedX(double x)
{
    if (!(x > -9.2e18 && x < 9.2e18))
        return -1;
    return int64_t(x);
}

} // namespace

void Selection::SaveState(QByteArray& out) const
{
    // The loop below reads ranges directly, so without this the ranges behind an edit would be
    // saved at their old positions.
    FoldPendingShift();
    writePrefixVarint(stateFlags, out);
    writePrefixVarint(uint64_t(int64_t(idCounter)), out);
    writePrefixVarint(uint64_t(int64_t(MainIndex())), out);
    writePrefixVarint(m_editor && m_editor->hexView() ? 1 : 0, out);
    writePrefixVarint(uint64_t(int64_t(m_displayLines ? m_displayLines->wrapMode() : 0)), out);
    writePrefixVarint(uint64_t(ranges.size()), out);

    std::array<VarintRunWriter, ColumnCount> columns;
    // Types and virtual spaces are never negative and are read back without zigzag decoding, so
    // these two columns must stay unsigned.
    columns[0].setUnsigned(true);
    columns[4].setUnsigned(true);
    for (const SelectionRange& range : ranges) {
        columns[0].addDelta(int64_t(range.RangeType()));
        // Ids and anchor positions are read back as running sums, so addValue stores the step from
        // the previous range: anchors 10, 25, 40 become 10, 15, 15, and equal steps share a run.
        // addDelta takes a number that is stored as given.
        columns[1].addValue(int64_t(range.Id()));
        columns[2].addValue(range.anchor.position);
        columns[3].addDelta(range.caret.position - range.anchor.position);
        columns[4].addDelta(range.anchor.virtualSpace);
        columns[4].addDelta(range.caret.virtualSpace);
        columns[5].addDelta(truncatedX(range.anchor.x));
        columns[5].addDelta(truncatedX(range.caret.x));
        columns[6].addDelta(range.anchor.lineEndFlag ? 1 : 0);
        columns[6].addDelta(range.caret.lineEndFlag ? 1 : 0);
    }
    // Flushing has to come before the sizes are written, since it can still add bytes to a column.
    for (VarintRunWriter& column : columns)
        column.flush();
    // All seven lengths precede the column data, which lets the reader place every column before
    // decoding any.
    for (const VarintRunWriter& column : columns)
        writePrefixVarint(uint64_t(column.bytes().size()), out);
    for (const VarintRunWriter& column : columns)
        out.append(column.bytes());
}

bool Selection::RestoreState(const QByteArray& state) { return RestoreState(state, INT64_MAX); }

// Works in stages: header, column bounds, a counting walk, then decoding into a local vector.
// Members are touched only after the last check, which is what keeps a refused state from changing
// the selection.
bool Selection::RestoreState(const QByteArray& state, int64_t maxPosition)
{
    int offset = 0;
    std::array<uint64_t, 6> header{};
    for (uint64_t& field : header) {
        if (!readHeaderVarint(state, offset, field))
            return false;
    }
    const uint64_t count = header[5];
    // The upper limit also keeps the doubled value counts below far from overflow.
    if (count < 1 || count > uint64_t(MaxStateRanges))
        return false;
    std::array<int, ColumnCount + 1> bounds{};
    for (int i = 0; i < ColumnCount; ++i) {
        uint64_t length = 0;
        if (!readHeaderVarint(state, offset, length))
            return false;
        // Holds the column's length for now; the next loop turns it into an end offset. Clamping
        // before the cast keeps a huge length from overflowing int.
        bounds[size_t(i + 1)] = int(std::min<uint64_t>(length, uint64_t(state.size())));
        if (length > uint64_t(state.size()))
            return false;
    }
    bounds[0] = offset;
    for (int i = 1; i <= ColumnCount; ++i) {
        // Compares with the bytes left instead of adding first, so the sum cannot overflow. With
        // data starting at 13, lengths 2 and 4 give the ends 15 and 19.
        if (bounds[size_t(i)] > state.size() - bounds[size_t(i - 1)])
            return false;
        bounds[size_t(i)] += bounds[size_t(i - 1)];
    }
    // The columns must end exactly at the end of the bytes; trailing data is refused.
    if (bounds[ColumnCount] != state.size())
        return false;

    const bool hexNow = m_editor && m_editor->hexView();
    const bool hexDiffers = (header[3] != 0) != hexNow;
    const int64_t wrapNow = m_displayLines ? m_displayLines->wrapMode() : 0;
    const bool wrapMatches = int64_t(header[4]) == wrapNow;

    // Every column is walked once without storing anything, so bytes that claim many ranges
    // they do not hold are refused before any range is allocated.
    const std::array<uint64_t, ColumnCount> perRange{1, 1, 1, 1, 2, 2, 2};
    for (int i = 0; i < ColumnCount; ++i) {
        ColumnReader reader(state, bounds[size_t(i)], bounds[size_t(i + 1)]);
        // A type has two bits, so anything above 3 would lose bits when shifted into kind.
        if (!reader.holdsExactly(count * perRange[size_t(i)], i == 0 ? 3 : UINT64_MAX))
            return false;
    }

    // Fresh readers, because the counting walk used up the earlier ones.
    std::array<ColumnReader, ColumnCount> columns{
        ColumnReader(state, bounds[0], bounds[1]), ColumnReader(state, bounds[1], bounds[2]),
        ColumnReader(state, bounds[2], bounds[3]), ColumnReader(state, bounds[3], bounds[4]),
        ColumnReader(state, bounds[4], bounds[5]), ColumnReader(state, bounds[5], bounds[6]),
        ColumnReader(state, bounds[6], bounds[7])};
    // The result of the read can be ignored: holdsExactly has already shown that each column has a
    // value for every call made below. Calls on one column must keep the order in which SaveState
    // wrote it.
    auto next = [&columns](int column) {
        uint64_t value = 0;
        columns[size_t(column)].next(value);
        return value;
    };
    std::vector<SelectionRange> restored(static_cast<size_t>(count));
    uint64_t anchorSum = 0; // unsigned sums: garbage wraps instead of overflowing
    uint64_t idSum = 0;
    for (SelectionRange& range : restored) {
        anchorSum += uint64_t(zigzagDecode(next(2)));
        const int64_t anchorAt = int64_t(anchorSum);
        const int64_t caretAt = int64_t(uint64_t(anchorAt) + uint64_t(zigzagDecode(next(3))));
        // The minimum is taken while the value is unsigned, so one above INT64_MAX becomes
        // MaxVirtualSpace and not a negative number.
        range.anchor = SelectionPosition(anchorAt, int64_t(std::min<uint64_t>(next(4), SelectionPosition::MaxVirtualSpace)));
        range.anchor.lineEndFlag = zigzagDecode(next(6)) != 0;
        range.caret = SelectionPosition(caretAt, int64_t(std::min<uint64_t>(next(4), SelectionPosition::MaxVirtualSpace)));
        range.caret.lineEndFlag = zigzagDecode(next(6)) != 0;
        const double anchorX = double(zigzagDecode(next(5)));
        const double caretX = double(zigzagDecode(next(5)));
        // A cached x is relative to its display line, so it is kept only under the same wrap mode.
        // Otherwise it stays -1, not measured.
        if (wrapMatches) {
            range.anchor.x = anchorX;
            range.caret.x = caretX;
        }
        // Virtual space is a digit index in the hex view and a column count elsewhere. A digit
        // index of 1 would turn into one column past the line end, so it is cleared when the view
        // kind differs.
        if (hexDiffers) {
            for (SelectionPosition* end : {&range.anchor, &range.caret}) {
                if (end->virtualSpace > 0) {
                    end->virtualSpace = 0;
                    end->x = -1.0;
                }
            }
        }
        const uint32_t type = uint32_t(next(0));
        idSum += uint64_t(zigzagDecode(next(1)));
        // Masking keeps a large id sum out of the two type bits.
        range.kind = (type << 30) | uint32_t(idSum & SelectionRange::IdMask);
        if (anchorAt < 0 || caretAt < 0 || anchorAt > maxPosition || caretAt > maxPosition)
            return false;
    }

    // Clears the shift that belongs to the old ranges; left pending, it would later be added to
    // the restored ones.
    FoldPendingShift();
    ranges.swap(restored);
    // Keeps only the three defined state bits.
    stateFlags = uint8_t(header[0] & 7);
    idCounter = int32_t(std::min<uint64_t>(header[1], INT32_MAX));
    // An index past the end selects the last range: with 3 ranges, 9 becomes 2.
    mainIndex = int32_t(std::min<uint64_t>(header[2], uint64_t(count - 1)));
    return true;
}
