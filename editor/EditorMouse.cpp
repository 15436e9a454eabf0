// Mouse presses, moves and releases, click counting, drag and drop, focus and the timer step.
#include "editor/Editor.h"

#include "document/Document.h"
#include "document/HighlightLayers.h"
#include "document/PairAnalyzerInterface.h"
#include "editor/CaretMover.h"
#include "editor/EditGuard.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/KeyModifiers.h"
#include "editor/EngineEvents.h"
#include "editor/PointerEvents.h"
#include "view/DisplayLines.h"
#include "view/FoldController.h"
#include "view/ScrollState.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace {

// These are bit numbers, not masks; they are passed as they are to IsNotificationEnabled.
constexpr int MarginClickBit = 21;
constexpr int NavigateBit = 29;

// The values share one number space with MarginStyle::cursor(), since both are passed to
// DisplayCursor as plain ints.
enum CursorKind : int { TextCursor = 1, ArrowCursor = 2, HandCursor = 8, DefaultMarginCursor = 7 };

} // namespace

int Editor::doubleClickInterval() const
{
    // A negative setting means that none was made. Zero is a real setting: ButtonDown compares
    // with a strict less-than, so two presses with rising times then do not pair up.
    if (m_doubleClickInterval >= 0)
        return m_doubleClickInterval;
    // Style hints need a QGuiApplication. Under a bare QCoreApplication the cast gives null and
    // the fixed 400 ms below applies.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::styleHints()->mouseDoubleClickInterval();
    return 400;
}

int Editor::MarginAtPoint(double x) const
{
    // The margin widths are read from the view style, so it has to be brought up to date first.
    RefreshStyles();
    double sum = 0;
    for (size_t i = 0; i < m_viewStyle.margins.size(); ++i) {
        const MarginStyle& margin = m_viewStyle.margins[i];
        if (!margin.IsShown())
            continue;
        const double width = margin.totalWidth();
        // Each margin owns its left edge but not its right one: with shown widths 40 and 16, x =
        // 40 belongs to the second. Hidden margins take no width but still count in the index, so
        // the result can be used directly on m_viewStyle.margins.
        if (x >= sum && x < sum + width)
            return int(i);
        sum += width;
    }
    return -1;
}

bool Editor::PointInSelection(const QPointF& point) const
{
    const SelectionPosition at = PositionFromPoint(point, true, 2, VirtualSpaceAllowed(false));
    if (!at.IsValid())
        return false;
    for (int64_t i = 0; i < m_selection->Count(); ++i) {
        const SelectionRange& range = m_selection->ranges[size_t(i)];
        // The end is exclusive: for a range 5..9, position 5 is inside and 9 is not, so a press
        // just behind the selection starts a new one instead of a drag.
        if (!range.Empty() && range.Start() <= at && at < range.End())
            return true;
    }
    return false;
}

bool Editor::IsHotSpotAt(int64_t position) const
{
    const HighlightLayers::Layer* layer = m_document->highlights->FindLayer("HotSpot");
    return layer && position >= 0 && position < m_document->Length() && layer->ValueAt(position) != 0;
}

bool Editor::IsHotSpotAtPoint(const QPointF& point) const
{
    // The strict lookup comes first because EventPosition clamps to a position even for a point
    // that is not on text, which would make empty space beside a hot spot count as part of it.
    if (!PositionFromPoint(point, true, 1, false).IsValid())
        return false;
    return IsHotSpotAt(EventPosition(point));
}

void Editor::SetHotSpotRange(int64_t start, int64_t end)
{
    // A start of -1 stands for no range. Unchanged calls return here, which matters because
    // pointer moves call this again and again.
    if (start == m_hotSpotStart && end == m_hotSpotEnd)
        return;
    if (m_hotSpotStart >= 0)
        RedrawLines(m_displayLines->lineFromPosition(m_hotSpotStart), m_displayLines->lineFromPosition(m_hotSpotEnd));
    m_hotSpotStart = start;
    m_hotSpotEnd = end;
    if (m_hotSpotStart >= 0)
        RedrawLines(m_displayLines->lineFromPosition(m_hotSpotStart), m_displayLines->lineFromPosition(m_hotSpotEnd));
}

