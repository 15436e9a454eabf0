// Applying a terminal screen image to the document: the smallest text replacement, the
// attributes, change times for the timestamp margin, the screen region and the terminal caret.
// The image comes from bytes a remote host sent, so every field is clamped before use.
#include "editor/Editor.h"

#include "document/ChangeTimeLayer.h"
#include "document/Document.h"
#include "document/UndoGroupGuard.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/ReadOnlyLift.h"
#include "editor/TerminalScreenLine.h"
#include "editor/TerminalSnapshot.h"
#include "view/DisplayLines.h"
#include "view/ScrollState.h"

#include <algorithm>

namespace {

// Serves as the upper bound both for the column a host may ask for and for the virtual space
// stored in the caret.
constexpr int64_t MaxTerminalColumn = 1073741823;

} // namespace

// Run offsets are relative to origin and are cut at the document's end: with origin 100, a run of
// 0 to 80 and a length of 150, the attribute covers 100 to 150. A run of value 0 writes nothing,
// so it cannot clear an older attribute; for the screen text, ApplyTerminalSnapshot sets the range
// to 0 first.
void Editor::CopyAttributeRuns(int64_t origin, const Uint64RunStyles& runs)
{
    const int64_t length = m_document->Length();
    for (int run = 0; run < runs.Runs(); ++run) {
        const uint64_t value = runs.ValueOfRun(run);
        if (value == 0)
            continue;
        const int64_t start = origin + runs.RunStart(run);
        const int64_t end = std::min(origin + runs.RunEnd(run), length);
        if (start >= 0 && start < end)
            m_document->SetAttributes(start, end - start, value);
    }
}

// Keeps the common leading bytes and rewrites the rest, so the unchanged prefix is not stamped
// with a new time. "abcd" against "abXYZ" has a prefix of 2: two bytes go, three come in, and the
// result is {start + 2, 3}. A second member of 0 with a valid position means that text was only
// deleted; a first member of -1 means that nothing changed.
std::pair<int64_t, int64_t> Editor::ReplaceDifferingTail(int64_t start, int64_t end, const QByteArray& text)
{
    const int64_t length = end - start;
    const QByteArray current = m_document->TextBytes(start, length);
    const int64_t common = std::min<int64_t>(length, text.size());
    int64_t prefix = 0;
    const char* a = current.constData();
    const char* b = text.constData();
    while (prefix < common && a[prefix] == b[prefix])
        ++prefix;
    if (prefix == text.size() && prefix == length)
        return {-1, 0};
    const int64_t inserted = text.size() - prefix;
    m_document->ReplaceRange(start + prefix, inserted, b + prefix, length - prefix);
    return {start + prefix, inserted};
}

// The result is how many lines the limit removed, taken from the line counts before and after. The
// caller needs it to move its top line up by the same amount.
int64_t Editor::EnforceScrollbackLimit(int32_t addedLines)
{
    const int64_t before = m_document->Lines();
    m_document->EnforceLineLimit(addedLines);
    return before - m_document->Lines();
}

