#pragma once
// One undo step: the group being recorded or replayed (UndoGroup) and its packed form in the
// history (UndoRecord).
//
// A group keeps its actions in seven run-length delta streams. A replay reads them and turns the
// group into its inverse, so the stored form always suits the next step in the other direction.
//
// Record layout (never leaves memory, but every reader and writer depends on it). Header,
// unsigned prefix varints: action count; last position; last text offset; last line-action
// number; last line; byte lengths of the position, removal-length, insertion-length and
// text-offset streams, of the text, of the selection after and of the selection before; then a
// single 0 when there are no line entries, else the byte lengths of the line-action, line and
// line-count streams. Payload in the same order: the four streams, text, selection after,
// selection before, then the three line streams. Above 80 bytes the whole record is compressed
// with zstd (level 1).

#include "document/Varint.h"

#include <QByteArray>

#include <cstdint>

// The packed form of one group.
struct UndoRecord
{
    enum : uint32_t {
        Compressed = 1u << 0,
        Mergeable = 1u << 1,
    };
    static constexpr int NameShift = 3;
    static constexpr int MinutesShift = 12;

    // Bit 0 compressed, bit 1 mergeable, bit 2 reserved (0), bits 3..11 the name id as a signed
    // 9-bit value (all ones: none, or an id too wide for the field), bits 12..31 the minutes
    // stamp.
    uint32_t flags = 0;
    // The group's name id at full width; the 9-bit field cannot hold ids above 255.
    int32_t nameId = -1;
    QByteArray bytes;

    bool isCompressed() const { return flags & Compressed; }
    bool isMergeable() const { return flags & Mergeable; }
    // Minutes since the undo time base (signed 20-bit; -1 when never stamped).
    int32_t minutes() const { return int32_t(flags) >> MinutesShift; }
};

class UndoGroup
{
public:
    // Records at or below this size are stored plain.
    static constexpr int PlainLimit = 80;

    UndoGroup();

    // Back to an empty, unnamed, unstamped group (the streams keep their signedness).
    void reset();

    bool isMergeable() const { return word & MergeableBit; }
    void setMergeable(bool on) { word = on ? (word | MergeableBit) : (word & ~MergeableBit); }
    int32_t nameId() const { return wideNameId; }
    void setNameId(int32_t id);
    bool isStamped() const { return minutes() != -1; }
    int32_t minutes() const { return int32_t(word << 1) >> 12; }
    void setMinutes(int32_t minutes);

    // Writes the pending line entries of the current action into the line-action and line-count
    // streams, and starts the line shift of the next action at 0.
    void flushLines();

    // Packs the group (flushing every pending run) into record, replacing its flags and bytes.
    void writeTo(UndoRecord& record);
    // Unpacks record into this group. A compressed record is decompressed and stored back plain.
    // False, with this group and the record untouched, when the record cannot be read.
    bool readFrom(UndoRecord& record);

    // Reorders the entries of all seven streams last to first.
    void reverseStreams();

    // Bit 0 mergeable; bit 1 reserved; bits 2..10 the name id (signed 9-bit, -1 none); bits 11..30
    // the minutes stamp (signed 20-bit, -1 not stamped yet); bit 31 unused.
    uint32_t word = 0;
    int32_t wideNameId = -1;
    uint32_t actionCount = 0;
    QByteArray selectionAfter;
    QByteArray selectionBefore;
    // The bytes a replay inserts, every action's bytes concatenated.
    QByteArray text;
    VarintRunWriter positions;    // signed: each action's position, delta to the previous one
    VarintRunWriter removals;     // raw: bytes a replay deletes per action
    VarintRunWriter insertions;   // raw: bytes a replay inserts per action
    VarintRunWriter textOffsets;  // offset of each action's bytes in text, delta to the previous
    VarintRunWriter lineActions;  // 1-based number of each action owning line entries, as deltas
    VarintRunWriter lines;        // signed: the line numbers those actions own, as deltas
    VarintRunWriter lineCounts;   // raw: how many line entries each such action owns
    uint32_t currentAction = 0;   // the action count after the last recorded action
    int64_t pendingLines = 0;     // line entries of the current action not yet flushed
    // Lines added by the current action so far; its line entries are stored relative to it, so
    // that they name lines as they were before the action.
    int64_t lineShift = 0;

private:
    static constexpr uint32_t MergeableBit = 1u << 0;
    static constexpr uint32_t NameMask = 0x1FFu << 2;
    static constexpr uint32_t MinutesMask = 0xFFFFFu << 11;
};

// The entries of a run-length delta stream in reverse order; runs stay whole.
QByteArray reverseRunStream(const QByteArray& stream);