void Editor::NotifyNavigate()
{
    const int64_t caret = m_selection->Main().caret.position;
    if (caret == m_navigatePosition)
        return;
    // The position is remembered before the subscription is tested, so a caret move made while
    // nobody listens is not reported late.
    m_navigatePosition = caret;
    const int64_t page = std::max<int64_t>(12, LinesOnScreen(false));
    const int64_t quarter = page / 4;
    const int64_t line = m_document->LineFromPosition(caret);
    const int64_t topLine = m_displayLines->docLineFromDisplay(TopLine());
    const int64_t first = std::max(line - quarter, topLine);
    const int64_t last = std::max(line + quarter, topLine + page);
    if (!IsNotificationEnabled(NavigateBit))
        return;
    const int64_t lines = m_document->Lines();
    const int64_t firstStart = m_document->LineStart(std::min(first, lines - 1));
    const int64_t lastEnd = last + 1 >= lines ? m_document->Length() : m_document->LineStart(last + 1);
    PostEvent(std::make_shared<SciNavigateEvent>(caret, firstStart, lastEnd));
}

SelectionPosition Editor::PointerPosition(const QPointF& point, bool press, int modifiers) const
{
    // A press asks for a rectangle through Alt. Later moves follow the type the main selection
    // already has, so letting go of Alt midway does not change how positions are found.
    const bool requested = press ? (modifiers & KeyModifier::Alt) != 0 : m_selection->Main().IsRectangle();
    SelectionPosition at = PositionFromPoint(point, false, 2, VirtualSpaceAllowed(requested));
    if (!m_hexView && at.virtualSpace == 0) {
        const int64_t caret = m_selection->Main().caret.position;
        // The direction leads towards the main caret: with the caret at 10 and the pointer at 6 it
        // is 1, with the caret at 3 it is -1. The hex view skips this step, as single bytes inside
        // a character must stay reachable there.
        at = MovePositionOutsideChar(at, caret > at.position ? 1 : -1, true);
    }
    return at;
}

int64_t Editor::EventPosition(const QPointF& point) const
{
    const int64_t at = PositionFromPoint(point, false, 1, false).position;
    // A failed lookup can give a negative position, so it is raised to 0 before the document is
    // asked for a character boundary.
    return m_document->MovePositionOutsideChar(std::max<int64_t>(0, at), -1, true);
}

bool Editor::FoldedTextAt(const QPointF& point, SelectionRange* range) const
{
    // Folded text is drawn as one item (its title) inside the line that holds its start.
    if (m_displayLines->allLinesVisible() || point.x() < TextStart())
        return false;
    const SelectionPosition at = PositionFromPoint(point, true, 1, false);
    if (at.position < 0)
        return false;
    int64_t start = 0;
    int64_t end = 0;
    // foldValueAt fills start and end, so it has to run before start is compared. A hit counts
    // just at the fold's first position, where the title is drawn.
    if (!(m_displayLines->foldValueAt(at.position, start, end) & DisplayLines::HiddenMask) || start != at.position)
        return false;
    // Past the title's right edge the pointer is on what follows it.
    if (point.x() >= LocationFromPosition(SelectionPosition(end)).x())
        return false;
    // The range is written on success alone, and callers that need no range pass null.
    if (range)
        *range = SelectionRange(start, end);
    return true;
}

void Editor::NotifyMarginClick(int margin, int64_t line, int modifiers)
{
    if (IsNotificationEnabled(MarginClickBit))
        PostEvent(std::make_shared<SciMarginClickEvent>(margin, line, modifiers));
}

