#include "document/UndoHistory.h"

#include "document/CSuperBufferBase.h"
#include "document/DocWatcher.h"
#include "document/Document.h"
#include "document/LineChangeStates.h"
#include "document/UndoModel.h"
#include "document/UndoSelectionSource.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Group names by id, shared by every document and never cleared. GUI thread only.
QHash<QByteArray, int32_t>& nameTable()
{
    static QHash<QByteArray, int32_t> table;
    return table;
}

// Appends the text bytes [position, position + length) to bytes.
void appendRange(QByteArray& bytes, const CSuperBufferBase& buffer, int64_t position, int64_t length)
{
    const int at = bytes.size();
    bytes.resize(at + int(length));
    const int64_t copied = buffer.GetRange(bytes.data() + at, position, length);
    if (copied < length)
        bytes.resize(at + int(std::max<int64_t>(copied, 0)));
}

} // namespace

int32_t undoNameId(const QByteArray& name)
{
    if (name.isEmpty())
        return -1;
    QHash<QByteArray, int32_t>& table = nameTable();
    const auto found = table.constFind(name);
    if (found != table.constEnd())
        return found.value();
    const int32_t id = table.size();
    table.insert(name, id);
    return id;
}

QByteArray undoNameOfId(int32_t id)
{
    const QHash<QByteArray, int32_t>& table = nameTable();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it)
        if (it.value() == id)
            return it.key();
    return QByteArray();
}

int64_t undoTimeBase()
{
    static const int64_t base = QDateTime::currentMSecsSinceEpoch();
    return base;
}

UndoHistory::UndoHistory(Document& document) : m_document(document) {}

UndoHistory::~UndoHistory() = default;

QByteArray UndoHistory::PrimarySelection(bool closing) const
{
    const auto* source = dynamic_cast<const UndoSelectionSource*>(m_document.PrimaryWatcher());
    if (!source)
        return QByteArray();
    // A bare caret after typing is not worth restoring: the replay leaves it where the text went.
    if (closing && !source->IsOvertype() && source->IsSelectionEmpty())
        return QByteArray();
    return source->SaveSelectionState();
}

void UndoHistory::BeginGroup(const char* name)
{
    if (m_suspended || !m_collecting)
        return;
    if (m_depth == 0 || !m_open) {
        m_oversized = false;
        m_open = std::make_unique<UndoGroup>();
        m_open->selectionBefore = PrimarySelection(false);
    }
    if (m_open->nameId() == -1 && name && *name)
        m_open->setNameId(undoNameId(QByteArray(name)));
    ++m_depth;
}

void UndoHistory::EndGroup(bool mayMerge)
{
    if (m_suspended || !m_collecting || m_depth <= 0)
        return;
    if (--m_depth != 0 || !m_open)
        return;
    if (m_open->actionCount == 0 || m_oversized) {
        m_open.reset();
        return;
    }
    m_open->selectionAfter = PrimarySelection(true);
    if (mayMerge && TryMerge()) {
        m_open.reset();
        return;
    }
    m_records.emplace_back();
    m_open->writeTo(m_records.back());
    ++m_current;
    m_open.reset();
}

