#pragma once
// A real document watcher that records every call it receives, in order, for tests to inspect.
// Calls may come from pool threads (mark scanners post events), so the log has its own mutex.

#include "document/DocWatcher.h"
#include "document/DocumentEvents.h"
#include "document/ModificationRecord.h"

#include <QByteArray>

#include <mutex>
#include <string>
#include <vector>

class RecordingWatcher : public DocWatcher
{
public:
    enum class Kind {
        GroupStarted,
        DocumentDeleted,
        Notify,
        Post,
        Modified,
        TextChanged,
        RestoreAfterRedo,
        RestoreAfterUndo,
        RestoreBeforeRedo,
    };

    struct Call
    {
        Kind kind;
        SharedEvent event;          // Notify, Post
        ModificationRecord record;  // Modified, TextChanged (text pointer not kept)
        QByteArray state;           // the restore calls
        Document* document = nullptr; // DocumentDeleted
    };

    explicit RecordingWatcher(bool primary = false) : m_primary(primary) {}

    bool IsPrimary() const override { return m_primary; }
    void GroupStarted() override { add(Call{Kind::GroupStarted, {}, {}, {}}); }
    void DocumentDeleted(Document* document) override
    {
        Call call{Kind::DocumentDeleted, {}, {}, {}};
        call.document = document;
        add(call);
    }
    void Notify(const SharedEvent& event) override { add(Call{Kind::Notify, event, {}, {}}); }
    void Post(const SharedEvent& event) override { add(Call{Kind::Post, event, {}, {}}); }
    void Modified(const ModificationRecord& record) override { add(Call{Kind::Modified, {}, plain(record), {}}); }
    void TextChanged(const ModificationRecord& record) override { add(Call{Kind::TextChanged, {}, plain(record), {}}); }
    void RestoreSelectionAfterRedo(const QByteArray& state) override { add(Call{Kind::RestoreAfterRedo, {}, {}, state}); }
    void RestoreSelectionAfterUndo(const QByteArray& state) override { add(Call{Kind::RestoreAfterUndo, {}, {}, state}); }
    void RestoreSelectionBeforeRedo(const QByteArray& state) override { add(Call{Kind::RestoreBeforeRedo, {}, {}, state}); }

    void setPrimary(bool primary) { m_primary = primary; }

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.clear();
    }

    // Calls of one kind, in order.
    std::vector<Call> callsOf(Kind kind) const
    {
        std::vector<Call> found;
        for (const Call& call : calls())
            if (call.kind == kind)
                found.push_back(call);
        return found;
    }

    // Events delivered through Notify and Post, in order; type 0 means every type.
    std::vector<SharedEvent> events(int type = 0) const
    {
        std::vector<SharedEvent> found;
        for (const Call& call : calls())
            if (call.event && (type == 0 || int(call.event->type()) == type))
                found.push_back(call.event);
        return found;
    }

    // Types of the delivered events, in order.
    std::vector<int> eventTypes() const
    {
        std::vector<int> types;
        for (const SharedEvent& event : events())
            types.push_back(int(event->type()));
        return types;
    }

    // The events of one type cast to their class, e.g. eventsAs<SciTextChangeEvent>(1044).
    template <class Event>
    std::vector<std::shared_ptr<Event>> eventsAs(int type) const
    {
        std::vector<std::shared_ptr<Event>> found;
        for (const SharedEvent& event : events(type))
            found.push_back(std::static_pointer_cast<Event>(event));
        return found;
    }

private:
    static ModificationRecord plain(ModificationRecord record)
    {
        record.text = nullptr; // valid only during the call
        return record;
    }
    void add(const Call& call)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back(call);
    }

    bool m_primary;
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};
