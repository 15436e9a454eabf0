/*
 * Puts the text engine inside a Qt scroll area: Qt events come in, engine calls go out, and the
 * engine's own records go on to a watcher. Input, paint and resize handlers run their engine work
 * through guarded(), while the records the engine queues are taken later from the event loop in
 * onSciEventAdded() and sorted by dispatch(). Scrolling has one shared state, the engine's
 * scrollState(): a bar's valueChanged writes the new position there, and only then does the
 * widget's own signal go out. build() must finish before any other method is used, because the
 * handlers use m_engine without a null check. The watcher is the parent widget, if it implements
 * that interface.
 */
#include "view/EngineEditBase.h"

#include "editor/EngineMessages.h"
#include "theme/TextStyle.h"
#include "theme/Theme.h"
#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "document/DocumentEvents.h"
#include "editor/EditGuard.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/EngineEvents.h"
#include "editor/PaintEvents.h"
#include "editor/PointerEvents.h"
#include "editor/TypingEvents.h"
#include "editor/CompletionEvents.h"
#include "services/Orsk.h"
#include "view/CallTipWindow.h"
#include "view/DisplayLines.h"
#include "view/EngineEditWatcher.h"
#include "view/EngineQt.h"
#include "view/Preedit.h"
#include "view/SciScrollbar.h"
#include "view/ScrollState.h"
#include "view/SurfaceImpl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTextCharFormat>
#include <QWheelEvent>

#include <cstdlib>
#include <new>

namespace {

// The changes that move or resize the view: scroll, size or window moved.
constexpr int PlacementReasons = Orsk::HorizontalScrollChanged | Orsk::VerticalScrollChanged | Orsk::HeightChanged
    | Orsk::WidthChanged | Orsk::WindowMoved;

// The input method sees at most this many bytes on each side of the caret.
constexpr int64_t SurroundingBytes = 256;

// The factory behind the one-argument constructor. The engine it makes belongs to the widget,
// which deletes it in its destructor.
EngineQt* makePlainEngine(EngineEditBase* widget) { return new EngineQt(widget); }

QPoint pointOf(const SciMouseEvent& event) { return QPoint(event.x, event.y); }

using MouseOperation = void (EngineEditWatcher::*)(QPoint, qlonglong, Qt::KeyboardModifiers);

// The watcher operation of a mouse record type; null for other types.
MouseOperation mouseOperation(int type)
{
    // Each row's record is cast to SciMouseEvent by dispatch() without a check, so a type may be
    // added here only if its record is of that class. The shared signature of point, position and
    // modifiers is what lets one call serve the whole table.
    static const std::pair<int, MouseOperation> operations[] = {
        {EngineEvent::DecorationDoubleClicked, &EngineEditWatcher::onDecorationDoubleClicked},
        {EngineEvent::DecorationPressed, &EngineEditWatcher::onDecorationPressed},
        {EngineEvent::DecorationReleased, &EngineEditWatcher::onDecorationReleased},
        {EngineEvent::HotSpotDoubleClicked, &EngineEditWatcher::onHotSpotDoubleClicked},
        {EngineEvent::HotSpotPressed, &EngineEditWatcher::onHotSpotPressed},
        {EngineEvent::HotSpotReleased, &EngineEditWatcher::onHotSpotReleased},
        {EngineEvent::MouseDoubleClicked, &EngineEditWatcher::onMouseDoubleClicked},
        {EngineEvent::MousePressed, &EngineEditWatcher::onMousePressed},
        {EngineEvent::MouseReleased, &EngineEditWatcher::onMouseReleased},
    };
    for (const auto& [id, operation] : operations)
        if (id == type)
            return operation;
    // Null tells dispatch() that the record is not a mouse record, and it goes on to its second
    // switch.
    return nullptr;
}

// The completion popup keeps the editor focused while it is the active window; it is a
// CompleteList whose parent is the editor's viewport, where the engine places it from.
bool isOwnCompletionPopup(const QWidget* window, const QAbstractScrollArea* editor)
{
    // inherits() compares the class name as text, so renaming CompleteList breaks this without a
    // compile error. The parent test keeps a list that belongs to another editor from counting as
    // this one's.
    return window && window->inherits("CompleteList") && window->parentWidget() == editor->viewport();
}

} // namespace

EngineEditBase::EngineEditBase(QWidget* parent) : EngineEditBase(parent, makePlainEngine) {}

// The factory lets a caller supply its own kind of engine. It is called from within this
// constructor, so the widget it receives has no derived part yet, and virtual calls on it reach
// only the versions known to this class.
EngineEditBase::EngineEditBase(QWidget* parent, EngineFactory makeEngine) : QAbstractScrollArea(parent)
{
    build(makeEngine);
}

