// The editor's selection setters, getters and commands, and their messages.
#include "editor/Editor.h"

#include "document/Document.h"
#include "editor/EditorUpdateGuard.h"
#include "view/DisplayLines.h"

#include <QPoint>

namespace {

// A range index argument: anything that is not an integer means the main range (-1).
int64_t rangeIndex(const QVariant& value)
{
    bool ok = false;
    const qlonglong index = value.toLongLong(&ok);
    return ok ? index : -1;
}

int64_t position64(const QVariant& value) { return value.toLongLong(); }

} // namespace

void Editor::SetSelection(SelectionPosition anchor, SelectionPosition caret, uint32_t type, int guardFlags)
{
    EditorUpdateGuard guard(this, guardFlags);
    m_selection->SetSelection(SelectionRange(ClampPosition(anchor), ClampPosition(caret), type));
}

void Editor::SetEmptySelection(SelectionPosition position, uint32_t type) { SetSelection(position, position, type); }

void Editor::AddSelection(SelectionPosition anchor, SelectionPosition caret, uint32_t type)
{
    EditorUpdateGuard guard(this, 0);
    m_selection->AddSelection(SelectionRange(ClampPosition(anchor), ClampPosition(caret), type));
}

void Editor::ReplaceMainGroup(SelectionPosition anchor, SelectionPosition caret, uint32_t type)
{
    EditorUpdateGuard guard(this, 0);
    m_selection->ReplaceMainGroup(SelectionRange(ClampPosition(anchor), ClampPosition(caret), type));
}

void Editor::SetMainCaret(SelectionPosition position, uint32_t type)
{
    EditorUpdateGuard guard(this, 0);
    SelectionRange& range = m_selection->MainRange();
    range.caret = ClampPosition(position);
    range.SetRangeType(type);
}

void Editor::RotateMain(bool forward)
{
    EditorUpdateGuard guard(this, 0);
    m_selection->RotateMain(forward);
    EnsureCaretVisible();
}

void Editor::AddMainCaretCopy()
{
    m_selection->multipleCaretsEnabled = false;
    const SelectionPosition caret = m_selection->MainCaret();
    m_selection->AddSelection(SelectionRange(caret));
    EnsureCaretVisible();
}

void Editor::DropRange(int64_t index)
{
    EditorUpdateGuard guard(this, 0);
    m_selection->DropRange(index <= 0 ? m_selection->MainIndex() : index);
    EnsureCaretVisible();
}

void Editor::KeepMainRange()
{
    EditorUpdateGuard guard(this, EditorUpdateGuard::CaretVisible);
    m_selection->SetSelection(m_selection->MainRange());
}

void Editor::CollapseToCarets()
{
    EditorUpdateGuard guard(this, EditorUpdateGuard::CaretVisible);
    m_selection->CollapseToCarets();
}

void Editor::SplitIntoLines()
{
    EditorUpdateGuard guard(this, EditorUpdateGuard::CaretVisible);
    m_selection->SplitIntoLines();
}

void Editor::InvertSelection()
{
    EditorUpdateGuard guard(this, EditorUpdateGuard::CaretVisible | EditorUpdateGuard::Normalise);
    m_selection->Invert();
}

void Editor::ToggleRectangular()
{
    EditorUpdateGuard guard(this, EditorUpdateGuard::CaretVisible);
    m_selection->FoldPendingShift();
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        if (!m_selection->IsActive(i))
            continue;
        SelectionRange& range = m_selection->ranges[size_t(i)];
        range.SetRangeType(range.IsRectangle() ? SelectionRange::Selecting : SelectionRange::Rectangle);
    }
}

void Editor::SwapActiveEnds()
{
    EditorUpdateGuard guard(this, EditorUpdateGuard::CaretVisible);
    m_selection->FoldPendingShift();
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        if (m_selection->IsActive(i))
            m_selection->ranges[size_t(i)].Swap();
    }
}

void Editor::SetVirtualSpaceEnabled(bool on)
{
    EditorUpdateGuard guard(this, 0);
    if (!on) {
        m_selection->FoldPendingShift();
        for (SelectionRange& range : m_selection->ranges) {
            if (range.IsRectangle())
                continue;
            for (SelectionPosition* end : {&range.caret, &range.anchor}) {
                if (end->virtualSpace > 0) {
                    end->virtualSpace = 0;
                    end->x = -1.0;
                }
            }
        }
    }
    m_selection->virtualSpaceEnabled = on;
}

