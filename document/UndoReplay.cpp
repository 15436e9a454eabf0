// Replaying one undo record through the document's change flow.
//
// A record at or below the current index is in undo form: replaying it removes what its group
// inserted and puts back what it deleted. Every replay reverses the group's streams, applies the
// actions in the order the direction needs (undo last to first, redo first to last), and stores
// the inverse group over the record, so the record is always in the form the next step needs.

#include "document/UndoHistory.h"

#include "document/CSuperBufferBase.h"
#include "document/ColumnChunks.h"
#include "document/DocWatcher.h"
#include "document/Document.h"
#include "document/LineChangeStates.h"
#include "document/UndoGroupGuard.h"

#include <algorithm>
#include <utility>

namespace {

// Sets a flag for a scope, also when the scope is left by an exception.
template <typename T>
struct FlagScope
{
    explicit FlagScope(T& flag) : flag(flag) { flag = T(1); }
    ~FlagScope() { flag = T(0); }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
    T& flag;
};

// Reads the reversed position stream of a group in the direction of the replay.
class PositionCursor
{
public:
    PositionCursor(const UndoGroup& group, bool redo)
        : m_reader(group.positions.bytes()), m_running(redo ? 0 : group.positions.last()), m_redo(redo)
    {
    }
    int64_t next()
    {
        const int64_t delta = zigzagDecode(uint64_t(m_reader.nextDelta()));
        if (m_redo)
            return m_running += delta;
        const int64_t position = m_running;
        m_running -= delta;
        return position;
    }

private:
    VarintRunReader m_reader;
    int64_t m_running;
    bool m_redo;
};

// The text offsets are always read with subtraction from the last offset.
class OffsetCursor
{
public:
    explicit OffsetCursor(const UndoGroup& group) : m_reader(group.textOffsets.bytes()), m_running(group.textOffsets.last()) {}
    int64_t next()
    {
        const int64_t offset = m_running;
        m_running -= m_reader.nextDelta();
        return offset;
    }

private:
    VarintRunReader m_reader;
    int64_t m_running;
};

// Whether every action of the reversed group fits the text it will meet: a record that does not
// must not be applied in part. peakGrowth receives the most the text grows beyond its length on
// the way, the room the replay needs.
bool fitsText(const UndoGroup& group, bool redo, int64_t length, int64_t& peakGrowth)
{
    const int64_t start = length;
    peakGrowth = 0;
    PositionCursor positions(group, redo);
    OffsetCursor offsets(group);
    VarintRunReader removals(group.removals.bytes());
    VarintRunReader insertions(group.insertions.bytes());
    const int64_t textSize = group.text.size();
    for (uint32_t i = 0; i < group.actionCount; ++i) {
        const int64_t position = positions.next();
        const int64_t removal = removals.nextDelta();
        const int64_t insertion = insertions.nextDelta();
        const int64_t offset = offsets.next();
        if (position < 0 || position > length || removal < 0 || removal > length - position || insertion < 0
            || offset < 0 || offset > textSize || insertion > textSize - offset)
            return false;
        length += insertion - removal;
        peakGrowth = std::max(peakGrowth, length - start);
    }
    return true;
}

} // namespace

UndoStepResult UndoHistory::Step(bool redo, DocWatcher* editor, bool restoreSelection)
{
    if (m_depth != 0)
        return UndoStepResult::Skipped;
    const int index = m_current + (redo ? 1 : 0);
    if (m_records.empty() || index < 0 || index >= RecordCount())
        return UndoStepResult::Skipped;
    m_open.reset();

    // The group is decoded aside, not as the open group: the guard below must see whether the
    // document is at its save point, and an open group holding actions would hide that.
    UndoGroup group;
    if (!group.readFrom(m_records[size_t(index)]))
        return UndoStepResult::Unreadable;
    group.reverseStreams();
    int64_t peakGrowth = 0;
    if (!fitsText(group, redo, m_document.Length(), peakGrowth))
        return UndoStepResult::Unreadable;

    FlagScope suspended(m_suspended);
    const QByteArray selectionAfter = group.selectionAfter;
    const QByteArray selectionBefore = group.selectionBefore;
    m_document.TryModifyReadOnly();
    if (m_document.modifying || m_document.readOnly)
        return UndoStepResult::Skipped;

    UndoGroupGuard guard(m_document, "", UndoGroupGuard::NoHistoryGroup);
    // All the room first: a replay refused half-way would leave half a step.
    if (!m_document.ReserveRoom(peakGrowth))
        return UndoStepResult::Refused;
    if (redo && restoreSelection && editor)
        editor->RestoreSelectionBeforeRedo(selectionBefore);
    {
        // Watchers hear of every change; one that tries to edit meanwhile is refused.
        FlagScope modifying(m_document.modifying);
        ReplayActions(redo, group);
    }

    // Store the inverse: what this replay inserted is what the next one removes.
    std::swap(group.removals, group.insertions);
    if (redo) {
        ++m_current;
        group.writeTo(m_records[size_t(m_current)]);
    } else {
        group.writeTo(m_records[size_t(m_current)]);
        --m_current;
    }

    if (restoreSelection && editor) {
        if (redo)
            editor->RestoreSelectionAfterRedo(selectionAfter);
        else
            editor->RestoreSelectionAfterUndo(selectionBefore);
    }
    guard.close();
    return UndoStepResult::Replayed;
}