// The order matters: both bars are installed before the engine is made, since the engine points at
// them and at the viewport, and the connections come last because they need all three.
void EngineEditBase::build(EngineFactory makeEngine)
{
    m_verticalBar = new SciScrollbar(this);
    m_verticalBar->setMouseTracking(true);
    setVerticalScrollBar(m_verticalBar);
    // Made without a parent; setHorizontalScrollBar() takes ownership and deletes the bar with the
    // scroll area.
    m_horizontalBar = new ScrollBar(Qt::Horizontal);
    setHorizontalScrollBar(m_horizontalBar);

    m_engine = makeEngine(this);
    // The engine draws straight on the viewport, not through its own line buffers.
    m_engine->message(Message::setBufferedDraw, false);

    // Looked up once, here. A later change of parent does not change the watcher, and a parent
    // without the interface leaves it null, which focusInEvent() and onSciEventAdded() test for.
    m_watcher = dynamic_cast<EngineEditWatcher*>(parentWidget());
    m_clickClock.start();

    setAcceptDrops(true);
    // Drops are delivered to the widget under the pointer that takes them: the viewport, whose
    // coordinates the engine uses.
    viewport()->setAcceptDrops(true);
    // Moves must arrive with no button held too, or the engine could not follow the pointer. The
    // scroll area passes this setting on to its viewport.
    setMouseTracking(true);
    setAutoFillBackground(false);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StaticContents);
    // Qt does not erase the viewport before a paint event, so the engine has to cover the whole
    // area it is asked to paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    // close() also destroys the widget, so whoever holds a pointer to it must not use it after
    // closing.
    setAttribute(Qt::WA_DeleteOnClose);

    // Queued, so that the watcher hears of a change after the engine call that caused it has
    // returned, and can call the engine again without re-entering that operation. A queued call
    // that finds no records left does nothing.
    connect(m_engine, &EngineQt::sciEventAdded, this, &EngineEditBase::onSciEventAdded, Qt::QueuedConnection);
    // The engine has the new position before horizontalScrolled goes out, so a listener that asks
    // the engine sees the scrolled view.
    connect(m_horizontalBar, &ScrollBar::valueChanged, this, [this](qlonglong value, qlonglong oldValue) {
        m_engine->AddContainerChange(Orsk::HorizontalScrollChanged);
        guarded([&] { m_engine->scrollState().setHorizontalPosition(double(value)); });
        m_engine->Redraw();
        emit horizontalScrolled(value, oldValue);
    });
    // A change of page size and a change of range are told through the same signal, always as
    // maximum and page. Each of the two handlers reads from the bar the half that its own signal
    // lacks.
    connect(m_horizontalBar, &ScrollBar::pageChanged, this,
            [this](int page) { emit horizontalRangeChanged(m_horizontalBar->maximum(), page); });
    connect(m_horizontalBar, &ScrollBar::rangeChanged, this, [this](qlonglong, qlonglong maximum) {
        emit horizontalRangeChanged(maximum, m_horizontalBar->pageStep());
    });
    // As with the horizontal bar, the engine is moved first and listeners are told second; the
    // vertical move also has to judge how far it goes.
    connect(m_verticalBar, &ScrollBar::valueChanged, this, [this](qlonglong value, qlonglong oldValue) {
        onVerticalValueChanged(value, oldValue);
        emit verticalScrolled(value, oldValue);
    });
    connect(m_verticalBar, &ScrollBar::pageChanged, this,
            [this](int page) { emit verticalRangeChanged(m_verticalBar->maximum(), page); });
    connect(m_verticalBar, &ScrollBar::rangeChanged, this, [this](qlonglong, qlonglong maximum) {
        emit verticalRangeChanged(maximum, m_verticalBar->pageStep());
    });
    // Signals joined to signals: users of the widget can connect to these without knowing the
    // engine object.
    connect(m_engine, &EngineQt::aboutToCopy, this, &EngineEditBase::aboutToCopy);
    connect(m_engine, &EngineQt::aboutToPaste, this, &EngineEditBase::aboutToPaste);
    connect(m_engine, &EngineQt::aboutToDrop, this, &EngineEditBase::aboutToDrop);
}

// This body runs before the base class destructors take down the viewport and the bars, which is
// why the engine is deleted by hand and not left to Qt's clean-up of children.
EngineEditBase::~EngineEditBase()
{
    // The engine goes first, while the bars and the viewport it points at still exist.
    delete m_engine;
    m_engine = nullptr;
}

// Not wrapped in guarded(), so a handler can call it from inside a guarded operation as well as
// outside one, as inputMethodEvent() does.
QVariant EngineEditBase::send(int message, const QVariant& wParam, const QVariant& lParam)
{
    return m_engine->message(message, wParam, lParam);
}

// Callers count on the operation having run by the time this returns: the lambdas capture locals
// by reference, and dropEvent() and dragMoveEvent() read results that their lambdas wrote.
template <typename Operation>
void EngineEditBase::guarded(Operation operation)
{
    m_engine->runGuarded(operation);
}

