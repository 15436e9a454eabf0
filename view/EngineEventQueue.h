#pragma once
// The events an editor's engine and document post for its widget, oldest first. Producers post
// from the GUI thread and from the document's pool threads; the widget takes the whole list on
// the GUI thread. The list is guarded by the spin lock, held only to append or to coalesce and
// hand the list over.

#include "base/SpinLock.h"
#include "document/DocumentEvents.h"

#include <QBitArray>
#include <QList>

class EngineEventQueue
{
public:
    EngineEventQueue();

    // Appends; true when the queue went from empty to one record: the caller then notifies
    // the GUI thread once for all records that follow until the next take.
    bool post(const SharedEvent& event);
    // Drops older duplicates of the coalesced kinds (only the newest of a kind survives, in
    // its own place) and hands the whole list over, leaving the queue empty.
    QList<SharedEvent> take();
    int size() const;

    // The kinds where only the newest record of a drain matters.
    static bool isCoalesced(int type);

private:
    QList<SharedEvent> m_events; // guarded by m_lock
    mutable SpinLock m_lock;
    QBitArray m_seen;            // one bit per type - 1000; used by take only (GUI thread)
};
