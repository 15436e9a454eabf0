// Select all, going to a line or a position, display-line edges, and the terminal view's
// screen mapping and scrollback operations.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "document/Document.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/ReadOnlyLift.h"
#include "editor/TerminalScreenLine.h"
#include "editor/TerminalSnapshot.h"
#include "view/DisplayLines.h"
#include "view/ScrollState.h"

#include <algorithm>

void Editor::SelectAll()
{
    EditorUpdateGuard guard(this, 0);
    m_selection->SetSelection(SelectionRange(SelectionPosition(0), SelectionPosition(m_document->Length()), 1));
}

void Editor::GotoLine(int64_t line, int location)
{
    ScrollUpdateGuard guard(*m_scrollState, ScrollState::ScrollToTopLine);
    m_scrollState->topLineRequest = std::max<int64_t>(0, line);
    m_scrollState->topLineMode = uint8_t(std::clamp(location, 0, 4));
}

void Editor::GotoPosition(int64_t position)
{
    ScrollUpdateGuard guard(*m_scrollState, ScrollState::CaretVisible | ScrollState::Centre);
    m_scrollState->requestRange = SelectionRange(std::clamp<int64_t>(position, 0, m_document->Length()));
}

SelectionPosition Editor::DisplayLineEdge(SelectionPosition position, bool toStart) const
{
    const int64_t line = m_displayLines->lineFromPosition(position);
    const int64_t start = m_displayLines->lineStart(line);
    const int64_t end = m_displayLines->lineEnd(line);
    if (toStart)
        return SelectionPosition(start);
    if (m_hexView) {
        const int64_t digit = std::clamp<int64_t>(m_hexDigitsPerByte - 1, 0, 0x3FFFFFFF);
        return SelectionPosition(end > start ? end - 1 : start, digit);
    }
    SelectionPosition result(end);
    if (m_displayLines->wrapMode() != 0 && !m_displayLines->lineHasBreak(line) && line + 1 < m_displayLines->lineCount()
        && m_displayLines->docLineFromDisplay(line + 1) == m_displayLines->docLineFromDisplay(line))
        result.lineEndFlag = true;
    return result;
}

void Editor::ClearScrollback()
{
    // The screen's lines stay where they are shown while the lines above them go: the view's
    // top moves to the screen's new line number (no scroll) and the screen is wrapped again at
    // once, as a new screen image has it; left to the background wrap, the view would first be
    // drawn from its old top, past the end of the shorter text.
    ScrollUpdateGuard scroll(*m_scrollState, ScrollState::ScrollToTopLine);
    const int64_t top = std::clamp<int64_t>(m_document->screenTopLine, 0, m_document->Lines() - 1);
    const int64_t end = m_document->LineStart(top);
    {
        ReadOnlyLift lift(*m_document);
        m_document->DeleteChars(0, end);
    }
    m_document->screenTopLine = 0;
    m_document->scrolledLines = 0;
    // The dropped lines no longer count against the scrollback limit; left counted, the next
    // output would trim real history long before the limit is reached.
    m_document->lineCount = std::max<int64_t>(0, m_document->lineCount - top);
    if (m_document->screenFirstLine != INT64_MAX) {
        m_document->screenFirstLine = std::max<int64_t>(0, m_document->screenFirstLine - top);
        m_document->screenStart = m_document->LineStart(m_document->screenFirstLine);
    }
    m_scrollState->topLineRequest = std::max<int64_t>(0, m_terminalTopOffset);
    m_scrollState->topLineMode = 0;
    m_scrollState->scrollMode = 0;
    wrapTerminalScreen(*this);
}

void Editor::TrimScrollback()
{
    // The present screen becomes scrollback: the next screen starts on a fresh line after it.
    const int64_t oldTop = std::clamp<int64_t>(m_document->screenTopLine, 0, m_document->Lines() - 1);
    ReadOnlyLift writable(*m_document);
    const int64_t length = m_document->Length();
    if (length > 0 && m_document->LineStart(m_document->Lines() - 1) < length)
        m_document->InsertString(length, std::string("\n"));
    int64_t top = m_document->Lines() - 1;
    top -= EnforceScrollbackLimit(int32_t(std::clamp<int64_t>(top - oldTop, 0, INT32_MAX)));
    m_document->screenTopLine = std::max<int64_t>(0, top);
    if (m_document->screenFirstLine != INT64_MAX) {
        m_document->screenFirstLine = m_document->screenTopLine;
        m_document->screenStart = m_document->LineStart(m_document->screenFirstLine);
    }
}