// The engine counts bytes in the document's charset, so lengths must come from this result and not
// from the QString. An e with an acute accent is one QChar, yet two bytes in UTF-8 and one in
// Latin-1.
QByteArray EngineEditBase::encode(const QString& text) const
{
    return m_engine->document()->charset->FromUnicode(text);
}

// Tells the engine whether the move is a far jump, then moves it. The flag has to be set before
// the position changes and cleared afterwards, so that it holds for this one move only.
void EngineEditBase::onVerticalValueChanged(qlonglong value, qlonglong oldValue)
{
    const int64_t delta = std::llabs(int64_t(value) - int64_t(oldValue));
    const double lineHeight = m_engine->LineHeight();
    const int64_t visible = std::max<int64_t>(1, int64_t(m_engine->ClientRectangle().height() / lineHeight));
    // A move made while a paint is under way counts as far whatever its distance.
    m_engine->setFarJump(delta > visible || m_engine->paintState() != 0);
    // Absolute, so that a value the engine itself gave the bar moves nothing a second time;
    // whichever side moved the view has already asked for its repaint.
    guarded([&] { m_engine->scrollState().setVerticalPosition(value); });
    m_engine->setFarJump(false);
}

bool EngineEditBase::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        // Directly, so that Tab and Backtab never move the focus.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        // The base class is skipped for keys, so the accepted flag is the whole answer: a key that
        // keyPressEvent() ignored goes on to the parent widget.
        return event->isAccepted();
    case QEvent::Show:
        setMouseTracking(true);
        break;
    case QEvent::Hide:
        setMouseTracking(false);
        break;
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

// Each path emits keyPressed once, after the key was handled, so a listener can tell from the
// accepted flag whether the editor used it. Only tabs and printable text are inserted here.
void EngineEditBase::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers & Qt::MetaModifier) {
        QAbstractScrollArea::keyPressEvent(event);
        emit keyPressed(event);
        return;
    }
    // Reached only without the Meta key: combinations with Meta leave the hover state as it is.
    guarded([&] { m_engine->EndHover(); });
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    // AltGr arrives as Ctrl+Alt.
    const bool typing = ctrl == alt;
    const int key = event->key();
    // Shift+Tab usually arrives as Backtab, but a Tab with Shift held is taken the same way. With
    // Ctrl or Alt down the key stays unaccepted, so the enclosing widgets can use it.
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift)) {
        if (!ctrl && !alt) {
            send(Message::cancelKeyCommand);
            event->accept();
        } else {
            event->ignore();
        }
    } else if (key == Qt::Key_Tab) {
        if (!ctrl && !alt && !shift) {
            guarded([&] { m_engine->InsertTypedText("\t", 1); });
            event->accept();
        } else {
            event->ignore();
        }
    } else {
        const QString text = event->text();
        // Ctrl+C has Ctrl without Alt and is not typing, while an AltGr character has both and is.
        // Enter, Backspace and Escape carry control characters, which fail isPrint(), and so are
        // left to other handlers.
        if (typing && !text.isEmpty() && text.at(0).isPrint()) {
            const QByteArray bytes = encode(text);
            guarded([&] { m_engine->InsertTypedText(bytes.constData(), bytes.size()); });
            event->accept();
        } else {
            event->ignore();
        }
    }
    emit keyPressed(event);
}

// Listeners hear of the press before the engine acts on it, so they still see the old caret and
// selection; mouseReleaseEvent() does it the other way round.
void EngineEditBase::mousePressEvent(QMouseEvent* event)
{
    emit buttonPressed(event);
    if (event->button() == Qt::LeftButton) {
        guarded([&] {
            m_engine->CancelModes();
            m_engine->ButtonDown(event->localPos(), clickTime(), int(QGuiApplication::keyboardModifiers()));
        });
    } else if (event->button() == Qt::MiddleButton) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Only platforms with a separate selection clipboard, such as X11, paste on the middle
        // button. Elsewhere the click does no more than emit the signal.
        if (clipboard && clipboard->supportsSelection()) {
            guarded([&] {
                // The caret goes to the clicked place first, and that drops the old selection;
                // otherwise the paste would land at the old caret or replace the selected text.
                const SelectionPosition at = m_engine->PositionFromPoint(event->localPos(), false, 2, false);
                m_engine->SetEmptySelection(at);
                m_engine->paste(QClipboard::Selection);
            });
        }
    }
}

// Qt sends the second press of a double click as this event instead of a press. Passing it on
// gives the engine a ButtonDown for each click, with its time, and makes buttonPressed fire for
// both.
void EngineEditBase::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void EngineEditBase::mouseReleaseEvent(QMouseEvent* event)
{
    // The selection is claimed after ButtonUp, when the engine has processed the end of the drag.
    // Other buttons only emit the signal.
    if (event->button() == Qt::LeftButton)
        guarded([&] {
            m_engine->ButtonUp(event->localPos(), clickTime(), int(QGuiApplication::keyboardModifiers()));
            // What the mouse selected becomes the selection clipboard's text.
            m_engine->ClaimSelection();
        });
    emit buttonReleased(event);
}