void Editor::SetCursorFromPoint(const QPointF& point)
{
    // The order of these tests sets the precedence: margin, selection, hot spot, fold title, plain
    // text. A hot spot inside the selection thus shows the arrow, because a press there takes hold
    // of the selection.
    if (point.x() < TextStart()) {
        const int margin = MarginAtPoint(point.x());
        DisplayCursor(margin < 0 ? DefaultMarginCursor : int(m_viewStyle.margins[size_t(margin)].cursor()));
        SetHotSpotRange(-1, -1);
        return;
    }
    if (!m_selection->IsEmpty(true) && PointInSelection(point)) {
        DisplayCursor(ArrowCursor);
        return;
    }
    if (IsHotSpotAtPoint(point)) {
        DisplayCursor(HandCursor);
        const int64_t at = EventPosition(point);
        const HighlightLayers::Layer* layer = m_document->highlights->FindLayer("HotSpot");
        // The layer cannot be null here: IsHotSpotAtPoint has just found a nonzero value in it at
        // this same position. The range covers the whole run, so the entire hot spot is marked and
        // not one character.
        SetHotSpotRange(layer->StartRun(at), layer->EndRun(at));
        return;
    }
    if (FoldedTextAt(point, nullptr)) {
        DisplayCursor(ArrowCursor);
        return;
    }
    DisplayCursor(TextCursor);
    SetHotSpotRange(-1, -1);
}

