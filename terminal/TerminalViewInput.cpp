// The terminal view's input and output: text sent to the session (with its size check and the
// safe forms of pasting), typed keys and mouse events handed to the session thread, the
// session's window requests and the cache its reports read.
#include "editor/EngineMessages.h"
#include "terminal/TerminalView.h"

#include "terminal/ScreenLocator.h"
#include "terminal/SessionRequests.h"
#include "terminal/SuperSession.h"
#include "view/EngineEditBase.h"
#include "view/EngineQt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QTextCodec>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Counted in bytes as handed to sendBytes, before any conversion: 10000 bytes go out without a
// question, 10001 ask first.
constexpr int MaxQuietSend = 10000;

// One active mode is enough, and a locator mode other than 0 counts too. forwardMouse uses the
// answer to decide whether the editor still gets the event.
bool anyMouseTracking(TerminalEmulator& terminal)
{
    return terminal.mode(TerminalEmulator::X10Mouse) || terminal.mode(TerminalEmulator::NormalMouse)
        || terminal.mode(TerminalEmulator::HighlightMouse) || terminal.mode(TerminalEmulator::ButtonEventMouse)
        || terminal.mode(TerminalEmulator::AnyEventMouse) || terminal.locatorMode() != 0;
}

// forwardKey swallows these keys before it scrolls to the caret. A key not listed here counts as
// typed, so it moves the view and reaches the session.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- Text helpers ----

QString expandAutoExecution(const QString& text)
{
    // One pass from left to right, and what a replacement yields is not read again. The four
    // characters a, backslash, n, b become a, line feed, b. A doubled backslash has no case of its
    // own: backslash, backslash, n gives one backslash and a line feed, because the second
    // backslash starts an escape.
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The end check comes first so that the lookup of the following character stays inside the
        // text; a backslash in last place is copied as it is.
        if (c != QLatin1Char('\\') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        char replaced = 0;
        // A separate flag is needed because the replacement for \0 is itself zero, so the value of
        // replaced cannot tell a match from none.
        bool known = true;
        switch (text.at(i + 1).unicode()) {
        case 'b': replaced = '\b'; break;
        case 't': replaced = '\t'; break;
        case 'a': replaced = '\a'; break;
        case 'n': replaced = '\n'; break;
        case 'v': replaced = '\v'; break;
        case 'f': replaced = '\f'; break;
        case 'r': replaced = '\r'; break;
        case '0': replaced = '\0'; break;
        default: known = false; break;
        }
        if (known) {
            out += QChar(replaced);
            // Together with the loop's own step this passes both the backslash and its letter.
            ++i;
        } else {
            // Just the backslash is copied here. The next turn handles the character after it, so
            // an unknown pair such as \q comes out unchanged.
            out += c;
        }
    }
    return out;
}

// Drops the ESC byte alone and keeps what followed it: an ESC[201~ inside pasted text becomes the
// plain characters [201~ and does not end a bracketed paste early.
QByteArray withoutEscapes(const QByteArray& bytes)
{
    QByteArray out = bytes;
    out.replace('\x1b', QByteArray());
    return out;
}

// True for bytes below 0x20 other than tab, carriage return and line feed, and for 0x7f. A text
// with ESC (0x1b) or 0x03 gives true, "ls" with a line feed gives false.
bool hasUnsafeControls(const QByteArray& bytes)
{
    for (const char c : bytes) {
        // char may be signed: the UTF-8 byte 0xC3 would then be -61 and pass as smaller than 0x20.
        // As uchar it is 195.
        const auto u = uchar(c);
        if ((u < 0x20 && u != '\t' && u != '\r' && u != '\n') || u == 0x7f)
            return true;
    }
    return false;
}

// ---- Sending ----