void EngineEditBase::mouseMoveEvent(QMouseEvent* event)
{
    guarded([&] { m_engine->MouseMove(event->localPos(), int(QGuiApplication::keyboardModifiers())); });
}

void EngineEditBase::wheelEvent(QWheelEvent* event)
{
    // An open completion list gets the wheel only while the pointer is over it; anywhere else the
    // wheel acts on the text even with the list showing.
    for (QWidget* list : findChildren<QWidget*>()) {
        if (list->inherits("CompleteList") && list->isVisible() && list->underMouse()) {
            QApplication::sendEvent(list, event);
            return;
        }
    }
    const QPoint delta = event->angleDelta();
    // The larger movement decides and a tie counts as vertical: (120, 40) scrolls sideways, (40,
    // 40) does not.
    const bool horizontal = std::abs(delta.x()) > std::abs(delta.y());
    if (horizontal) {
        // With the bar switched off the event is refused, so an enclosing scroll area may take it
        // instead. The vertical case below follows the same rule.
        if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
            event->ignore();
        else
            QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Tested after the horizontal case, so a mostly sideways movement with Ctrl held scrolls and
    // does not zoom. Each event sends one zoom message, however large its delta.
    if (event->modifiers() & Qt::ControlModifier) {
        send(delta.y() <= 0 ? Message::zoomOut : Message::zoomIn);
        return;
    }
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff)
        event->ignore();
    else
        QAbstractScrollArea::wheelEvent(event);
}

void EngineEditBase::focusInEvent(QFocusEvent* event)
{
    guarded([&] {
        m_engine->SetFocusState(true);
        m_engine->Redraw();
    });
    // Called directly and not through the event queue, so the watcher learns at once that this
    // editor's caret is the current one, even though the selection itself did not change.
    if (m_watcher)
        m_watcher->onContainerChanged(Orsk::SelectionChanged);
    QAbstractScrollArea::focusInEvent(event);
}

void EngineEditBase::focusOutEvent(QFocusEvent* event)
{
    // When the editor's own completion list becomes the active window, activation is handed back
    // and the method returns before the engine is told anything. The engine thus keeps its focus
    // state while the user works in the list.
    if (isOwnCompletionPopup(QApplication::activeWindow(), this)) {
        window()->activateWindow();
        return;
    }
    guarded([&] {
        m_engine->SetFocusState(false);
        m_engine->Redraw();
    });
    QAbstractScrollArea::focusOutEvent(event);
}

// BeginPaint() and EndPaint() enclose the whole paint, including a possible second pass, so
// paintState() can be read in between. onVerticalValueChanged() reads it too, when a bar moves
// during painting.
void EngineEditBase::paintEvent(QPaintEvent* event)
{
    const QRect r = event->rect();
    // QRect's right() and bottom() name the last pixel inside, while the engine gets the outer
    // edges. For a rectangle at 0 with width 100, right() is 99 and the area must reach 100.
    const QRectF area(QPointF(r.left(), r.top()), QPointF(r.right() + 1, r.bottom() + 1));
    m_engine->BeginPaint(area);
    guarded([&] {
        SurfaceImpl surface;
        surface.initOnWidget(viewport());
        m_engine->Paint(&surface, area);
        // Released before a second surface may be opened on the same viewport, since Qt allows one
        // active painter on a widget at a time.
        surface.release();
        if (m_engine->paintState() == 2) {
            // The engine changed the scroll bars or the layout while painting: paint again
            // with what it knows now, and once more when the event loop comes back.
            m_engine->BeginPaint(area);
            SurfaceImpl again;
            again.initOnWidget(viewport());
            m_engine->Paint(&again, area);
            again.release();
            viewport()->update();
        }
    });
    m_engine->EndPaint();
}

void EngineEditBase::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    guarded([&] {
        // Created before the bars are updated and the text is wrapped again, and destroyed at the
        // end of the lambda, so that it spans every change that could shift the view.
        ScrollUpdateGuard guard(m_engine->scrollState(), ScrollState::BottomIfAtBottom);
        m_engine->ReleaseGraphics();
        m_engine->scrollState().updateScrollBars();
        // Line breaks depend on the width alone, so a change of height does not wrap again. On the
        // first resize oldSize() is (-1, -1), and both changes are recorded.
        if (event->size().width() != event->oldSize().width()) {
            m_engine->AddContainerChange(Orsk::WidthChanged);
            if (m_engine->displayLines().wrapMode() != 0)
                m_engine->SetupWrap();
        }
        if (event->size().height() != event->oldSize().height())
            m_engine->AddContainerChange(Orsk::HeightChanged);
    });
}