QVariant Editor::HandleSelectionMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    handled = true;
    Selection& selection = *m_selection;
    // Per-range setters write positions unchanged, inside an update.
    auto setEnd = [&](auto write) {
        EditorUpdateGuard guard(this, 0);
        SelectionRange& range = selection.Range(rangeIndex(wParam));
        write(range);
        return QVariant();
    };
    auto range = [&]() -> SelectionRange& { return selection.Range(rangeIndex(wParam)); };
    switch (message) {
    case 2160: {
        const int64_t length = m_document->Length();
        const int64_t caret = position64(lParam) < 0 ? length : position64(lParam);
        const int64_t anchor = position64(wParam) < 0 ? caret : position64(wParam);
        SetSelection(SelectionPosition(anchor), SelectionPosition(caret), SelectionRange::Selecting,
                     EditorUpdateGuard::CaretVisible);
        return QVariant();
    }
    case 2556:
        SetEmptySelection(SelectionPosition(position64(wParam)), 0);
        return QVariant();
    case 2570:
        return uint(selection.Count());
    case 2572:
        SetSelection(SelectionPosition(position64(lParam)), SelectionPosition(position64(wParam)), 0);
        return QVariant();
    case 2573:
        AddSelection(SelectionPosition(position64(lParam)), SelectionPosition(position64(wParam)), 0);
        return QVariant();
    case 2574: {
        const int64_t index = rangeIndex(wParam);
        if (index >= 0 && index < selection.Count()) {
            selection.SetMainIndex(index);
            EnsureCaretVisible();
        }
        return QVariant();
    }
    case 2575:
        return int(selection.MainIndex());
    case 2576:
        return setEnd([&](SelectionRange& r) { r.SetCaretPosition(position64(lParam)); });
    case 2577:
        if (m_viewMode == ViewMode::Terminal)
            return qlonglong(m_terminalCaret.position);
        return qlonglong(range().caret.position);
    case 2578:
        return setEnd([&](SelectionRange& r) { r.SetAnchorPosition(position64(lParam)); });
    case 2579:
        return qlonglong(range().anchor.position);
    case 2580:
        return setEnd([&](SelectionRange& r) { r.caret.SetVirtualSpace(position64(lParam)); r.caret.x = -1.0; });
    case 2581:
        return int(range().caret.virtualSpace);
    case 2582:
        return setEnd([&](SelectionRange& r) { r.anchor.SetVirtualSpace(position64(lParam)); r.anchor.x = -1.0; });
    case 2583:
        return int(range().anchor.virtualSpace);
    case 2584:
        return setEnd([&](SelectionRange& r) {
            SelectionPosition& start = r.StartRef();
            start.position = position64(lParam);
            start.x = -1.0;
        });
    case 2585:
        return qlonglong(range().Start().position);
    case 2586:
        return setEnd([&](SelectionRange& r) {
            SelectionPosition& end = r.EndRef();
            end.position = position64(lParam);
            end.x = -1.0;
        });
    case 2587:
        return qlonglong(range().End().position);
    case 2588:
        return setEnd([&](SelectionRange& r) { r.StartRef().SetVirtualSpace(position64(lParam)); r.StartRef().x = -1.0; });
    case 2589:
        return int(range().Start().virtualSpace);
    case 2590:
        return setEnd([&](SelectionRange& r) { r.EndRef().SetVirtualSpace(position64(lParam)); r.EndRef().x = -1.0; });
    case 2591:
        return int(range().End().virtualSpace);
    case 2592:
        return setEnd([&](SelectionRange& r) { r.SetRangeType(uint32_t(lParam.toInt()) & 3u); });
    case 2593:
        return uint(range().RangeType());
    case 2596:
        SetVirtualSpaceEnabled(wParam.toBool());
        return QVariant();
    case 2597:
        return selection.virtualSpaceEnabled;
    case 2650:
        return IsSelectionEmpty();
    case 20170:
        return selection.multipleCaretsEnabled;
    case 20171:
        selection.multipleCaretsEnabled = wParam.toBool();
        return QVariant();
    case 20172:
        return selection.IsSingleLine();
    case 20173:
        RotateMain(true);
        return QVariant();
    case 20174:
        RotateMain(false);
        return QVariant();
    case 20175:
        AddMainCaretCopy();
        return QVariant();
    case 20176:
        DropRange(rangeIndex(wParam));
        return QVariant();
    case 20177:
        CollapseToCarets();
        return QVariant();
    case 20178:
        SplitIntoLines();
        return QVariant();
    case 20179:
        InvertSelection();
        return QVariant();
    case 20180:
        ToggleRectangular();
        return QVariant();
    case 20181:
        SwapActiveEnds();
        return QVariant();
    case 20200:
        return SaveSelectionState();
    case 20201:
        return RestoreSelectionState(wParam.toByteArray());
    case 20228:
        KeepMainRange();
        return QVariant();
    default:
        handled = false;
        return QVariant();
    }
}

QVariant Editor::HandlePositionMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    handled = true;
    const QPointF point(wParam.toDouble(), lParam.toDouble());
    switch (message) {
    case 2022:
        return qlonglong(PositionFromPoint(point, false, 2, true).position);
    case 2023:
        return qlonglong(PositionFromPoint(point, true, 2, true).position);
    case 2561:
        return qlonglong(PositionFromPoint(point, false, 1, true).position);
    case 2562:
        return qlonglong(PositionFromPoint(point, true, 1, true).position);
    case 2164: {
        const int64_t at = position64(wParam);
        if (at < 0)
            return int(0);
        return LocationFromPosition(SelectionPosition(at)).x() - TextStart() + m_viewStyle.fixedColumnWidth;
    }
    case 2165:
        return LocationFromPosition(SelectionPosition(position64(wParam))).y();
    case 30055:
        return qlonglong(LineFromY(wParam.toPoint().y(), true));
    case 30077:
        return int(ColumnsOnScreen(wParam.toBool()));
    case 30080:
        return int(LinesOnScreen(false));
    default:
        handled = false;
        return QVariant();
    }
}
