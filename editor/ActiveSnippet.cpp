/*
 * Keeps the field ranges of inserted snippets in step with edits of the text and finds the ranges
 * of the tab stop to visit next. CreateGroup puts a template's numeric keys into one flat stop
 * list right after the current stop, so a nested template is walked before the outer one goes on.
 * Stops hold a group and a key rather than fields, and Navigate looks the fields up each time,
 * which lets ShiftFields erase fields without touching the stops. The groups vector owns the
 * groups; stops and parent links point into it.
 */
#include "editor/ActiveSnippet.h"

#include <algorithm>

namespace {

int64_t keyNumber(const std::string& key)
{
    if (key.empty() || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return 0; // numeric; its value does not matter here
}

} // namespace

std::vector<std::pair<int64_t, int64_t>> SnippetFieldGroup::RangesFor(const std::string& key) const
{
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const SnippetField& field : fields) {
        if (field.key == key)
            ranges.emplace_back(field.begin, field.end);
    }
    return ranges;
}

bool SnippetFieldGroup::HasAncestor(const SnippetFieldGroup* group) const
{
    for (const SnippetFieldGroup* up = parent; up; up = up->parent) {
        if (up == group)
            return true;
    }
    return false;
}

SnippetFieldGroup* ActiveSnippet::CreateGroup(const SnippetValues& values)
{
    auto group = std::make_unique<SnippetFieldGroup>();
    const bool atStop = current >= 0 && current < int(stops.size());
    group->parent = atStop ? stops[size_t(current)].group : nullptr;
    // With outer stops 1, 2, 0 and the first one current, a nested template with keys 1 and 0
    // gives the order 1, 1, 0, 2, 0. Without a current stop the new ones go to the front.
    size_t at = atStop ? size_t(current) + 1 : 0;
    for (const auto& entry : values) {
        // Named keys only mirror; numbers are the stops, in key order ("0" last).
        if (keyNumber(entry.first) < 0)
            continue;
        stops.insert(stops.begin() + std::ptrdiff_t(at), SnippetStop{group.get(), entry.first});
        ++at;
    }
    groups.push_back(std::move(group));
    return groups.back().get();
}

ActiveSnippet::Ranges ActiveSnippet::Navigate(int& index, bool forward) const
{
    const int count = int(stops.size());
    Ranges ranges;
    while (forward ? index < count : index >= 0) {
        index += forward ? 1 : -1;
        if (index < 0 || index >= count)
            continue;
        const SnippetStop& stop = stops[size_t(index)];
        ranges = stop.group->RangesFor(stop.key);
        if (!ranges.empty())
            break;
    }
    // A search that finds nothing runs one past the end: with 3 stops, going forward from 2
    // reaches 3 and comes back as 2 with empty ranges. Without stops index becomes 0, since clamp
    // needs a valid range.
    index = count == 0 ? 0 : std::clamp(index, 0, count - 1);
    return ranges;
}

bool ActiveSnippet::Touches(int64_t a, int64_t b) const
{
    if (current == -1)
        return true;
    const int64_t s = std::min(a, b);
    const int64_t e = std::max(a, b);
    for (const auto& group : groups) {
        for (const SnippetField& field : group->fields) {
            // Both edges count as inside. For a field 10..14 the caret at 10 or 14 and the range
            // 12..20 touch it, while 5..10 and 14..20 do not; nor does 5..20, which has neither
            // end in the field.
            const bool sInside = s >= field.begin && s <= field.end;
            const bool eInside = e >= field.begin && e <= field.end;
            if (!sInside && !eInside)
                continue;
            // Meeting the field only at one edge from outside does not count.
            if (e == field.begin && s < field.begin && !sInside)
                continue;
            if (s == field.end && e > field.end && !eInside)
                continue;
            return true;
        }
    }
    return false;
}

void ActiveSnippet::ForEachField(const std::function<void(int64_t& start, int64_t& end)>& visit)
{
    for (const auto& group : groups) {
        for (SnippetField& field : group->fields)
            visit(field.begin, field.end);
    }
}

void ActiveSnippet::ShiftFields(int64_t p, int64_t inserted, int64_t removed)
{
    if (current < 0 || current >= int(stops.size()))
        return;
    const PositionShift shift{p, inserted, removed};
    // Fields that the removed span swallows go; one exactly equal to it survives, empty.
    if (removed > 0) {
        for (const auto& group : groups) {
            auto& fields = group->fields;
            fields.erase(std::remove_if(fields.begin(), fields.end(),
                                        [&](const SnippetField& f) {
                                            // Removing 10..20 drops the fields 10..15 and 12..20,
                                            // keeps 10..20 itself, and keeps 8..15, which starts
                                            // before the removed span.
                                            return (f.begin >= p && f.end < p + removed)
                                                || (f.begin > p && f.end <= p + removed);
                                        }),
                         fields.end());
        }
    }
    const SnippetStop& stop = stops[size_t(current)];
    SnippetFieldGroup* activeGroup = stop.group;
    for (const auto& group : groups) {
        auto& fields = group->fields;
        if (group.get() == activeGroup) {
            // An insertion at a field's end still belongs to it, but a removal must start on text
            // the field holds: with a field 5..10, inserting at 10 makes it active and deleting
            // from 10 on does not.
            const int64_t reach = p + (removed > 0 ? 1 : 0);
            size_t active = fields.size();
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].key == stop.key && fields[i].begin <= p && fields[i].end >= reach) {
                    active = i;
                    break;
                }
            }
            const bool hasActive = active < fields.size();
            for (size_t i = 0; i < fields.size(); ++i) {
                SnippetField& f = fields[i];
                // A bound exactly at p: fields after the active one move both bounds, the active
                // field and fields that enclose it grow at their end, the others stay.
                bool beginAtP = false;
                bool endAtP = false;
                // With the active field 5..10 followed by 10..12, an insertion at 10 shifts the
                // first one's end and both bounds of the second, so the new text lands in the
                // active field alone.
                if (!hasActive || i > active) {
                    beginAtP = endAtP = true;
                } else if (i == active) {
                    endAtP = true;
                } else {
                    endAtP = f.depth < fields[active].depth;
                }
                if (f.begin > p || (f.begin == p && beginAtP))
                    shift.Apply(f.begin);
                if (f.end > p || (f.end == p && endAtP))
                    shift.Apply(f.end);
            }
        } else {
            const bool ancestor = activeGroup->HasAncestor(group.get());
            for (SnippetField& f : fields) {
                // In a group that is no ancestor, a field that begins at p keeps its begin while
                // its end shifts, so text inserted at p falls inside it.
                if (f.begin > p || (f.begin == p && ancestor))
                    shift.Apply(f.begin);
                if (f.end >= p)
                    shift.Apply(f.end);
            }
        }
    }
}
