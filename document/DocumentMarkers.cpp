// The document's side of its per-line data: markers and margin texts with their margin events,
// and the line limit of output and terminal-fed documents.

#include "document/Document.h"

#include <algorithm>
#include <cstring>

namespace {

// A line of -1 stands for a change that is not tied to one line, as when MarkerDeleteAll sends it.
SharedEvent marginEvent(int type, int line)
{
    return std::make_shared<SciMarginChangeEvent>(type, int32_t(line));
}

} // namespace

int Document::MarkerAdd(int line, int marker)
{
    const int handle = perLine.AddMark(line, marker);
    if (handle >= 0)
        NotifyWatchers(marginEvent(DocEvent::MarkerAdded, line));
    return handle;
}

bool Document::MarkerAddSet(int line, uint32_t mask)
{
    if (line < 0 || line >= Lines())
        return false;
    bool added = false;
    for (int marker = 0; marker < 32; ++marker) {
        // The AddMark call stands left of the || so that it runs for each set bit; the other way
        // round, the first success would skip the rest. A mask of 5 tries markers 0 and 2 and
        // sends at most one event for both.
        if ((mask >> marker) & 1u)
            added = perLine.AddMark(line, marker) >= 0 || added;
    }
    if (added)
        NotifyWatchers(marginEvent(DocEvent::MarkerAdded, line));
    return added;
}

bool Document::MarkerDelete(int line, int marker)
{
    const bool removed = perLine.DeleteMark(line, marker, false);
    if (removed)
        NotifyWatchers(marginEvent(DocEvent::MarkerDeleted, line));
    return removed;
}

int Document::MarkerDeleteHandle(int handle)
{
    // The line is looked up first because both the deletion and the event need it; a handle that
    // is not found comes back as a negative line, with no event sent.
    const int line = perLine.LineFromHandle(handle);
    if (line < 0)
        return line;
    perLine.DeleteHandle(line, handle);
    NotifyWatchers(marginEvent(DocEvent::MarkerDeleted, line));
    return line;
}

void Document::MarkerDeleteAll(int marker)
{
    if (perLine.DeleteMarkFromAllLines(marker))
        NotifyWatchers(marginEvent(DocEvent::MarkerDeleted, -1));
}

int Document::MarkerNext(int line, uint32_t mask) const
{
    const int lines = int(std::min<int64_t>(perLine.Lines(), INT32_MAX));
    // The search includes the starting line itself, and a negative one counts as 0.
    for (int l = std::max(line, 0); l < lines; ++l) {
        if (perLine.MarkValue(l) & mask)
            return l;
    }
    return -1;
}

void Document::MarginSetText(int line, const char* text)
{
    perLine.SetMarginText(line, text, text ? int(std::strlen(text)) : 0);
    NotifyWatchers(marginEvent(DocEvent::MarginTextChanged, line));
}

void Document::MarginSetStyle(int line, int16_t style)
{
    perLine.SetMarginStyle(line, style);
    NotifyWatchers(marginEvent(DocEvent::MarginStyleChanged, line));
}

void Document::MarginTextClearAll()
{
    const int lines = int(std::min<int64_t>(Lines(), INT32_MAX));
    for (int line = 0; line < lines; ++line)
        MarginSetText(line, nullptr);
    perLine.ClearMarginTexts();
}

Document::MarginStyled Document::MarginStyledText(int line) const
{
    MarginStyled styled;
    if (const MarginTextBlock* block = perLine.MarginText(line)) {
        styled.style = block->style;
        if (block->length > 0) {
            styled.text = block->Text();
            styled.length = block->length;
        }
    }
    return styled;
}

void Document::InsertLines(int64_t line, int64_t count, bool startsLine)
{
    perLine.InsertLines(line, count, startsLine);
}

void Document::EnforceLineLimit(int32_t addedLines)
{
    if (addedLines <= 0)
        return;
    lineCount += addedLines;
    if (lineLimit > 0 && lineCount > lineLimit) {
        DeleteChars(0, LineStart(lineCount - lineLimit));
        lineCount = lineLimit;
    }
}

void Document::SetLineLimit(int32_t limit)
{
    // Zero or less turns the limit off; a lower limit cuts nothing until EnforceLineLimit next
    // runs with added lines.
    lineLimit = std::max(limit, 0);
}