void Editor::ButtonDown(const QPointF& point, int32_t time, int modifiers)
{
    m_lastMousePoint = point;
    m_moveCountdown = 0; // the first move of each press counts
    m_pressPosition = PointerPosition(point, true, modifiers);
    // Taken now, because opening a fold or changing the selection further down may move the text
    // under the pointer, and the events should report what was pressed.
    const int64_t eventPosition = EventPosition(point);
    const bool inMargin = point.x() < TextStart();
    if (inMargin) {
        const int margin = MarginAtPoint(point.x());
        if (margin >= 0) {
            NotifyMarginClick(margin, m_document->LineFromPosition(m_pressPosition.position), modifiers);
            if (m_viewStyle.margins[size_t(margin)].kind() == MarginStyle::Fold) {
                // Ctrl wins over Shift and Shift over Alt when several are held, so Ctrl+Shift
                // gives mode 3.
                const int mode = (modifiers & KeyModifier::Ctrl) ? 3 : (modifiers & KeyModifier::Shift) ? 2
                                                              : (modifiers & KeyModifier::Alt)   ? 1
                                                                                              : 0;
                // A press that toggles a fold ends here: it starts no selection, takes no mouse
                // capture and leaves the last click time alone. If nothing was toggled, it goes on
                // as an ordinary margin press.
                if (m_foldController->toggleFoldAt(m_displayLines->lineFromPosition(m_pressPosition), mode))
                    return;
            }
        }
    }

    // The subtraction is done in 64 bits so that two distant int32_t times cannot overflow.
    // ButtonUp stores its own time and point too, so after a completed click the interval runs
    // from the release.
    const bool repeated = int64_t(time) - int64_t(m_lastClickTime) < doubleClickInterval()
        && pointsNear(point.x(), point.y(), m_lastClickPoint.x(), m_lastClickPoint.y());
    if (repeated && !inMargin) {
        // A Ctrl double click replaces the range its first click added.
        if ((modifiers & KeyModifier::Ctrl) && !(modifiers & KeyModifier::Shift) && m_selection->Count() > 1)
            DropRange(m_selection->Count() - 1);
        SelectionRange folded;
        if (FoldedTextAt(point, &folded)) {
            m_foldController->unfoldExact(folded.Start().position, folded.End().position);
            m_clickUnit = 5;
        } else if (m_document->PairStateAt(m_pressPosition.position).boundary) {
            m_clickUnit = 6;
        } else {
            // Quick presses cycle through characters (0), words (1) and lines (2): the first press
            // gives 0, the second 1, the third 2 and the fourth 0 again. The special units 5 and 6
            // also fall back to 0.
            m_clickUnit = uint8_t(m_clickUnit >= 2 ? 0 : m_clickUnit + 1);
        }
        PostMouseEvent(EngineEvent::MouseDoubleClicked, point, eventPosition, modifiers);
        PostDecorationMouseEvent(EngineEvent::DecorationDoubleClicked, point, eventPosition, modifiers);
        if (IsHotSpotAt(eventPosition))
            PostMouseEvent(EngineEvent::HotSpotDoubleClicked, point, eventPosition, modifiers);
    } else if (repeated) {
        if (m_clickUnit == 2) {
            const SelectionRange fold =
                caretMover().RangeForUnit(CaretMover::SelectFold, SelectionRange(m_pressPosition));
            // A fold at the pressed line wins over Ctrl. Further quick presses keep unit 4,
            // whereas 3 and 7 go back to 2, so without a fold the margin alternates between the
            // line and the larger unit.
            m_clickUnit = uint8_t(!fold.Empty() ? 4 : (modifiers & KeyModifier::Ctrl) ? 7 : 3);
        } else if (m_clickUnit != 4) {
            m_clickUnit = 2;
        }
    } else {
        if (inMargin) {
            m_clickUnit = 2;
        } else {
            m_clickUnit = 0;
            PostMouseEvent(EngineEvent::MousePressed, point, eventPosition, modifiers);
            PostDecorationMouseEvent(EngineEvent::DecorationPressed, point, eventPosition, modifiers);
            if (IsHotSpotAtPoint(point)) {
                PostMouseEvent(EngineEvent::HotSpotPressed, point, eventPosition, modifiers);
                // The pressed position is kept so that MouseMove can cancel the click once the
                // pointer leaves it; ButtonUp posts the release event just while this is still
                // set.
                m_hotSpotPress = int32_t(eventPosition);
            }
        }
        // A terminal's text is not moved by dragging: a press inside the selection starts a
        // new one there, as outside it.
        if (!(modifiers & KeyModifier::Shift))
            m_dragState = m_viewMode != ViewMode::Terminal && !m_selection->IsEmpty(true) && PointInSelection(point) ? 1 : 0;
        if (m_dragState != 1)
            SetDragPosition(SelectionPosition());
    }
    // A press on the selection may be the start of a drag, so the selection must survive it.
    // ButtonUp collapses it if no drag follows.
    if (m_dragState != 1)
        SelectRangeByUnit(SelectionRange(m_pressPosition), m_clickUnit, modifiers);
    SetMouseCapture(true);
    // While the button is held, Tick repeats MouseMove at the last point, which keeps autoscroll
    // going when the pointer rests outside the text.
    SetTicking(true);
    m_lastClickTime = time;
    m_lastClickPoint = point;
}

void Editor::MouseMove(const QPointF& point, int modifiers)
{
    // Tick passes the last point back in, and such a repeat must not restart the hover delay.
    if (point != m_lastMousePoint)
        RestartHover();
    m_movePosition = PointerPosition(point, false, modifiers);
    if (m_dragState == 1) {
        // m_lastMousePoint still holds the press point, because this branch returns before
        // updating it. Slow movement therefore adds up to the threshold instead of being measured
        // step by step.
        if (DragThreshold(m_lastMousePoint, point)) {
            SetMouseCapture(false);
            SetDragPosition(m_movePosition);
            const SelectionRange& main = m_selection->Main();
            m_dragText = m_document->TextBytes(main.Start().position, main.End().position - main.Start().position);
            StartDrag();
        }
        return;
    }
    m_lastMousePoint = point;
    if (!HaveMouseCapture()) {
        SetCursorFromPoint(point);
        return;
    }
    m_moveCountdown -= 100;
    // Starting at 0, the first move goes through and sets 200; the second leaves 100 and is
    // skipped; the third reaches 0 and goes through again.
    if (m_moveCountdown > 0)
        return;
    m_moveCountdown = 200;
    if (!m_dropCaret.IsValid())
        SelectToPointer(m_movePosition, modifiers);
    else
        SetDragPosition(m_movePosition);
    // Autoscroll while the pointer is above or below the text.
    const QRectF client = ClientRectangle();
    const int64_t line = m_displayLines->lineFromPosition(m_movePosition);
    if (point.y() > client.bottom())
        m_scrollState->setVerticalPosition(line - LinesOnScreen(false) + 1);
    else if (point.y() < client.top())
        m_scrollState->setVerticalPosition(line);
    if (m_hotSpotStart >= 0) {
        const int64_t at = EventPosition(point);
        if (at < m_hotSpotStart || at >= m_hotSpotEnd)
            SetHotSpotRange(-1, -1);
    }
    // Leaving the pressed position gives up the hot spot click, so ButtonUp posts no
    // HotSpotReleased for it.
    if (m_hotSpotPress >= 0 && EventPosition(point) != m_hotSpotPress) {
        m_hotSpotPress = -1;
        if (m_dragState == 0)
            DisplayCursor(TextCursor);
    }
}

