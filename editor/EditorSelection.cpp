// The editor's selection setters, getters and commands, and their messages.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "document/Document.h"
#include "editor/EditorUpdateGuard.h"
#include "view/DisplayLines.h"

#include <QPoint>

namespace {

// A range index argument: anything that is not an integer means the main range (-1).
int64_t rangeIndex(const QVariant& value)
{
    // toLongLong gives 0 when it fails, which would name the first range. The ok flag tells that 0
    // from a real one, so an empty argument becomes -1 while an explicit 0 stays 0.
    bool ok = false;
    const qlonglong index = value.toLongLong(&ok);
    return ok ? index : -1;
}

// Unlike rangeIndex this has no failure value: an argument that does not convert becomes position
// 0, the document start.
int64_t position64(const QVariant& value) { return value.toLongLong(); }

} // namespace

// Both ends are clamped before the range is built, so callers may pass positions beyond the
// document. guardFlags goes straight to the update guard: selectRange asks for CaretVisible, while
// setSelection and placeCaret pass 0 or leave the default.
void Editor::SetSelection(SelectionPosition anchor, SelectionPosition caret, uint32_t type, int guardFlags)
{
    EditorUpdateGuard guard(this, guardFlags);
    m_selection->SetSelection(SelectionRange(ClampPosition(anchor), ClampPosition(caret), type));
}

// Anchor and caret get the same value and the same clamping, so they still coincide when the
// position was out of range.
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

// Writes through a reference to the main range instead of building a new one. The anchor keeps its
// place, so moving the caret grows or shrinks the range, and the other ranges are not touched.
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

// Pins the main caret as a further range. Multiple carets are switched off before the range is
// added and stay off afterwards; the setMultipleCaretEnabled message can switch them on again.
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
    // Zero and below stand for the main range, which covers the -1 that rangeIndex gives for a
    // missing argument. An explicit 0 therefore drops the main range, whichever index it has; 1
    // and above are passed on as they are.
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

// Flips each active range on its own instead of giving them one common type. With a rectangular
// and a plain range both active, the first becomes plain and the second rectangular.
void Editor::ToggleRectangular()
{
    EditorUpdateGuard guard(this, EditorUpdateGuard::CaretVisible);
    // The pending shift is folded in before the ranges vector is indexed directly. The other
    // functions here that touch the vector itself do the same first, whereas those going through
    // MainRange() or Range() do not call it.
    m_selection->FoldPendingShift();
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        if (!m_selection->IsActive(i))
            continue;
        SelectionRange& range = m_selection->ranges[size_t(i)];
        range.SetRangeType(range.IsRectangle() ? SelectionRange::Selecting : SelectionRange::Rectangle);
    }
}

// Exchanges caret and anchor in the active ranges; inactive ones keep their direction. The pending
// shift is folded in first because the loop works on the stored ranges.
void Editor::SwapActiveEnds()
{
    EditorUpdateGuard guard(this, EditorUpdateGuard::CaretVisible);
    m_selection->FoldPendingShift();
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        if (m_selection->IsActive(i))
            m_selection->ranges[size_t(i)].Swap();
    }
}

// Switching off also tidies the existing ranges, so that no plain range is left with an end beyond
// its line. Switching on changes nothing but the flag.
void Editor::SetVirtualSpaceEnabled(bool on)
{
    EditorUpdateGuard guard(this, 0);
    if (!on) {
        m_selection->FoldPendingShift();
        for (SelectionRange& range : m_selection->ranges) {
            // Rectangular ranges keep their virtual space even with the option off, since their
            // corners may lie past the end of shorter lines.
            if (range.IsRectangle())
                continue;
            for (SelectionPosition* end : {&range.caret, &range.anchor}) {
                // Only an end that really had virtual space is changed. Its stored x belonged to
                // the old place, so it goes back to -1.0; the other ends keep theirs.
                if (end->virtualSpace > 0) {
                    end->virtualSpace = 0;
                    end->x = -1.0;
                }
            }
        }
    }
    m_selection->virtualSpaceEnabled = on;
}