bool EngineEditBase::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // The viewport can change width while the outer widget keeps its size, for example when
        // the vertical bar appears. The wrap is set up before the base class handles the event.
        if (resize->size().width() != resize->oldSize().width() && m_engine->displayLines().wrapMode() != 0)
            guarded([&] { m_engine->SetupWrap(); });
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Qt reports only moves within the parent here. When the whole window moves, this widget keeps its
// place in it, and onWindowMoved() has to record the change.
void EngineEditBase::moveEvent(QMoveEvent* event)
{
    m_engine->AddContainerChange(Orsk::WindowMoved);
    QAbstractScrollArea::moveEvent(event);
}

void EngineEditBase::onWindowMoved() { m_engine->AddContainerChange(Orsk::WindowMoved); }

void EngineEditBase::contextMenuEvent(QContextMenuEvent* event)
{
    guarded([&] {
        // Menus asked for with the mouse arrive through the viewport, in its coordinates.
        const QPointF point = event->pos();
        const bool virtualSpace = m_engine->VirtualSpaceAllowed(false);
        const SelectionPosition checked = m_engine->PositionFromPoint(point, true, 2, virtualSpace);
        // A click inside the selection leaves it alone, so that a menu command can act on it. A
        // click elsewhere, or where the strict lookup finds no valid position, moves the caret to
        // the nearest place, which the second lookup finds by not allowing an invalid result.
        if (!checked.IsValid() || !m_engine->PointInSelection(point))
            m_engine->SetEmptySelection(m_engine->PositionFromPoint(point, false, 2, virtualSpace));
    });
    // The enclosing view shows its menu.
    event->ignore();
}

void EngineEditBase::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Files dropped on the editor are left to the window.
    if (!data || !data->hasText() || data->hasUrls()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    guarded([&] { m_engine->SetDragPosition(m_engine->PositionFromPoint(event->posF(), false, 2, false)); });
}

void EngineEditBase::dragMoveEvent(QDragMoveEvent* event)
{
    // Qt may deliver a move event already accepted because the one before it was. Refusing first
    // makes both the early return and the move into itself count as refusals.
    event->ignore();
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasText() || data->hasUrls())
        return;
    bool intoItself = false;
    guarded([&] {
        const SelectionPosition at = m_engine->PositionFromPoint(event->posF(), false, 2, false);
        m_engine->SetDragPosition(at);
        const Selection& selection = m_engine->selection();
        const SelectionRange& main = selection.Main();
        // Both ends belong to the forbidden range: with 10 to 20 selected, a move to 10 or to 20
        // is refused as well. A copy is allowed there, and a multiple selection is not tested.
        intoItself = event->dropAction() == Qt::MoveAction && selection.Count() == 1 && !main.Empty()
            && main.Start() <= at && at <= main.End();
    });
    // Text cannot be moved into itself.
    if (!intoItself)
        event->acceptProposedAction();
}

void EngineEditBase::dragLeaveEvent(QDragLeaveEvent* event)
{
    // A default position takes away the mark of where the text would land.
    guarded([&] { m_engine->SetDragPosition(SelectionPosition()); });
    QAbstractScrollArea::dragLeaveEvent(event);
}

void EngineEditBase::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasText() || data->hasUrls()) {
        event->ignore();
        return;
    }
    // A move proposed while dragState() is not 2 is inserted with move set to false; its source
    // then learns of the move only through acceptProposedAction() below.
    const bool move = m_engine->dragState() == 2 && event->proposedAction() == Qt::MoveAction;
    const bool column = EngineQt::isColumnBlock(data);
    const QByteArray bytes = m_engine->clipboardBytes(data);
    bool inserted = false;
    guarded([&] {
        const SelectionPosition at = m_engine->PositionFromPoint(event->posF(), false, 2, false);
        const Selection& selection = m_engine->selection();
        const SelectionRange& main = selection.Main();
        // A move into its own single range would delete the text it is inserted into.
        if (move && selection.Count() == 1 && !main.Empty() && main.Start() <= at && at <= main.End()) {
            // DropAt() is not reached on this path, so the drag position is cleared here. inserted
            // stays false, and the source is told to keep its text.
            m_engine->SetDragPosition(SelectionPosition());
            return;
        }
        // Sent just before the insertion, and not for a drop that was refused above.
        emit m_engine->aboutToDrop(bytes);
        inserted = m_engine->DropAt(at, bytes.constData(), bytes.size(), move, column ? 1 : 0);
    });
    if (inserted) {
        event->acceptProposedAction();
    } else {
        // The source must keep text that was not inserted here: no move is reported.
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    }
}

