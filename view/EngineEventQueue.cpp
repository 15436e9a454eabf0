/*
 * Collects event records under a spin lock and hands them over in one batch, thinned of stale
 * repeats. post reports the change from empty to one record, so a burst of posts asks for a single
 * wake-up, and take swaps the whole list out, which arms that report again. Kinds that describe a
 * current state keep just their newest record, while the rest pass through untouched and in order.
 */
#include "view/EngineEventQueue.h"

#include "editor/EngineEvents.h"
#include "editor/PaintEvents.h"

#include <mutex>
#include <vector>

namespace {

constexpr int FirstType = 1000;
constexpr int TypeBits = 48;

} // namespace

EngineEventQueue::EngineEventQueue() : m_seen(TypeBits) {}

bool EngineEventQueue::isCoalesced(int type)
{
    switch (type) {
    case EngineEvent::FocusIn:
    case EngineEvent::FocusOut:
    case DocEvent::FindResultsScanned:
    case DocEvent::MarksScanned:
    case DocEvent::WordUnderCaretScanned:
    case EngineEvent::HoverEnter:
    case EngineEvent::HoverLeave:
    case PaintEventType::Paint:
    case DocEvent::SaveStateChanged:
    case PaintEventType::ShownLinesChange:
    case DocEvent::TryModifyReadOnly:
    case EngineEvent::Zoom:
        return true;
    default:
        return false;
    }
}

bool EngineEventQueue::post(const SharedEvent& event)
{
    if (!event)
        return false;
    std::lock_guard<SpinLock> guard(m_lock);
    m_events.append(event);
    // Three posts in a row return true, false, false; after a take the next one returns true
    // again.
    return m_events.size() == 1;
}

QList<SharedEvent> EngineEventQueue::take()
{
    QList<SharedEvent> taken;
    {
        std::lock_guard<SpinLock> guard(m_lock);
        m_seen.fill(false);
        // Newest first, so that the record that survives is the newest of its kind. One pass
        // marks the older duplicates, a second one drops them: linear however long the list.
        std::vector<bool> dropped;
        for (int i = m_events.size() - 1; i >= 0; --i) {
            const int type = int(m_events.at(i)->type());
            if (!isCoalesced(type))
                continue;
            // The type number is the index into m_seen, so a kind listed in isCoalesced must lie
            // between 1000 and 1047. A kind outside that range needs TypeBits or FirstType changed
            // with it.
            const int bit = type - FirstType;
            if (m_seen.testBit(bit)) {
                if (dropped.empty())
                    dropped.resize(size_t(m_events.size()), false);
                dropped[size_t(i)] = true;
            } else {
                m_seen.setBit(bit);
            }
        }
        // Paint, Zoom, Paint becomes Zoom, Paint. Without duplicates the flags stay unallocated
        // and the list is not copied.
        if (!dropped.empty()) {
            QList<SharedEvent> kept;
            kept.reserve(m_events.size());
            for (int i = 0; i < m_events.size(); ++i)
                if (!dropped[size_t(i)])
                    kept.append(m_events.at(i));
            m_events.swap(kept);
        }
        taken.swap(m_events);
    }
    // The records that nobody else holds are released here, outside the lock.
    return taken;
}

int EngineEventQueue::size() const
{
    std::lock_guard<SpinLock> guard(m_lock);
    return m_events.size();
}