void Editor::SelectToPointer(SelectionPosition position, int modifiers)
{
    EditorUpdateGuard guard(this, 0);
    SelectionRange& main = m_selection->Main();
    // Copied, because main is overwritten at the end while the new range is still built from the
    // old anchor.
    const SelectionPosition anchor = main.anchor;
    SelectionRange range(anchor, position, SelectionRange::Selecting);
    if (m_clickUnit == 1 || m_clickUnit == 2) {
        const SelectionRange widened = caretMover().RangeForUnit(ClickSelectionUnit(m_clickUnit), range);
        // The caret must end up on the pointer's side. With anchor 12, pointer 5 and words
        // widening to 4..15, the anchor becomes 15 and the caret 4; going forwards it is the
        // reverse.
        const bool pointerBefore = position < anchor;
        range = pointerBefore ? SelectionRange(widened.End(), widened.Start(), 1)
                              : SelectionRange(widened.Start(), widened.End(), 1);
    }
    range.SetRangeType((modifiers & KeyModifier::Alt) ? SelectionRange::Rectangle : SelectionRange::Selecting);
    // The new range replaces the old one completely, so the id has to be carried over for the
    // range to keep its identity.
    range.SetId(main.Id());
    main = range;
}

void Editor::ButtonUp(const QPointF& point, int32_t time, int modifiers)
{
    EditorUpdateGuard guard(this, 0);
    m_releasePosition = PointerPosition(point, false, modifiers);
    // Read before m_dragState is reset below; afterwards a press on the selection would look like
    // ordinary selecting.
    const bool selecting = m_dragState == 0 && !m_dropCaret.IsValid(); // not a press on a selection
    if (m_dragState == 1) {
        m_dragState = 0;
        m_clickUnit = 0;
        if ((modifiers & KeyModifier::Ctrl) && m_selection->Count() > 1) {
            const int32_t main = m_selection->MainIndex();
            // Going from the back keeps the indexes still to be visited valid when a range is
            // dropped. The loop stops at one range, so the selection does not become empty of
            // ranges, and with Shift the main range is kept.
            for (int64_t i = m_selection->Count() - 1; i >= 0 && m_selection->Count() > 1; --i) {
                if ((modifiers & KeyModifier::Shift) && i == main)
                    continue;
                const SelectionRange& range = m_selection->Range(i);
                // An empty range has no inside under the half-open test, so a lone caret is
                // matched with its ends included.
                const bool hit = range.Empty() ? range.ContainsInclusive(m_releasePosition)
                                               : range.Contains(m_releasePosition);
                if (hit)
                    DropRange(i);
            }
        } else {
            SetEmptySelection(m_releasePosition);
        }
    }
    if (m_hotSpotPress >= 0 && IsHotSpotAtPoint(point)) {
        m_hotSpotPress = -1;
        PostMouseEvent(EngineEvent::HotSpotReleased, point, EventPosition(point), modifiers);
    }
    // MouseMove gives up the capture when it starts a drag, so a release after that ends here
    // without a MouseReleased event.
    if (!HaveMouseCapture())
        return;
    // Moves are taken every other one: the selection ends where the button came up, by
    // characters, words or lines as it was started.
    if (selecting && m_clickUnit <= 2 && !(modifiers & KeyModifier::Shift)
        && m_releasePosition != m_selection->Main().caret)
        SelectToPointer(m_releasePosition, modifiers);
    if (point.x() < TextStart()) {
        SetCursorFromPoint(point);
    } else {
        DisplayCursor(TextCursor);
        SetHotSpotRange(-1, -1);
    }
    m_lastMousePoint = point;
    SetMouseCapture(false);
    const int64_t eventPosition = EventPosition(point);
    PostMouseEvent(EngineEvent::MouseReleased, point, eventPosition, modifiers);
    PostDecorationMouseEvent(EngineEvent::DecorationReleased, point, eventPosition, modifiers);
    SelectionRange folded;
    if (m_clickUnit == 0 && m_selection->Main().Empty() && FoldedTextAt(point, &folded))
        SetSelection(folded.anchor, folded.caret);
    else if (m_clickUnit == 0 && (modifiers & KeyModifier::Shift))
        SetMainCaret(m_releasePosition, m_selection->Main().RangeType());
    // Reset after the tests above, so this release is not taken for a plain click. Left at 5, the
    // next quick press would go to 0 instead of on to words.
    if (m_clickUnit == 5)
        m_clickUnit = 0;
    m_selection->SnapForHex(m_selection->Main());
    m_lastClickTime = time;
    m_lastClickPoint = point;
    m_dragState = 0;
}