// Handles the two halves of an input method event in order: committed text is typed into the
// document, then the unfinished text is shown through the preedit without entering the document. A
// read-only document takes neither.
void EngineEditBase::inputMethodEvent(QInputMethodEvent* event)
{
    if (send(Message::isReadOnly).toBool())
        return;
    send(Message::cancelAutoComplete);
    const QString commit = event->commitString();
    if (!commit.isEmpty()) {
        guarded([&] {
            if (send(Message::isOvertypeEnabled).toBool()) {
                // One character at a time, each overwriting one, all in one undo step.
                EditGuard guard(m_engine, "Insert Text", 0, 0);
                for (int i = 0; i < commit.size(); ++i) {
                    // A character outside the basic plane is two QChars, and half of one cannot be
                    // encoded. For a letter, such a pair and another letter, size() is 4 and the
                    // steps start at 0, 1 and 3.
                    const int length = commit.at(i).isHighSurrogate() && i + 1 < commit.size() ? 2 : 1;
                    const QByteArray bytes = encode(commit.mid(i, length));
                    m_engine->InsertTypedText(bytes.constData(), bytes.size());
                    i += length - 1;
                }
            } else {
                const QByteArray bytes = encode(commit);
                m_engine->InsertTypedText(bytes.constData(), bytes.size());
            }
        });
    }
    // An empty preedit string ends the composition, so this also switches the state off after a
    // commit or a cancel.
    send(Message::setComposing, !event->preeditString().isEmpty());
    showPreedit(event);
    updateMicroFocus();
    event->accept();
}

// Turns the input method's attributes into one code per UTF-16 unit. Units that no format covers
// keep code 1, and where two formats overlap the later one wins.
void EngineEditBase::showPreedit(const QInputMethodEvent* event)
{
    const QString text = event->preeditString();
    // The underline of every character: 1 none, 2 single, 6 dashed to wavy, 11 the others,
    // 15 (a box) for a format with a background.
    std::vector<int> codes(size_t(text.size()), 1);
    int cursor = 0;
    for (const QInputMethodEvent::Attribute& attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            cursor = attribute.start;
            continue;
        }
        if (attribute.type != QInputMethodEvent::TextFormat)
            continue;
        const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
        int code = 1;
        switch (format.underlineStyle()) {
        case QTextCharFormat::NoUnderline: code = 1; break;
        case QTextCharFormat::SingleUnderline: code = 2; break;
        case QTextCharFormat::DashUnderline:
        case QTextCharFormat::DotLine:
        case QTextCharFormat::DashDotLine:
        case QTextCharFormat::DashDotDotLine:
        case QTextCharFormat::WaveUnderline: code = 6; break;
        default: code = 11; break;
        }
        // Comes after the switch because a background outranks whatever underline the format has.
        if (format.hasProperty(QTextFormat::BackgroundBrush))
            code = 15;
        // Clipped to the text, since codes has exactly that many entries: for 5 units, a format at
        // 3 with length 10 sets units 3 and 4.
        for (int i = std::max(0, attribute.start); i < std::min(text.size(), attribute.start + attribute.length); ++i)
            codes[size_t(i)] = code;
    }
    Preedit& preedit = m_engine->preedit();
    preedit.set(text, codes);
    preedit.setCursor(cursor);
    // A preedit that runs over more than one row updates the scroll bars before ensureVisible()
    // scrolls to it.
    if (preedit.lastRow() > 0)
        m_engine->scrollState().updateScrollBars();
    preedit.ensureVisible();
}

QVariant EngineEditBase::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const Document* document = m_engine->document();
    const int64_t caret = m_engine->message(Message::selectionCaretP, -1).toLongLong();
    const int64_t length = document->Length();
    // The window the input method sees: up to 256 bytes on each side, cut at characters.
    const int64_t windowStart = document->MovePositionOutsideChar(std::max<int64_t>(0, caret - SurroundingBytes), 1, false);
    const int64_t windowEnd =
        document->MovePositionOutsideChar(std::min<int64_t>(length, caret + SurroundingBytes), -1, false);
    // Qt reads these as UTF-16 indexes into the surrounding text, not as bytes.
    auto utf16Offset = [&](int64_t position) {
        // An anchor far from the caret may lie outside the window and is pinned to its nearer
        // edge, as an index beyond the surrounding text would mean nothing to the input method.
        position = std::clamp(position, windowStart, windowEnd);
        // Counted by decoding the text up to the position: in UTF-8, a caret after an n and an
        // accented e at the window's start is 3 bytes in, but the answer is 2.
        return m_engine->message(Message::subString, qlonglong(windowStart), qlonglong(position)).toString().size();
    };
    switch (query) {
    case Qt::ImCursorRectangle: {
        // The height is asked for the caret's own display line, while the point comes from the
        // preedit, so the rectangle follows the text being composed.
        const int64_t line = m_engine->message(Message::visibleLineFromPosition, qlonglong(caret)).toLongLong();
        const QPointF at = m_engine->preedit().cursorPoint();
        return QRect(at.toPoint(),
                     QSize(m_engine->message(Message::caretThickness).toInt(),
                           m_engine->message(Message::lineHeightNow, qlonglong(line)).toInt()));
    }
    case Qt::ImFont:
        if (const Theme* theme = m_engine->viewStyle().theme())
            return theme->defaultStyle()->font();
        return font();
    case Qt::ImCursorPosition:
        return utf16Offset(caret);
    case Qt::ImAnchorPosition:
        return utf16Offset(m_engine->selection().Main().anchor.Position());
    case Qt::ImSurroundingText:
        return m_engine->message(Message::subString, qlonglong(windowStart), qlonglong(windowEnd));
    case Qt::ImCurrentSelection: {
        const int64_t anchor = m_engine->selection().Main().anchor.Position();
        int64_t end = caret;
        // Limits a long selection to 256 bytes counted from the anchor: anchor 1000 with the caret
        // at 2000 gives 1000 to 1256.
        if (std::llabs(end - anchor) > SurroundingBytes)
            end = anchor + (end > anchor ? SurroundingBytes : -SurroundingBytes);
        return m_engine->message(Message::subString, qlonglong(anchor), qlonglong(end));
    }
    default:
        return QVariant();
    }
}