void UndoHistory::ReplayActions(bool redo, UndoGroup& group)
{
    CSuperBufferBase& buffer = *m_document.buffer;
    LineChangeStates* states = m_document.lineStates.get();
    PositionCursor positions(group, redo);
    OffsetCursor offsets(group);
    VarintRunReader removals(group.removals.bytes());
    VarintRunReader insertions(group.insertions.bytes());

    // Line entries, read last to first while undoing.
    VarintRunReader lineActions(group.lineActions.bytes());
    VarintRunReader lineCounts(group.lineCounts.bytes());
    VarintRunReader lineValues(group.lines.bytes());
    int64_t lineActionRunning = group.lineActions.last();
    int64_t lineRunning = group.lines.last();
    int64_t nextLineAction = -1;
    auto advanceLineAction = [&] {
        if (lineActions.atEnd()) {
            nextLineAction = -1;
            return;
        }
        nextLineAction = lineActionRunning;
        lineActionRunning -= lineActions.nextDelta();
    };
    if (!redo)
        advanceLineAction();

    // What this replay deletes becomes the text of the inverse group.
    QByteArray captured;
    VarintRunWriter capturedOffsets;
    capturedOffsets.setUnsigned(true);
    int64_t lastCaptured = 0;
    int64_t lastCapturedLength = -1;

    ModificationRecord& record = m_document.change;
    const uint32_t count = group.actionCount;
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t actionNumber = int64_t(count) - i;
        const int64_t position = positions.next();
        const int64_t removal = removals.nextDelta();
        const int64_t insertion = insertions.nextDelta();
        const char* bytes = group.text.constData() + offsets.next();

        if (removal > 0) {
            const bool repeats = removal == lastCapturedLength
                                 && buffer.EqualRange(captured.constData() + lastCaptured, position, position + removal);
            if (!repeats) {
                lastCaptured = captured.size();
                lastCapturedLength = removal;
                captured.resize(int(lastCaptured + removal));
                buffer.GetRange(captured.data() + lastCaptured, position, removal);
            }
        }
        capturedOffsets.addValue(lastCaptured);

        record = ModificationRecord();
        record.position = position;
        record.deleted = removal;
        record.inserted = insertion;
        record.firstLine = buffer.LineFromPosition(position);
        record.lastLine = removal > 0 ? buffer.LineFromPosition(position + removal) : record.firstLine;
        record.lfAfterCr = buffer.CompletesCrLf(position, bytes, insertion);
        record.text = insertion > 0 ? bytes : nullptr;
        const int64_t linesBefore = buffer.Lines();
        m_document.CoalesceChange(record);
        buffer.ApplyModification(record);
        m_document.columnChunks->TextChanged(record);

        if (!redo && actionNumber == nextLineAction) {
            // Lines this action changed for the first time since load read unchanged again.
            const int64_t lineCount = lineCounts.nextDelta();
            if (lineCount > 0) {
                const bool savedBefore = CompareToSavePoint(false) > 0;
                const uint8_t set = savedBefore ? LineChangeStates::Saved : 0;
                const uint8_t clear = savedBefore ? LineChangeStates::ChangedSinceLoad
                                                  : LineChangeStates::Saved | LineChangeStates::ChangedSinceLoad;
                int64_t runLow = 0;
                int64_t runLength = 0;
                for (int64_t n = 0; n < lineCount; ++n) {
                    const int64_t line = lineRunning;
                    lineRunning -= zigzagDecode(uint64_t(lineValues.nextDelta()));
                    if (runLength > 0 && line == runLow - 1) {
                        runLow = line;
                        ++runLength;
                        continue;
                    }
                    if (runLength > 0 && states)
                        states->SetStates(runLow, set, clear, runLength);
                    runLow = line;
                    runLength = 1;
                }
                if (runLength > 0 && states)
                    states->SetStates(runLow, set, clear, runLength);
            }
            advanceLineAction();
        }

        record.virtualSpace = 0;
        record.linesAdded = buffer.Lines() - linesBefore;
        m_document.NotifyTextChanged(record);
    }

    group.text = std::move(captured);
    group.textOffsets = std::move(capturedOffsets);
}
