// The document's queries and whole-document updates of its line change states.

#include "document/Document.h"

#include "document/DocumentEvents.h"
#include "document/LineChangeStates.h"

#include <algorithm>

namespace {

// Saved and not changed since load: no change mark.
bool isUnmarked(uint8_t state) { return (state & 3) == LineChangeStates::Saved; }

} // namespace

bool Document::IsLineSaved(int64_t line) const { return lineStates->ValueAt(line) & LineChangeStates::Saved; }

bool Document::IsLineChanged(int64_t line) const
{
    return lineStates->ValueAt(line) & LineChangeStates::ChangedSinceLoad;
}

void Document::MarkAllLinesSaved() { lineStates->SetStates(0, LineChangeStates::Saved, 0, lineStates->Count()); }

void Document::ClearChangeMarks()
{
    lineStates->SetStates(0, LineChangeStates::Saved, LineChangeStates::ChangedSinceLoad, lineStates->Count());
    NotifyWatchers(std::make_shared<SciMarginChangeEvent>(DocEvent::ChangeMarksCleared, -1));
}

void Document::MarkAllLinesForAnalysis()
{
    lineStates->SetStates(0, LineChangeStates::NeedsAnalysis, 0, lineStates->Count());
}

void Document::ResetLineStates()
{
    // The pass over the marked lines reads the table on a pool thread under analysisLock; the old
    // table must not go away under it.
    auto fresh = std::make_unique<LineChangeStates>();
    SpinLockGuard guard(analysisLock);
    lineStates.swap(fresh);
}

int64_t Document::NextChangedLine(int64_t first, int64_t last, bool* saved, bool* changed) const
{
    first = std::max<int64_t>(first, 0);
    last = std::min(last, lineStates->Count() - 1);
    // In the run form a saved but changed stretch answers its first line (not before first)
    // rather than the last line visited.
    const bool runForm = lineStates->InRunForm();
    int64_t remembered = -1;
    // Lines of one stretch share their state, so each stretch is looked at once.
    for (int64_t line = first; line <= last;) {
        uint8_t state = 0;
        const int64_t end = lineStates->StretchEnd(line, last + 1, &state);
        if (end <= line)
            break;
        if (!isUnmarked(state)) {
            if (saved)
                *saved = state & LineChangeStates::Saved;
            if (changed)
                *changed = state & LineChangeStates::ChangedSinceLoad;
            if (!(state & LineChangeStates::Saved))
                return line;
            remembered = runForm ? line : end - 1;
        }
        line = end;
    }
    return remembered;
}

int64_t Document::FirstChangedLineFrom(int64_t line) const
{
    const int64_t count = lineStates->Count();
    for (line = std::max<int64_t>(line, 0); line < count;) {
        uint8_t state = 0;
        const int64_t end = lineStates->StretchEnd(line, count, &state);
        if (end <= line)
            break;
        if (!isUnmarked(state))
            return line;
        line = end;
    }
    return count;
}