void Editor::ShowTerminalCaret()
{
    const int64_t line = m_displayLines->lineFromPosition(m_terminalCaret);
    const int64_t count = m_displayLines->lineCount();
    // A cursor already in view stays where it is: centring one near the document's top would
    // scroll a full-screen program's last rows out of view.
    const bool shown = IsPositionVisible(m_terminalCaret, false, false);
    if (!shown && terminalScreenDisplayLine(*this) >= 0) {
        // A cursor on the screen brings the view back to the screen's place at the bottom, as
        // a terminal's view returns when a key is typed: showing just the cursor's line would
        // leave history above a screen that does not fill the view.
        const int64_t bottom = m_scrollState->maxTopLine();
        if (line >= bottom && line < bottom + m_scrollState->linesOnScreen()) {
            m_scrollState->setVerticalPosition(bottom);
            return;
        }
    }
    RequestPositionVisible(m_terminalCaret, shown || (line >= 3 && line < count - 2) ? 1 : 2);
}

int Editor::ScreenColumnAt(const QPointF& point) const
{
    const QPointF text = DocumentPointFromView(point);
    RefreshStyles();
    return int((text.x() - TextStart()) / std::max(1, m_viewStyle.spaceWidth));
}

QPoint Editor::ScreenPointAt(const QPointF& point) const
{
    const QPointF text = DocumentPointFromView(point);
    const int64_t topLine = std::max<int64_t>(0, terminalScreenDisplayLine(const_cast<Editor&>(*this)));
    const double x = std::max(0.0, text.x() - TextStart());
    const double y = std::max(0.0, text.y() - double(topLine) * LineHeight());
    return QPoint(int(x), int(y));
}

int Editor::ScreenRowAt(const QPointF& point) const
{
    // Rows are display lines: a logical line the host wrapped shows as one display line per
    // row, and rows below the text count on past its end.
    const int64_t displayLine = LineFromY(point.y(), false);
    return int(displayLine - std::max<int64_t>(0, terminalScreenDisplayLine(const_cast<Editor&>(*this))));
}

QVariant Editor::HandleTerminalMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    handled = true;
    switch (Message(message)) {
    case Message::selectAll:
        SelectAll();
        return QVariant();
    case Message::gotoLine:
        GotoLine(wParam.toLongLong(), lParam.toInt());
        return QVariant();
    case Message::gotoPosition:
        GotoPosition(wParam.toLongLong());
        return QVariant();
    case Message::terminalCaretColumn:
        return qlonglong(m_document->GetColumn(m_terminalCaret.position) + m_terminalCaret.virtualSpace);
    case Message::terminalCaretLine:
        return int(m_document->LineFromPosition(m_terminalCaret.position));
    case Message::terminalCaretPosition:
        return qlonglong(m_terminalCaret.position);
    case Message::caretVirtualSpace:
        return int(m_terminalCaret.virtualSpace);
    case Message::reconnect:
        TrimScrollback();
        return QVariant();
    case Message::setScrollbackLimit:
        m_document->SetLineLimit(wParam.toInt());
        UpdateNumberMarginWidth();
        return QVariant();
    case Message::terminalColumnAt:
        return ScreenColumnAt(wParam.toPointF());
    case Message::terminalCellAt:
        return ScreenPointAt(wParam.toPointF());
    case Message::terminalRowAt:
        return ScreenRowAt(wParam.toPointF());
    case Message::revealTerminalCaret:
        ShowTerminalCaret();
        return QVariant();
    case Message::clearScrollback:
        ClearScrollback();
        return QVariant();
    case Message::applyTerminalSnapshot: {
        registerTerminalSnapshotType();
        const TerminalSnapshotRef snapshot = wParam.value<TerminalSnapshotRef>();
        if (snapshot)
            ApplyTerminalSnapshot(snapshot.get());
        return QVariant();
    }
    case Message::setRemoteBaseTime:
        m_document->remoteBaseTime = wParam.toLongLong();
        return QVariant();
    case Message::setLocalBaseTime:
        m_document->localBaseTime = wParam.toLongLong();
        RedrawMarginOfKind(5);
        return QVariant();
    default:
        handled = false;
        return QVariant();
    }
}