// Runs one selection message. In the per-range messages wParam is the range index and lParam the
// new value; a missing index means the main range. An unknown message clears handled and returns
// an empty value, so the caller can tell it from a setter, which also returns nothing.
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
    switch (Message(message)) {
    case Message::selectRange: {
        const int64_t length = m_document->Length();
        // A negative caret means the document end, and a negative anchor means the caret, so the
        // caret has to be worked out first. 0 and -1 select the whole document, -1 and 5 give an
        // empty selection at 5, and -1 and -1 put the caret at the end.
        const int64_t caret = position64(lParam) < 0 ? length : position64(lParam);
        const int64_t anchor = position64(wParam) < 0 ? caret : position64(wParam);
        SetSelection(SelectionPosition(anchor), SelectionPosition(caret), SelectionRange::Selecting,
                     EditorUpdateGuard::CaretVisible);
        return QVariant();
    }
    case Message::placeCaret:
        SetEmptySelection(SelectionPosition(position64(wParam)), 0);
        return QVariant();
    case Message::selectionCount:
        return uint(selection.Count());
    case Message::setSelection:
        // The argument order is the reverse of selectRange: wParam is the caret and lParam the
        // anchor. 10 and 4 select from 4 to 10 with the caret at 10. addSelectionRange uses the
        // same order.
        SetSelection(SelectionPosition(position64(lParam)), SelectionPosition(position64(wParam)), 0);
        return QVariant();
    case Message::addSelectionRange:
        AddSelection(SelectionPosition(position64(lParam)), SelectionPosition(position64(wParam)), 0);
        return QVariant();
    case Message::setMainRange: {
        const int64_t index = rangeIndex(wParam);
        // An index outside the current ranges is ignored without scrolling. A missing argument
        // arrives as -1 and fails the same test.
        if (index >= 0 && index < selection.Count()) {
            selection.SetMainIndex(index);
            EnsureCaretVisible();
        }
        return QVariant();
    }
    case Message::mainRangeIndex:
        return int(selection.MainIndex());
    case Message::setRangeCaret:
        return setEnd([&](SelectionRange& r) { r.SetCaretPosition(position64(lParam)); });
    case Message::selectionCaretP:
        // Terminal mode has a caret of its own, so the range index is ignored there.
        if (m_viewMode == ViewMode::Terminal)
            return qlonglong(m_terminalCaret.position);
        return qlonglong(range().caret.position);
    case Message::setRangeAnchor:
        return setEnd([&](SelectionRange& r) { r.SetAnchorPosition(position64(lParam)); });
    case Message::selectionAnchorP:
        return qlonglong(range().anchor.position);
    case Message::setRangeCaretSpace:
        // Virtual space is written directly into the end, so the stored x, which no longer fits,
        // has to be reset by hand.
        return setEnd([&](SelectionRange& r) { r.caret.SetVirtualSpace(position64(lParam)); r.caret.x = -1.0; });
    case Message::rangeCaretSpace:
        return int(range().caret.virtualSpace);
    case Message::setRangeAnchorSpace:
        return setEnd([&](SelectionRange& r) { r.anchor.SetVirtualSpace(position64(lParam)); r.anchor.x = -1.0; });
    case Message::rangeAnchorSpace:
        return int(range().anchor.virtualSpace);
    case Message::setRangeStart:
        return setEnd([&](SelectionRange& r) {
            // The start is whichever of caret and anchor comes first. The reference is taken once,
            // because the write can change that order: with caret 5 and anchor 10, a new start of
            // 20 makes the anchor the start, yet x must be reset on the caret.
            SelectionPosition& start = r.StartRef();
            start.position = position64(lParam);
            start.x = -1.0;
        });
    case Message::selectionStartP:
        return qlonglong(range().Start().position);
    case Message::setRangeEnd:
        return setEnd([&](SelectionRange& r) {
            // The end reference is held across both writes for the same reason as in
            // setRangeStart.
            SelectionPosition& end = r.EndRef();
            end.position = position64(lParam);
            end.x = -1.0;
        });
    case Message::selectionEndP:
        return qlonglong(range().End().position);
    case Message::setRangeStartSpace:
        return setEnd([&](SelectionRange& r) { r.StartRef().SetVirtualSpace(position64(lParam)); r.StartRef().x = -1.0; });
    case Message::rangeStartSpace:
        return int(range().Start().virtualSpace);
    case Message::setRangeEndSpace:
        return setEnd([&](SelectionRange& r) { r.EndRef().SetVirtualSpace(position64(lParam)); r.EndRef().x = -1.0; });
    case Message::rangeEndSpace:
        return int(range().End().virtualSpace);
    case Message::setRangeType:
        // Only the two lowest bits of the type are kept, so 5 is stored as 1. An argument that
        // does not convert gives type 0.
        return setEnd([&](SelectionRange& r) { r.SetRangeType(uint32_t(lParam.toInt()) & 3u); });
    case Message::rangeType:
        return uint(range().RangeType());
    case Message::setVirtualSpaceAllowed:
        SetVirtualSpaceEnabled(wParam.toBool());
        return QVariant();
    case Message::isVirtualSpaceAllowed:
        return selection.virtualSpaceEnabled;
    case Message::isSelectionEmpty:
        return IsSelectionEmpty();
    case Message::isMultipleCaretEnabled:
        return selection.multipleCaretsEnabled;
    case Message::setMultipleCaretEnabled:
        // Changes the flag alone; the ranges that already exist stay as they are.
        selection.multipleCaretsEnabled = wParam.toBool();
        return QVariant();
    case Message::isSingleLineSelection:
        return selection.IsSingleLine();
    case Message::activateNextSelection:
        RotateMain(true);
        return QVariant();
    case Message::activatePreviousSelection:
        RotateMain(false);
        return QVariant();
    case Message::lockSelection:
        AddMainCaretCopy();
        return QVariant();
    case Message::dropSelection:
        DropRange(rangeIndex(wParam));
        return QVariant();
    case Message::cancelSelection:
        CollapseToCarets();
        return QVariant();
    case Message::splitSelection:
        SplitIntoLines();
        return QVariant();
    case Message::invertSelection:
        InvertSelection();
        return QVariant();
    case Message::switchStreamColumn:
        ToggleRectangular();
        return QVariant();
    case Message::exchangeCaretAnchor:
        SwapActiveEnds();
        return QVariant();
    case Message::saveSelectionState:
        return SaveSelectionState();
    case Message::restoreSelectionState:
        return RestoreSelectionState(wParam.toByteArray());
    case Message::cancelMultipleSelections:
        KeepMainRange();
        return QVariant();
    default:
        handled = false;
        return QVariant();
    }
}

