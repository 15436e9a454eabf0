#pragma once
// What the document needs of a snippet being expanded: its stops and the field ranges of each
// stop, which must follow the text while the snippet is active. The editor implements it; the
// document owns the session and ends it when a change falls outside the active field.

#include <cstdint>
#include <functional>

class SnippetSession
{
public:
    virtual ~SnippetSession() = default;
    // Index of the current stop, -1 for none.
    virtual int CurrentStop() const = 0;
    virtual int StopCount() const = 0;
    virtual bool InActiveField(int64_t position) const = 0;
    // The session moves its own fields by a change.
    virtual void ShiftFields(int64_t position, int64_t inserted, int64_t deleted) = 0;
    // While set, the document moves every field of every stop by each change itself and the
    // session does not end on changes outside its active field.
    virtual bool FollowsChanges() const = 0;
    virtual void SetFollowsChanges(bool follow) = 0;
    // Calls visit with the start and end of every field of every stop, which it may change.
    virtual void ForEachField(const std::function<void(int64_t& start, int64_t& end)>& visit) = 0;
};

// Lets a running snippet's fields follow a bulk change (a re-indent, realised virtual space) and
// ends that on every exit, also when the change throws.
class SnippetFollowScope
{
public:
    explicit SnippetFollowScope(SnippetSession* session) : m_session(session)
    {
        if (m_session)
            m_session->SetFollowsChanges(true);
    }
    ~SnippetFollowScope()
    {
        if (m_session)
            m_session->SetFollowsChanges(false);
    }
    SnippetFollowScope(const SnippetFollowScope&) = delete;
    SnippetFollowScope& operator=(const SnippetFollowScope&) = delete;

private:
    SnippetSession* m_session;
};