bool TerminalView::confirm(const QString& title, const QString& text)
{
    // No is the default button, and anything but an explicit Yes counts as a refusal.
    return QMessageBox::warning(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TerminalView::sendText(const QString& text)
{
    // The text is encoded with the session's own codec, so sendBytes finds the same codec and
    // converts nothing again. UTF-8 stands in when the session has none.
    SuperSession* current = session();
    if (text.isEmpty() || current == nullptr)
        return;
    QTextCodec* codec = current->codec();
    if (codec == nullptr)
        codec = QTextCodec::codecForName("UTF-8");
    sendBytes(codec, codec->fromUnicode(text));
}

void TerminalView::sendBytes(QTextCodec* codec, const QByteArray& bytes)
{
    // codec names the encoding the bytes are in now, not the one the session wants; without it
    // they could not be converted, so nothing is sent.
    if (codec == nullptr || bytes.isEmpty())
        return;
    // The size includes the marks of a bracketed paste, 6 bytes on each side: 9990 bytes without
    // ESC arrive here as 10002 and bring up the question.
    if (bytes.size() > MaxQuietSend
        && !confirm(tr("Warning"), tr("You are sending a high amount of text.\nDo you want to continue?")))
        return;
    // Comes after the question, so a refused send leaves the view where the user had scrolled it.
    send(Message::revealTerminalCaret);
    QByteArray out = bytes;
    // Fetched after the question, whose dialog runs an event loop in which the session's state can
    // change.
    SuperSession* current = session();
    QTextCodec* target = current != nullptr ? current->codec() : nullptr;
    // Goes through Unicode just when the codecs differ: the Latin-1 byte 0xE9 becomes 0xC3 0xA9
    // for a UTF-8 session. With the same codec the bytes stay untouched, where a round trip could
    // replace invalid ones.
    if (target != nullptr && target != codec)
        out = target->fromUnicode(codec->toUnicode(bytes));
    emit write(out);
}

void TerminalView::pasteBytes(const QByteArray& bytes)
{
    SuperSession* current = session();
    if (current == nullptr || bytes.isEmpty())
        return;
    // The bytes are in the view's encoding, which may differ from the session's; sendBytes does
    // the conversion.
    QTextCodec* codec = textCodec() != nullptr ? textCodec() : QTextCodec::codecForName("UTF-8");
    if (current->terminal().bracketedPasteMode()) {
        // The marks tell the program that the text was pasted, not typed. ESC is taken out of the
        // text before they are added, since the marks themselves begin with it.
        sendBytes(codec, QByteArray("\x1b[200~") + withoutEscapes(bytes) + QByteArray("\x1b[201~"));
        return;
    }
    // Without bracketed paste the program sees the bytes as typed keys. A paste that also exceeds
    // MaxQuietSend asks twice, here and again in sendBytes.
    if (hasUnsafeControls(bytes)
        && !confirm(tr("Paste"), tr("The text holds control characters, which the remote side may take as "
                                    "commands or keys.\nDo you want to paste it?")))
        return;
    sendBytes(codec, bytes);
}

// ---- Input ----

bool TerminalView::eventFilter(QObject* watched, QEvent* event)
{
    // Keys, focus and input method events are watched on the editor, size, painting and the mouse
    // on its viewport. For keys and mouse events the result of forwardKey or forwardMouse is
    // final, and the base filter does not see them.
    if (watched == editor()) {
        if (event->type() == QEvent::KeyPress)
            return forwardKey(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The session reports it to programs that asked for focus events (mode 1004).
            if (SuperSession* current = session())
                emit current->asyncMessage(SessionRequests::FocusChanged, event->type() == QEvent::FocusIn, QVariant());
        }
        // Sends the committed text alone; a composition still in progress has an empty commit
        // string, which sendText drops. Returning true keeps the editor from inserting the text
        // itself.
        if (event->type() == QEvent::InputMethod && session() != nullptr) {
            sendText(static_cast<QInputMethodEvent*>(event)->commitString());
            return true;
        }
    } else if (watched == editor()->viewport()) {
        switch (event->type()) {
        case QEvent::Resize:
            scheduleScreenFit();
            break;
        case QEvent::Paint:
            // A new font or zoom can change the cell size without resizing the viewport, so
            // painting is where it gets noticed. The fit is merely scheduled here, not done during
            // the paint.
            fitScreenToNewCells();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            return forwardMouse(event);
        default:
            break;
        }
    }
    return TextView::eventFilter(watched, event);
}

bool TerminalView::scrollHistoryByKey(const QKeyEvent* event)
{
    // The keypad flag is ignored so that the keypad's own paging keys work too. Shift must be the
    // one other modifier: Ctrl+Shift+Home goes on to the session.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
        return false;
    constexpr int Vertical = 2;
    const qlonglong value = send(Message::scrollValue, Vertical).toLongLong();
    // At least 1, so that a page step of 0 still moves the view.
    const qlonglong page = std::max(1, send(Message::scrollBarPageStep, Vertical).toInt());
    const qlonglong last = send(Message::scrollBarMaximum, Vertical).toLongLong();
    qlonglong target = 0;
    switch (event->key()) {
    case Qt::Key_PageUp: target = value - page; break;
    case Qt::Key_PageDown: target = value + page; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = last; break;
    default: return false;
    }
    // Paging may overshoot either end: from value 30 with a page of 50 the target is -20 and
    // becomes 0.
    send(Message::setScrollValue, Vertical, std::clamp<qlonglong>(target, 0, last));
    return true;
}

bool TerminalView::forwardKey(QKeyEvent* event)
{
    // The history is read with Shift+PageUp, PageDown, Home and End; the session hears nothing.
    if (scrollHistoryByKey(event))
        return true;
    // Without a session the result is false and the editor handles the key itself.
    SuperSession* current = session();
    if (current == nullptr)
        return false;
    const int key = event->key();
    // A modifier pressed on its own types nothing: the view stays where the history was read.
    if (isModifierKey(key))
        return true;
    send(Message::revealTerminalCaret);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QString text = event->text();
    // Queued on the session object, so typeKey runs in that object's thread and keys arrive in the
    // order typed. The lambda holds copies because the event is gone by then.
    QMetaObject::invokeMethod(current, [current, key, modifiers, text] { current->typeKey(key, modifiers, text); },
                              Qt::QueuedConnection);
    return true;
}

bool TerminalView::forwardMouse(QEvent* event)
{
    const bool wheel = event->type() == QEvent::Wheel;
    // Exactly one of the two pointers is set, and the lines below choose by wheel. The casts rely
    // on eventFilter passing mouse and wheel events only.
    const auto* mouseEvent = wheel ? nullptr : static_cast<QMouseEvent*>(event);
    const auto* wheelEvent = wheel ? static_cast<QWheelEvent*>(event) : nullptr;
    const QPoint global = wheel ? wheelEvent->globalPosition().toPoint() : mouseEvent->globalPos();
    // Recorded before the session check and the Shift rule, so the locator knows the pointer even
    // when nothing is sent.
    m_locator->setPointer(global, wheel ? wheelEvent->buttons() : mouseEvent->buttons());
    SuperSession* current = session();
    if (current == nullptr)
        return false;
    const QPointF at = wheel ? wheelEvent->position() : mouseEvent->localPos();
    const int row = send(Message::terminalRowAt, at).toInt();
    const int column = send(Message::terminalColumnAt, at).toInt();
    // With mouse reports on, the remote side owns the mouse; Shift keeps clicks and drags here
    // for selecting, and the remote side hears nothing of them.
    const Qt::KeyboardModifiers modifiers = wheel ? wheelEvent->modifiers() : mouseEvent->modifiers();
    // The wheel is exempt: with Shift held it is still emitted below, while a click or drag is
    // not.
    const bool local = !wheel && (modifiers & Qt::ShiftModifier);
    if (!local)
        emit mouse(mouseEvent, wheelEvent, row, column);
    const bool tracking = anyMouseTracking(current->terminal()) && !(modifiers & Qt::ShiftModifier);
    // On the alternate screen the wheel is the remote side's (as cursor keys) too.
    const bool alternate = current->terminal().mode(TerminalEmulator::OnAlternateScreen);
    // True keeps the event from the editor. A plain click with tracking off is emitted and still
    // selects text here; with tracking on it is emitted and goes no further.
    return tracking || (wheel && alternate);
}

void TerminalView::forwardMouseToSession(const QMouseEvent* mouseEvent, const QWheelEvent* wheelEvent, int row, int column)
{
    SuperSession* current = session();
    if (current == nullptr)
        return;
    // The events die with this call: the session thread gets copies.
    std::shared_ptr<QMouseEvent> mouseCopy;
    std::shared_ptr<QWheelEvent> wheelCopy;
    if (mouseEvent != nullptr)
        mouseCopy = std::make_shared<QMouseEvent>(mouseEvent->type(), mouseEvent->localPos(), mouseEvent->windowPos(),
                                                  mouseEvent->screenPos(), mouseEvent->button(), mouseEvent->buttons(),
                                                  mouseEvent->modifiers());
    if (wheelEvent != nullptr)
        wheelCopy = std::make_shared<QWheelEvent>(wheelEvent->position(), wheelEvent->globalPosition(), wheelEvent->pixelDelta(),
                                                  wheelEvent->angleDelta(), wheelEvent->buttons(), wheelEvent->modifiers(),
                                                  wheelEvent->phase(), wheelEvent->inverted());
    if (!mouseCopy && !wheelCopy)
        return;
    // The shared pointers are captured by value, so the copies live until the queued call has run.
    // The one not set reaches mouseReport as null.
    QMetaObject::invokeMethod(current, [current, mouseCopy, wheelCopy, row, column] {
        current->terminal().mouseReport(mouseCopy.get(), wheelCopy.get(), row, column);
    }, Qt::QueuedConnection);
}

// ---- Window requests ----

namespace {

// The main window the session's window requests act on.
QWidget* requestedWindow(QWidget* fallback)
{
    // Null when no window of the application is active; the window that holds the view is used
    // then.
    QWidget* active = QApplication::activeWindow();
    return active != nullptr ? active->window() : fallback->window();
}

} // namespace

void TerminalView::moveWindow(const QPoint& position)
{
    // A session obeys only while its view has the focus, so one in the background cannot move the
    // window.
    if (hasViewFocus())
        requestedWindow(this)->move(position);
}

void TerminalView::applyWindowState(int state)
{
    if (!hasViewFocus())
        return;
    QWidget* window = requestedWindow(this);
    const QRect available = window->screen() != nullptr ? window->screen()->availableGeometry() : QRect();
    switch (state) {
    case 0: window->showFullScreen(); break;
    case 1: window->lower(); break;
    // State 2 fills the height and keeps width and x, state 3 does the same across. With 1920 by
    // 1040 available, a window of 800 by 600 at (100, 50) is asked to become 800 by 1040 at (100,
    // 0).
    case 2:
        window->resize(window->width(), available.height());
        window->move(window->x(), 0);
        break;
    case 3:
        window->resize(available.width(), window->height());
        window->move(0, window->y());
        break;
    case 4: window->showMaximized(); break;
    case 5: window->showMinimized(); break;
    case 6: window->showNormal(); break;
    case 7: window->raise(); break;
    case 8:
        if (window->isFullScreen())
            window->showNormal();
        else
            window->showFullScreen();
        break;
    default: break;
    }
}

// ---- What reports read ----

void TerminalView::resizeEvent(QResizeEvent* event)
{
    // The base class goes first, so the locator reads the geometry after its handling of the new
    // size.
    TextView::resizeEvent(event);
    refreshLocator();
}

void TerminalView::fitScreenToNewCells()
{
    EngineQt* engine = editor()->engine();
    if (session() != nullptr && QSizeF(engine->viewStyle().spaceWidth, engine->LineHeight()) != m_fitCell)
        scheduleScreenFit();
}

void TerminalView::scheduleScreenFit()
{
    // Several resizes and paints before the timer fires end in one fit. The zero timer lets the
    // current event finish first.
    if (m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(0, this, &TerminalView::fitScreenToView);
}

void TerminalView::fitScreenToView()
{
    // Cleared before the early returns below; left set, it would block every later fit.
    m_fitPending = false;
    SuperSession* current = session();
    if (current == nullptr || !editor()->isVisible())
        return;
    EngineQt* engine = editor()->engine();
    const QRectF text = engine->GetTextRectangle();
    const double height = engine->LineHeight();
    const double width = engine->viewStyle().spaceWidth;
    // Stored before the size check: otherwise a view too small for one cell would schedule a fit
    // again at each paint.
    m_fitCell = QSizeF(width, height);
    // A view not laid out yet has no size to give.
    if (text.width() < width || text.height() < height)
        return;
    // Partial cells are cut off: a text area of 805 by 610 with cells of 8 by 17 gives 100 columns
    // and 35 rows. A height of 20 gives 1 row, raised to 2.
    const int rows = std::max(2, int(text.height() / height));
    const int columns = std::max(1, int(text.width() / width));
    // Compared with what was last asked for, not with the session's current size, so the same
    // request is not repeated while an answer is pending.
    if (rows == m_askedRows && columns == m_askedColumns)
        return;
    m_askedRows = rows;
    m_askedColumns = columns;
    m_revealAfterResize = true;
    emit current->asyncMessage(SessionRequests::ResizeScreen, rows, columns);
}

void TerminalView::wrapAtScreenWidth()
{
    // Below 1 there is no usable screen width, and the wrapping stays as it is.
    if (m_columns < 1)
        return;
    setWrapColumn(m_columns);
    setWrapMode(Orsk::CharWrap);
}

void TerminalView::refreshLocator()
{
    EngineQt* engine = editor()->engine();
    QWidget* viewport = editor()->viewport();
    ScreenLocator::Cells cells;
    cells.height = engine->LineHeight();
    cells.width = engine->viewStyle().spaceWidth;
    // Half a line down lies within the topmost visible row, clear of its edges.
    const int topRow = send(Message::terminalRowAt, QPointF(1, cells.height / 2)).toInt();
    const double left = engine->TextStart() - engine->DocumentPointFromView(QPointF(0, 0)).x();
    cells.origin = QPointF(viewport->mapToGlobal(QPoint(0, 0))) + QPointF(left, -topRow * cells.height);
    cells.rows = m_rows;
    cells.columns = m_columns;
    m_locator->setCells(cells);

    ScreenLocator::Window window;
    QWidget* top = this->window();
    // A widget without a parent window is its own window(), so a view standing alone reports none.
    window.present = top != this;
    window.minimised = top->isMinimized();
    window.position = top->pos();
    window.size = top->size();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.screenSize = screen->size();
    m_locator->setWindow(window);

    m_locator->setCaretBlinks(option("text.caretBlink", true).toBool());

    // The engine's message asks for the foreground with true: the locator keeps the side.
    for (const char* style : {"", "text.default", "line.caret", "text.selection"})
        for (bool background : {false, true})
            m_locator->setStyleColor(style, background,
                                     send(Message::styleColor, QByteArray(style), !background).value<QColor>());
}

