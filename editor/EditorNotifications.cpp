// What the editor does when its document reports a change.
#include "editor/Editor.h"

#include "document/Document.h"
#include "document/TextLineEnds.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/EngineEvents.h"
#include "editor/PairHighlight.h"
#include "editor/SearchScope.h"
#include "view/DisplayLines.h"
#include "view/ScrollState.h"

#include <algorithm>

// Turns what the document reports into caret moves, line updates, repaints and posted events. Text
// changes arrive as modification records: NotifyChange moves the selection and the drop caret,
// NotifyChangeApplied the scroll state, the display lines and the search scope. Finished updates
// and margin changes arrive as events, which NotifyEvent handles by type. AfterUpdate takes line
// numbers and the line count from m_displayLines, so NotifyChangeApplied must have brought these
// up to date first.
void Editor::NotifyEvent(const SharedEvent& event)
{
    switch (int(event->type())) {
    case DocEvent::MarkerAdded:
    case DocEvent::MarkerDeleted:
    case DocEvent::ChangeMarksCleared:
    case DocEvent::MarginStyleChanged:
    case DocEvent::MarginTextChanged:
        NotifyMarginEvent(event);
        return;
    case DocEvent::SaveStateChanged:
        if (!PaintCoversClient())
            Redraw();
        RestartScrollMarks();
        PostEvent(event);
        return;
    case DocEvent::Dropped:
        return;
    // The view is brought up to date before the event is posted. It goes out only for a coalesced
    // group of at least two changes; a count of 1 redraws but posts nothing.
    case DocEvent::TextMultiChanged: {
        AfterUpdate(event);
        const auto& multi = static_cast<const SciTextMultiChangeEvent&>(*event);
        if (IsNotificationEnabled(NotificationBit::TextMultiChanged) && m_document->coalesceTextChanges
            && multi.count > 1)
            PostEvent(event);
        return;
    }
    default:
        PostEvent(event);
        return;
    }
}

void Editor::NotifyMarginEvent(const SharedEvent& event)
{
    if (!m_noRedraw && !PaintCoversClient()) {
        const int32_t line = static_cast<const SciMarginChangeEvent&>(*event).line;
        if (line < 0) {
            Redraw();
        } else {
            const int64_t displayLine = m_displayLines->displayFromDocLine(line);
            RedrawLines(displayLine, displayLine);
        }
    }
    const int type = int(event->type());
    // Cleared change marks redraw the margin but are not posted; the other kinds need their
    // notification bit set.
    if (type != DocEvent::ChangeMarksCleared && IsNotificationEnabled(NotificationBit::ofEventType(type)))
        PostEvent(event);
}

void Editor::AfterUpdate(const SharedEvent& event)
{
    const auto& multi = static_cast<const SciTextMultiChangeEvent&>(*event);
    EditorUpdateGuard guard(this, EditorUpdateGuard::NoViewWork);
    const bool lineCountChanged = m_displayLines->lineCount() != m_displayLineCountAtUpdate;
    int64_t start = std::max<int64_t>(0, multi.start == INT64_MAX ? 0 : multi.start);
    const TextLineEnds ends(*m_document);
    // A change right after a carriage return can join it with a line feed or part the two, which
    // alters the line before as well. With a width of 2, a start of 10 goes back to 8.
    if (start > 0 && ends.At(start - ends.Width()) == '\r')
        start -= ends.Width();
    if (lineCountChanged)
        m_scrollState->updateScrollBars();
    RestartScrollMarks();
    const int64_t firstLine = m_displayLines->lineFromPosition(start);
    // A last line of -1 means down to the client's bottom. In the hex view, unequal insert and
    // delete counts shift the later bytes; an overwrite of equal length leaves the rows below
    // alone.
    const bool toEnd = lineCountChanged || (m_hexView && multi.inserted != multi.deleted);
    const int64_t lastLine = toEnd ? -1 : m_displayLines->lineFromPosition(std::max(start, multi.end));
    // A running paint can only show what lies inside its own rectangle, so a change reaching
    // outside it abandons the paint. One already abandoned (state 2) takes neither branch.
    if (m_paintState == 1 && !m_paintAbandonSuppressed) {
        const double top = double(firstLine - m_scrollState->topLine()) * LineHeight();
        const QRectF client = ClientRectangle();
        const double bottom = lastLine < 0 ? client.bottom() : double(lastLine - m_scrollState->topLine() + 1) * LineHeight();
        const QRectF touched = lineCountChanged ? client : QRectF(QPointF(client.left(), top), QPointF(client.right(), bottom));
        if (!PaintContains(touched)) {
            AbandonPaint();
            // Outlasts the paint: EndPaint resets the state to 0 but leaves this flag set until
            // the next BeginPaint.
            m_paintAbandoned = true;
        }
    } else if (m_paintState == 0) {
        if (lineCountChanged && m_document->Length() == m_displayLines->lineStart(m_scrollState->topLine()))
            Redraw();
        else
            RedrawLines(firstLine, lastLine);
    }
    AddContainerChange(16);
}

void Editor::NotifyChange(const ModificationRecord& record)
{
    const SelectionPosition change(record.position, record.virtualSpace);
    // Position 10 with 5 inserted gives 15; a pure deletion leaves the position itself.
    m_lastChangeEnd = record.position + record.inserted;
    m_selection->MoveForReplace(change, record.inserted, record.deleted, m_document->inReplaceTextGroup);
    m_dropCaret.MoveForReplace(change, record.inserted, record.deleted);
    if (record.linesAdded != 0 || m_hexView)
        UpdateNumberMarginWidth();
}

void Editor::NotifyChangeApplied(const ModificationRecord& record)
{
    m_scrollState->adjustForChange(record.position, record.inserted, record.deleted);
    m_displayLines->applyChange(record);
    WrapAfterChange(record.position);
    m_pairHighlight->MoveForChange(record);
    if (m_viewMode == ViewMode::Terminal)
        m_terminalCaret.MoveForChange(record);
    if (m_searchScope) {
        SelectionRange& current = m_searchScope->current;
        // The current range may be unset, so it is moved only when both of its ends are valid.
        if (current.caret.IsValid() && current.anchor.IsValid()) {
            current.caret.MoveForChange(record);
            current.anchor.MoveForChange(record);
        }
        for (SelectionRange& range : m_searchScope->ranges) {
            range.caret.MoveForChange(record);
            range.anchor.MoveForChange(record);
        }
    }
}