bool Editor::DropAt(SelectionPosition position, const char* text, int64_t length, bool move, int format)
{
    Q_UNUSED(format);
    if (m_dragState == 2)
        m_dragOutPending = false;
    // A read-only target takes nothing: the source must keep the text it would have moved.
    if (m_document->IsReadOnly() || !text || length < 0) {
        SetDragPosition(SelectionPosition());
        return false;
    }
    if (move && m_selection->Count() == 1 && !m_selection->Main().Empty()) {
        const SelectionRange& main = m_selection->Main();
        // Moving the selection to its own edge would change nothing, so no edit is started.
        if (position == main.Start() || position == main.End())
            return false;
    }
    EditGuard guard(this, "Drag / Drop Text", EditorUpdateGuard::AfterEdit, 0);
    // The drop point is held in m_dropCaret during the deletions and read back from there. The
    // position argument keeps its value from before them, and once 5..9 is deleted, text that
    // stood at 20 stands at 16.
    m_dropCaret = m_hexView ? SelectionPosition(position.position) : position;
    if (move) {
        std::vector<SelectionRange> ranges;
        m_selection->CopyRanges(ranges);
        std::sort(ranges.begin(), ranges.end());
        // Deleting from the last range to the first keeps the earlier offsets valid: removing
        // 10..12 leaves 2..4 where it was. The ranges are copies, so selection changes caused by
        // the deletions do not affect the loop.
        for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
            const int64_t start = it->Start().position;
            const int64_t end = it->End().position;
            if (end > start)
                m_document->DeleteChars(start, end - start);
        }
    }
    const SelectionPosition at = m_dropCaret;
    SetEmptySelection(SelectionPosition(at.position));
    SetDragPosition(SelectionPosition());
    m_document->InsertText(at.position, text, length);
    SetEmptySelection(SelectionPosition(at.position + length));
    return true;
}