// Answers questions about places on screen. The point is built from wParam and lParam for every
// message, but only the four point messages use it; the others read their arguments again in their
// own form.
QVariant Editor::HandlePositionMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    handled = true;
    const QPointF point(wParam.toDouble(), lParam.toDouble());
    switch (Message(message)) {
    // The four point messages differ only in the second and third arguments of PositionFromPoint:
    // false or true, combined with 2 or 1.
    case Message::positionAtPoint:
        return qlonglong(PositionFromPoint(point, false, 2, true).position);
    case Message::positionAtPointStrict:
        return qlonglong(PositionFromPoint(point, true, 2, true).position);
    case Message::characterAtPoint:
        return qlonglong(PositionFromPoint(point, false, 1, true).position);
    case Message::positionFromPoint:
        return qlonglong(PositionFromPoint(point, true, 1, true).position);
    case Message::xOfPosition: {
        const int64_t at = position64(wParam);
        if (at < 0)
            return int(0);
        // The location is turned from view coordinates into an offset from the text start, and the
        // fixed column width is added back. A location of 150 with the text starting at 60 and a
        // fixed width of 40 gives 130.
        return LocationFromPosition(SelectionPosition(at)).x() - TextStart() + m_viewStyle.fixedColumnWidth;
    }
    case Message::yOfPosition:
        return LocationFromPosition(SelectionPosition(position64(wParam))).y();
    case Message::lineFromPoint:
        // Here wParam holds a whole point instead of an x value, and only its y counts.
        return qlonglong(LineFromY(wParam.toPoint().y(), true));
    case Message::columnsOnScreen:
        return int(ColumnsOnScreen(wParam.toBool()));
    case Message::pageLines:
        return int(LinesOnScreen(false));
    default:
        handled = false;
        return QVariant();
    }
}