void Editor::ApplyTerminalSnapshot(const TerminalSnapshot* snapshot)
{
    if (!snapshot)
        return;
    ScrollUpdateGuard scroll(*m_scrollState, ScrollState::ScrollToTopLine | ScrollState::BottomIfAtBottom);
    EditorUpdateGuard update(this, 0);
    // INT64_MAX stands for "nothing changed" until stamp lowers it; the redraw near the end tests
    // for it.
    int64_t firstChanged = INT64_MAX;
    int64_t top = 0;
    {
        // The inner block ends the write access and the undo group before the caret and the view
        // are worked out from the finished text.
        ReadOnlyLift writable(*m_document);
        UndoGroupGuard group(*m_document, "", UndoGroupGuard::NoHistoryGroup);
        auto stamp = [&](int64_t start, int64_t inserted) {
            firstChanged = std::min(firstChanged, start);
            if (inserted > 0)
                m_document->EnsureChangeTimeLayer().Stamp(start, inserted);
        };

        // The stored line may lie past the end if the text has shrunk since the last snapshot.
        top = std::clamp<int64_t>(m_document->screenTopLine, 0, m_document->Lines() - 1);
        int64_t screenStart = m_document->LineStart(top);
        const int64_t scrolled = std::max(0, snapshot->scrolledLines);
        // With the flag, the screen text begins with the lines that became history.
        const bool intoHistory = snapshot->scrollFlag != 0 && scrolled > 0;
        if (!intoHistory && scrolled > 0 && m_document->terminalLineFeed && screenStart > 0
            && m_document->CharAt(screenStart - 1) == '\n') {
            m_document->DeleteChars(screenStart - 1, 1);
            top = std::max<int64_t>(0, top - 1);
            --screenStart;
        }
        // The screen text replaces everything from the screen's start to the document's end, so no
        // old rows remain below a shorter image.
        const auto [changedAt, inserted] = ReplaceDifferingTail(screenStart, m_document->Length(), snapshot->screenText);
        if (changedAt >= 0)
            stamp(changedAt, inserted);
        // Cells whose colour went back to the default keep no stale attribute.
        m_document->SetAttributes(screenStart, m_document->Length() - screenStart, 0);
        if (snapshot->screenAttributes)
            CopyAttributeRuns(screenStart, *snapshot->screenAttributes);
        m_document->scrolledLines += scrolled;
        if (intoHistory) {
            // The scrolled lines now lie above the screen, so its top moves down past them, and
            // then up by what the limit removed: top 10 with 3 scrolled gives 13, and 2 deleted
            // lines make it 11.
            top = std::min<int64_t>(top + scrolled, m_document->Lines() - 1);
            const int64_t deleted = EnforceScrollbackLimit(int32_t(std::min<int64_t>(scrolled, INT32_MAX)));
            if (deleted > 0) {
                top -= deleted;
                // Removed lines shift the positions after them, so the redraw has to start at the
                // document's beginning.
                firstChanged = 0;
            }
        }

        for (const TerminalSnapshot::ChangedLines& record : snapshot->changedLines) {
            // Counted anew for each record, because an earlier replacement can change the number
            // of lines.
            const int64_t lines = m_document->Lines();
            if (record.lineOffset < 0 || record.lineCount < 0 || top + record.lineOffset >= lines)
                continue;
            const int64_t first = top + record.lineOffset;
            const int64_t start = m_document->LineStart(first);
            const int64_t last = first + record.lineCount;
            // A record that reaches past the last line runs to the document's end.
            const int64_t end = last < lines ? m_document->LineStart(last) : m_document->Length();
            const auto [at, count] = ReplaceDifferingTail(start, end, record.text);
            if (at >= 0)
                stamp(at, count);
            if (record.attributes)
                CopyAttributeRuns(start, *record.attributes);
        }
    }

    const int64_t lines = m_document->Lines();
    const int64_t rows = std::clamp<int64_t>(snapshot->screenRows, 0, lines);
    if (rows >= 1) {
        m_document->screenFirstLine = lines - rows;
        m_document->screenStart = m_document->LineStart(lines - rows);
    } else {
        // INT64_MAX lies beyond any position or line, so with zero rows no text counts as screen.
        m_document->screenFirstLine = INT64_MAX;
        m_document->screenStart = INT64_MAX;
    }
    m_document->screenTopLine = top;
    // The offset is limited so that top plus offset stays on an existing line.
    m_terminalTopOffset = rows >= 1 ? int32_t(std::clamp<int64_t>(snapshot->topOffset, 0, lines - 1 - top)) : 0;
    m_scrollState->topLineRequest = std::max<int64_t>(0, top + m_terminalTopOffset);
    m_scrollState->topLineMode = 0;
    m_scrollState->scrollMode = 0;
    wrapTerminalScreen(*this);

    // The cursor's old place is repainted without it (its line highlight too), the new one with it.
    const SelectionPosition oldCaret = m_terminalCaret;
    const int64_t cursorRow = std::clamp<int64_t>(snapshot->cursorRow, 0, std::max<int64_t>(0, rows - 1));
    const int64_t line = std::clamp<int64_t>(top + m_terminalTopOffset + cursorRow, 0, lines - 1);
    const int64_t column = std::clamp<int64_t>(snapshot->cursorColumn, 0, MaxTerminalColumn);
    // Columns count characters, so the line's own column count tells where virtual space begins.
    const int64_t lineEnd = m_document->LineEnd(line);
    const int64_t endColumn = m_document->GetColumn(lineEnd);
    // On a line of 10 columns, a cursor at column 15 becomes the line's end plus 5 of virtual
    // space; no blanks are written to the document.
    if (column > endColumn)
        m_terminalCaret = SelectionPosition(lineEnd, std::min(column - endColumn, MaxTerminalColumn));
    else
        m_terminalCaret = SelectionPosition(m_document->FindColumn(int32_t(line), column));

    if (firstChanged != INT64_MAX)
        RedrawLines(m_displayLines->lineFromPosition(firstChanged), -1);
    if (oldCaret != m_terminalCaret) {
        for (const SelectionPosition& caret : {oldCaret, m_terminalCaret}) {
            const int64_t line = m_displayLines->lineFromPosition(caret);
            RedrawLines(line, line);
        }
    }
}