void Editor::SetDragPosition(SelectionPosition position)
{
    if (position.IsValid()) {
        if (m_hexView)
            position.virtualSpace = 0;
        else
            position = MovePositionOutsideChar(position, 1, true);
    }
    // Validity is compared as well as the position, so that setting or clearing the drop caret is
    // not mistaken for no change.
    if (position == m_dropCaret && position.IsValid() == m_dropCaret.IsValid())
        return;
    if (position.IsValid()) {
        // Starts in the visible phase, so the drop caret shows at once instead of after the next
        // blink.
        m_caretState |= 4;
        SetTicking(true);
    }
    if (m_dropCaret.IsValid())
        RedrawLines(m_displayLines->lineFromPosition(m_dropCaret), m_displayLines->lineFromPosition(m_dropCaret));
    m_dropCaret = position;
    if (m_dropCaret.IsValid())
        RedrawLines(m_displayLines->lineFromPosition(m_dropCaret), m_displayLines->lineFromPosition(m_dropCaret));
}

void Editor::SetFocusState(bool focused)
{
    m_focus = focused;
    NotifyFocus(focused);
    if (focused) {
        m_caretState |= 1 | 4;
        SetTicking(true);
        RedrawSelection();
    } else {
        CancelModes();
        // In the other view modes bit 1 stays set, so the caret is still invalidated by Tick
        // without the focus.
        if (m_viewMode == ViewMode::Text) {
            m_caretState &= ~1;
            RedrawSelection();
        }
    }
}

void Editor::Tick()
{
    if (HaveMouseCapture()) {
        const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
        MouseMove(m_lastMousePoint, gui ? int(QGuiApplication::queryKeyboardModifiers()) : 0);
    }
    // m_caretState packs three flags in its low bits and the blink period above them: a period of
    // 530 with all flags set is 530 * 8 + 7 = 4247, and shifting right by 3 gives 530 back. Values
    // up to 7 have no period, so nothing blinks.
    if (m_caretState > 7 && (m_caretState & 2)) {
        m_dropCaretCountdown -= 100;
        if (m_dropCaretCountdown <= 0) {
            m_caretState ^= 4;
            m_dropCaretCountdown = m_caretState >> 3;
            if (m_caretState & 1)
                InvalidateCaret();
        }
    }
    if (m_dwellTime < NeverDwell && m_dwellCountdown > 0 && !HaveMouseCapture() && m_lastMousePoint.y() >= 0) {
        m_dwellCountdown -= 100;
        // Once the countdown has run out the outer test fails, so a resting pointer gets one hover
        // event and not one per tick.
        if (m_dwellCountdown <= 0) {
            m_hoverShown = true;
            PostHoverEvent(true, m_lastMousePoint.x(), m_lastMousePoint.y());
        }
    }
    const bool textBlinks = TickTextBlink();
    // With no held button, no blinking caret or text shown and no hover counting down, the tick
    // stops: an idle program wakes nobody. Focus, a press, a caret setting, a mouse move or
    // blinking text painted starts it again.
    const bool caretBlinks = m_caretState > 7 && (m_caretState & 2) && (m_caretState & 1);
    // Worked out after the countdown above, so a hover posted in this tick no longer keeps the
    // timer running.
    const bool hoverCounting = m_dwellTime < NeverDwell && m_dwellCountdown > 0 && m_lastMousePoint.y() >= 0;
    if (!HaveMouseCapture() && !caretBlinks && !hoverCounting && !textBlinks)
        SetTicking(false);
}

bool Editor::TickTextBlink()
{
    if (!m_blinkingText)
        return false;
    // Without the focus blinking text stands still, shown, as the terminal's cursor does.
    const bool paused = !HasFocus();
    // If the focus goes while the text is hidden, this test fails and the code below shows it at
    // once, without waiting for the countdown. The next tick then returns false here.
    if (paused && m_textBlinkVisible)
        return false;
    m_textBlinkCountdown -= 100;
    if (m_textBlinkCountdown > 0 && !paused)
        return true;
    m_textBlinkVisible = !m_textBlinkVisible;
    ++m_textBlinkPhases;
    m_textBlinkCountdown = m_textBlinkVisible ? TextBlinkShownMs : TextBlinkHiddenMs;
    InvalidateBlinkRuns();
    return true;
}