bool UndoHistory::AddAction(const ModificationRecord& record)
{
    const int64_t inserted = std::max<int64_t>(record.inserted, 0);
    const int64_t deleted = std::max<int64_t>(record.deleted, 0);
    if (m_suspended || !m_collecting || m_depth <= 0 || !m_open || m_oversized || (inserted == 0 && deleted == 0))
        return false;
    UndoGroup& group = *m_open;
    // Kept text may at worst be copied once more when a continuation moves it.
    if (deleted > m_textLimit - 2 * int64_t(group.text.size())) {
        DropForOversizedGroup();
        return false;
    }
    const CSuperBufferBase& buffer = *m_document.buffer;
    const int64_t position = record.position;

    if (!group.isStamped()) {
        // The first action of a group makes the redo steps unreachable.
        if (m_current + 1 < RecordCount()) {
            m_records.erase(m_records.begin() + (m_current + 1), m_records.end());
            if (!m_records.empty())
                m_records.back().flags &= ~uint32_t(UndoRecord::Mergeable);
        }
        if (m_current < m_savePoint) {
            m_savePoint = -1;
            m_savePointReachable = false;
        }
        const int64_t base = undoTimeBase();
        group.setMinutes(int32_t((QDateTime::currentMSecsSinceEpoch() - base) / 60000));
    }

    if (position == group.positions.last() + group.removals.pending()) {
        // Continues the previous action (typing, or deleting forward at one place).
        group.removals.addToLast(inserted);
        if (deleted > 0) {
            // The new bytes extend the action's bytes, so those must end the text. They do not
            // when the action reused an earlier action's bytes or deleted nothing so far.
            const int64_t offset = group.textOffsets.last();
            const int64_t held = group.insertions.pending();
            if (offset + held != group.text.size()) {
                const int64_t moved = group.text.size();
                group.text.append(group.text.mid(int(offset), int(held)));
                group.textOffsets.addToLast(moved - offset);
                group.textOffsets.setLast(moved);
            }
            group.insertions.addToLast(deleted);
            appendRange(group.text, buffer, position, deleted);
        }
    } else {
        if (group.actionCount > 0)
            group.flushLines();
        int64_t offset = group.textOffsets.last();
        if (deleted > 0) {
            // Deleting the same text as the previous action (a replace-all) stores it once.
            const bool repeats = deleted == group.insertions.pending() && offset + deleted <= group.text.size()
                                 && buffer.EqualRange(group.text.constData() + offset, position, position + deleted);
            if (!repeats) {
                offset = group.text.size();
                appendRange(group.text, buffer, position, deleted);
            }
        }
        group.textOffsets.addValue(offset);
        group.positions.addValue(position);
        group.removals.addDelta(inserted);
        group.insertions.addDelta(deleted);
        ++group.actionCount;
        group.currentAction = group.actionCount;
    }

    // Lines unchanged since load get their state back when this action is undone.
    if (const LineChangeStates* states = m_document.lineStates.get()) {
        const int64_t first = std::max<int64_t>(record.firstLine - (record.lfAfterCr ? 1 : 0), 0);
        for (int64_t line = first; line <= record.lastLine; ++line) {
            if (!(states->ValueAt(line) & LineChangeStates::ChangedSinceLoad)) {
                ++group.pendingLines;
                group.lines.addValue(line - group.lineShift);
            }
        }
    }
    return true;
}

void UndoHistory::DropForOversizedGroup()
{
    // The earlier steps would replay at positions this change moves: forget them too. The saved
    // state can no longer be reached.
    m_records.clear();
    m_current = -1;
    m_savePoint = -1;
    m_savePointReachable = false;
    m_open->reset();
    m_oversized = true;
}

void UndoHistory::AddLineShift(int64_t lines)
{
    if (m_open)
        m_open->lineShift += lines;
}

int UndoHistory::CompareToSavePoint(bool includeOpenGroup) const
{
    if (!m_savePointReachable)
        return 1;
    if (m_savePoint < m_current)
        return 1;
    if (m_current < m_savePoint)
        return -1;
    return includeOpenGroup && m_open && m_open->actionCount > 0 ? 1 : 0;
}

void UndoHistory::Clear()
{
    m_open.reset();
    m_oversized = false;
    m_records.clear();
    m_current = -1;
    m_depth = 0;
    m_savePoint = -1;
    m_savePointReachable = true;
}

UndoModel* UndoHistory::ListModel(bool redoSide) const
{
    std::vector<UndoModel::Row> rows;
    auto add = [&](const UndoRecord& record) {
        rows.push_back({record.nameId, record.minutes()});
    };
    if (redoSide) {
        for (int index = m_current + 1; index < RecordCount(); ++index)
            add(m_records[size_t(index)]);
    } else {
        for (int index = m_current; index >= 0; --index)
            add(m_records[size_t(index)]);
    }
    return new UndoModel(std::move(rows));
}