// Deliberately empty: the bars' valueChanged handlers already move the engine, and the base
// version would add an update of the entire viewport.
void EngineEditBase::scrollContentsBy(int, int) {}

void EngineEditBase::onSciEventAdded()
{
    // Taken before the watcher is tested, so records do not pile up in an editor without one.
    // Working on a taken list also means that records added by the watcher's reactions wait for a
    // later call.
    const QList<SharedEvent> events = m_engine->eventQueue().take();
    if (!m_watcher)
        return;
    for (const SharedEvent& event : events)
        dispatch(event.get());
}

// Needs a non-null m_watcher. A record passes the first switch, then the mouse table, then the
// second switch, and whatever none of them handles ends in onEvent(). The static casts rely on
// each type number belonging to one record class, so a new case must use the class its sender
// creates.
void EngineEditBase::dispatch(QEvent* event)
{
    EngineEditWatcher& w = *m_watcher;
    const int type = int(event->type());
    auto modifiers = [](int32_t bits) { return Qt::KeyboardModifiers(bits); };
    switch (type) {
    case TypingEvent::CharAdded: {
        const auto& e = static_cast<const SciCharAddedEvent&>(*event);
        w.onCharAdded(e.code, e.position, e.length);
        return;
    }
    case CompletionEvent::Cancelled:
    case CompletionEvent::CharDeleted:
    case CompletionEvent::Selected:
        // The cast is checked here: a record with one of these types but another class leaves the
        // switch and reaches onEvent().
        if (const auto* e = dynamic_cast<const SciCompleterEvent*>(event)) {
            // List type 0 is the completion list itself; other values are user lists, whose number
            // is passed on so the watcher can tell them apart.
            if (e->listType == 0) {
                if (type == CompletionEvent::Cancelled)
                    w.onCompleterCancelled();
                else if (type == CompletionEvent::CharDeleted)
                    w.onCompleterCharDeleted();
                else
                    w.onCompleterSelected(e->position, e->text);
            } else {
                if (type == CompletionEvent::Cancelled)
                    w.onUserListCancelled(e->listType);
                else if (type == CompletionEvent::CharDeleted)
                    w.onUserListCharDeleted(e->listType);
                else
                    w.onUserListSelected(e->listType, e->position, e->text);
            }
            return;
        }
        break;
    case EngineEvent::ContainerChange: {
        const int reasons = static_cast<const SciContainerChangeEvent&>(*event).reasons;
        w.onContainerChanged(reasons);
        // An open completion list stays beside the word it completes, and a call tip beside its
        // position, while the view moves.
        if (reasons & PlacementReasons)
            guarded([&] {
                m_engine->PlaceCompletionList();
                m_engine->PlaceCallTip();
            });
        // The caret's place on screen changes when the view moves and when the selection does, and
        // the input method has to ask for it again in both cases.
        if (reasons & (PlacementReasons | Orsk::SelectionChanged))
            updateMicroFocus();
        return;
    }
    case DocEvent::HighlightChanged: {
        const auto& e = static_cast<const SciSchemeChangeEvent&>(*event);
        // Only repainted, not wrapped again, in contrast to the style changes further down.
        guarded([&] { m_engine->InvalidateRange(SelectionPosition(e.start), SelectionPosition(e.end)); });
        w.onDecorationChanged(e.start, e.end);
        return;
    }
    default:
        break;
    }
    if (const MouseOperation operation = mouseOperation(type)) {
        const auto& e = static_cast<const SciMouseEvent&>(*event);
        (w.*operation)(pointOf(e), e.position, modifiers(e.modifiers));
        return;
    }
    switch (type) {
    case EngineEvent::FocusIn: w.onFocusIn(); return;
    case EngineEvent::FocusOut: w.onFocusOut(); return;
    case DocEvent::FindResultsScanned:
    case DocEvent::MarksScanned:
    case DocEvent::WordUnderCaretScanned:
        // All three scans restart the bar's marks timer before their own watcher call.
        m_verticalBar->restartMarksTimer();
        if (type == DocEvent::FindResultsScanned)
            w.onHighlightFound();
        else if (type == DocEvent::MarksScanned)
            w.onHighlightMarked();
        else
            w.onHighlightWordUnderCaret();
        return;
    case EngineEvent::HoverEnter:
    case EngineEvent::HoverLeave: {
        const auto& e = static_cast<const SciHoverEvent&>(*event);
        if (type == EngineEvent::HoverEnter)
            w.onHoverEnter(QPoint(e.x, e.y), e.position);
        else
            w.onHoverLeave(QPoint(e.x, e.y), e.position);
        return;
    }
    case EngineEvent::MacroRecord: {
        const auto& e = static_cast<const SciMacroRecordEvent&>(*event);
        w.onMacroRecorded(e.message, e.wParam, e.lParam);
        return;
    }
    case SciMarginClickEvent::TypeId: {
        const auto& e = static_cast<const SciMarginClickEvent&>(*event);
        w.onMarginClicked(e.margin, int(e.line), modifiers(e.modifiers));
        return;
    }
    case DocEvent::MarkerAdded:
    case DocEvent::MarkerDeleted:
    case DocEvent::MarginStyleChanged:
    case DocEvent::MarginTextChanged: {
        const int line = static_cast<const SciMarginChangeEvent&>(*event).line;
        if (type == DocEvent::MarkerAdded)
            w.onMarginMarkerAdded(line);
        else if (type == DocEvent::MarkerDeleted)
            w.onMarginMarkerRemoved(line);
        else if (type == DocEvent::MarginStyleChanged)
            w.onMarginStyleChanged(line);
        else
            w.onMarginTextChanged(line);
        return;
    }
    case SciNavigateEvent::TypeId: {
        const auto& e = static_cast<const SciNavigateEvent&>(*event);
        w.onNavigated(e.caret, e.first, e.last);
        return;
    }
    case PaintEventType::Paint: w.onPainted(); return;
    case TypingEvent::Pasted: {
        const auto& e = static_cast<const SciPasteEvent&>(*event);
        w.onPasted(e.position, e.length);
        return;
    }
    case DocEvent::SaveStateChanged:
        w.onSaveStateChanged(static_cast<const SciSaveStateChangeEvent&>(*event).dirty);
        return;
    case DocEvent::AttributesChanged:
    case DocEvent::StylesChanged: {
        const auto& e = static_cast<const SciSchemeChangeEvent&>(*event);
        // A new style can change the width of text, so the layout is renewed and wrapped before
        // the range is repainted, and the watcher is told when all of that is done.
        guarded([&] {
            m_engine->displayLines().restyled();
            m_engine->RewrapText(e.start, e.end);
            // Negative bounds stand for the ends of the document: (-1, -1) repaints from 0 to
            // Length(). RewrapText() above receives the bounds unchanged.
            m_engine->InvalidateRange(SelectionPosition(std::max<int64_t>(0, e.start)),
                                      SelectionPosition(e.end < 0 ? m_engine->document()->Length() : e.end));
        });
        if (type == DocEvent::AttributesChanged)
            w.onSchemeAnsiStyleChanged(e.start, e.end);
        else
            w.onSchemeScopeChanged(e.start, e.end);
        return;
    }
    case DocEvent::FoldChanged:
        // The engine takes in the new fold levels first, so the watcher sees them applied.
        guarded([&] { m_engine->FoldLevelsChanged(); });
        w.onSchemeFoldChanged();
        return;
    case DocEvent::OutlineChanged: w.onSchemeOutlineChanged(); return;
    case DocEvent::PairChanged: w.onSchemePairChanged(); return;
    case DocEvent::ScrollbarMarksSet:
    case DocEvent::ScrollbarMarksRemoved:
        // These records concern the bar alone and are not passed to the watcher.
        m_verticalBar->restartMarksTimer();
        return;
    case PaintEventType::ShownLinesChange: {
        const auto& e = static_cast<const SciShownLinesChangeEvent&>(*event);
        w.onShownLinesChanged(int(e.topLine), int(e.lineEnd));
        return;
    }
    case DocEvent::TextChanged: {
        const auto& e = static_cast<const SciTextChangeEvent&>(*event);
        w.onTextChanged(e.position, e.inserted, e.deleted, int(e.linesAdded));
        return;
    }
    case DocEvent::TextMultiChanged: {
        const auto& e = static_cast<const SciTextMultiChangeEvent&>(*event);
        // The line change is a difference and may be negative: from 10 lines to 7 gives -3.
        w.onTextMultiChanged(e.start, e.end, e.inserted, e.deleted, int(e.linesAfter - e.linesBefore), e.count);
        return;
    }
    case DocEvent::TryModifyReadOnly: w.onTryModifyReadOnly(); return;
    case SciCallTipClickEvent::TypeId: w.onCallTipClicked(static_cast<const SciCallTipClickEvent&>(*event).place); return;
    case EngineEvent::Zoom: w.onZoomed(static_cast<const SciZoomEvent&>(*event).zoom); return;
    default:
        break;
    }
    w.onEvent(event);
}
