#pragma once
// The snippet a document is expanding: the fields of every inserted template, grouped by
// insertion, and the tab stops that visit them. The document owns it in its snippet slot and
// feeds it every change of the text; the editor inserts templates and walks the stops.

#include "document/SnippetSession.h"
#include "lang/SnippetTemplate.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The fields of one inserted template, at every selection it was inserted at.
struct SnippetFieldGroup
{
    // The group of the stop that was current when this one was inserted; null for none.
    const SnippetFieldGroup* parent = nullptr;
    // Absolute document positions.
    std::vector<SnippetField> fields;

    // Begin and end of every field with the key, in field order.
    std::vector<std::pair<int64_t, int64_t>> RangesFor(const std::string& key) const;
    bool HasAncestor(const SnippetFieldGroup* group) const;
};

// Every field of group whose key equals key (byte for byte).
struct SnippetStop
{
    SnippetFieldGroup* group = nullptr;
    std::string key;
};

class ActiveSnippet final : public SnippetSession
{
public:
    using Ranges = std::vector<std::pair<int64_t, int64_t>>;

    int CurrentStop() const override { return current; }
    int StopCount() const override { return int(stops.size()); }
    bool InActiveField(int64_t position) const override { return Touches(position, position); }
    void ShiftFields(int64_t position, int64_t inserted, int64_t deleted) override;
    bool FollowsChanges() const override { return m_follows; }
    void SetFollowsChanges(bool follow) override { m_follows = follow; }
    void ForEachField(const std::function<void(int64_t& start, int64_t& end)>& visit) override;

    // Whether the range [a, b] (either order) meets a field from inside or at its edges; always
    // before the first stop is visited. A range that only touches a field from outside does not.
    bool Touches(int64_t a, int64_t b) const;
    // A new group for a template's values, with its numeric keys as stops after the current one.
    SnippetFieldGroup* CreateGroup(const SnippetValues& values);
    SnippetFieldGroup* LastGroup() { return groups.empty() ? nullptr : groups.back().get(); }
    // Steps index to the next (or previous) stop that still has fields and answers their ranges;
    // empty when there is none, index then clamped to the stops.
    Ranges Navigate(int& index, bool forward) const;

    int current = -1;
    std::vector<SnippetStop> stops;
    std::vector<std::unique_ptr<SnippetFieldGroup>> groups;

private:
    bool m_follows = false;
};
