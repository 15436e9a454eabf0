/*
 * Connects the editing engine to Qt: messages enter through message, run guarded against failures
 * and fall through WndProc to the base engine, which calls back into the overrides here for
 * clipboard, drags, timers and scroll bars. Events travel the other way, into a queue whose first
 * record raises sciEventAdded. The scroll area is held by a guarded pointer, so the hooks that use
 * it check it for null first. Copy, paste and drag share one set of MIME helpers, and both timers
 * go through switchTimer.
 */
#include "view/EngineQt.h"

#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "editor/EngineMessages.h"
#include "view/CallTipWindow.h"
#include "view/ClipboardText.h"
#include "view/SciScrollbar.h"
#include "widgets/ScrollBar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace {

// The direct-call function of message 2184: the same message entry as send, on the engine given.
void directCall(QVariant* result, EngineQt* engine, int message, const QVariant* wParam, const QVariant* lParam)
{
    // Either argument pointer may be null and then stands for an invalid QVariant; a null result
    // pointer discards the answer. Going through message keeps the failure guard and the thread
    // assertion for direct callers too.
    const QVariant answer = engine->message(message, wParam ? *wParam : QVariant(), lParam ? *lParam : QVariant());
    if (result)
        *result = answer;
}

QByteArray windowsMimeName(const char* format)
{
    return QByteArray("application/x-qt-windows-mime;value=\"") + format + '"';
}

} // namespace

const char* const EngineQt::LineFormat = "DravikLineSelect";
const char* const EngineQt::LineFormatMsdev = "MSDEVLineSelect";
const char* const EngineQt::LineFormatTag = "VisualStudioEditorOperationsLineCutCopyClipboardTag";
// Spelled out because it is a constant; the constructor asserts that it equals what
// windowsMimeName builds from LineFormatTag, so the two must change together.
const char* const EngineQt::LineFormatWindowsMime =
    "application/x-qt-windows-mime;value=\"VisualStudioEditorOperationsLineCutCopyClipboardTag\"";
const char* const EngineQt::ColumnFormat = "DravikColumnSelect";
const char* const EngineQt::ColumnFormatMsdev = "MSDEVColumnSelect";
const char* const EngineQt::ColumnFormatWindowsMime = "application/x-qt-windows-mime;value=\"MSDEVColumnSelect\"";

EngineQt::EngineQt(QAbstractScrollArea* scrollArea)
    : QObject(scrollArea), m_scrollArea(scrollArea), m_queue(std::make_unique<EngineEventQueue>())
{
    Q_ASSERT(windowsMimeName(LineFormatTag) == LineFormatWindowsMime);
    Q_ASSERT(windowsMimeName(ColumnFormatMsdev) == ColumnFormatWindowsMime);
    if (scrollArea)
        mainWindow().setWidget(scrollArea->viewport());
}

EngineQt::~EngineQt()
{
    // No pool thread may post into a queue that is going away.
    DetachFromDocument();
    // The timers and modes are ended here, while this object is still a complete EngineQt: once
    // this destructor is over, virtual calls no longer reach the overrides of this class.
    SetTicking(false);
    SetIdle(false);
    CancelModes();
}

QVariant EngineQt::message(int message, const QVariant& wParam, const QVariant& lParam)
{
    Q_ASSERT_X(QThread::currentThread() == thread(), "EngineQt::message", "editor messages run on the GUI thread");
    // The answer is assigned only if WndProc returns, so an operation that fails partway leaves
    // the int 0 set here.
    QVariant answer(int(0));
    runGuarded([&] { answer = WndProc(message, wParam, lParam); });
    return answer;
}

QVariant EngineQt::WndProc(int message, const QVariant& wParam, const QVariant& lParam)
{
    switch (Message(message)) {
    // This address and the one from directObject belong together: a caller fetches both once, then
    // calls the function with the object as its engine argument.
    case Message::directFunction:
        return qulonglong(reinterpret_cast<quintptr>(&directCall));
    case Message::directObject:
        return qulonglong(reinterpret_cast<quintptr>(this));
    case Message::grabFocus:
        if (m_scrollArea)
            m_scrollArea->setFocus(Qt::OtherFocusReason);
        return int(0);
    default:
        return EngineBase::WndProc(message, wParam, lParam);
    }
}

// Takes the same steps as the destructor but leaves the document attached, so events can still be
// posted afterwards.
void EngineQt::StopActivity()
{
    SetTicking(false);
    SetIdle(false);
    CancelModes();
}

void EngineQt::RestartScrollMarks()
{
    // Does nothing when there is no scroll area or its vertical bar is of another class, since the
    // cast then gives null.
    if (auto* bar = qobject_cast<SciScrollbar*>(ScrollBarObject(0)))
        bar->restartMarksTimer();
}

double EngineQt::VerticalScrollSpan() const
{
    if (!m_scrollArea)
        return 0;
    const Qt::ScrollBarPolicy policy = m_scrollArea->verticalScrollBarPolicy();
    // The policy is forced on only for the measurement and put back right after, so the width is
    // that of a shown bar even when the bar is currently hidden.
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const int width = m_scrollArea->verticalScrollBar()->sizeHint().width();
    m_scrollArea->setVerticalScrollBarPolicy(policy);
    return width;
}

bool EngineQt::IsScrollBarAuto(int horizontal) const
{
    if (!m_scrollArea)
        return false;
    const Qt::ScrollBarPolicy policy =
        horizontal == 1 ? m_scrollArea->horizontalScrollBarPolicy() : m_scrollArea->verticalScrollBarPolicy();
    return policy == Qt::ScrollBarAsNeeded;
}

ScrollBar* EngineQt::ScrollBarObject(int horizontal) const
{
    if (!m_scrollArea)
        return nullptr;
    // Null also when the installed bar is a plain Qt one, so callers must check the result even
    // with a scroll area present.
    return qobject_cast<ScrollBar*>(horizontal == 1 ? m_scrollArea->horizontalScrollBar()
                                                    : m_scrollArea->verticalScrollBar());
}

bool EngineQt::IsScrollBarVisible(int horizontal) const
{
    const ScrollBar* bar = ScrollBarObject(horizontal);
    // Only the vertical bar can count as visible under the always-on policy, which matches
    // SetScrollBarVisible: it uses that policy for the vertical bar of a terminal and never for
    // the horizontal one.
    const bool always = m_scrollArea && horizontal != 1 && m_scrollArea->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    return bar && (IsScrollBarAuto(horizontal) || always) && bar->isVisible();
}

void EngineQt::SetScrollBarVisible(int horizontal, bool visible)
{
    if (!m_scrollArea)
        return;
    // A terminal's screen takes its columns from the room beside the vertical bar: shown for
    // good, the bar takes no column from the screen when the history starts.
    const Qt::ScrollBarPolicy shown =
        horizontal != 1 && viewMode() == ViewMode::Terminal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
    const Qt::ScrollBarPolicy policy = visible ? shown : Qt::ScrollBarAlwaysOff;
    if (horizontal == 1)
        m_scrollArea->setHorizontalScrollBarPolicy(policy);
    else
        m_scrollArea->setVerticalScrollBarPolicy(policy);
}

void EngineQt::Paste() { paste(QClipboard::Clipboard); }

void EngineQt::ClaimSelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Platforms without a selection clipboard, such as Windows, leave here before anything is
    // copied.
    if (!clipboard || !clipboard->supportsSelection() || selection().IsEmpty(true))
        return;
    // A select-all in a huge document would copy all of it on every selection change.
    int64_t selected = 0;
    // Sums the lengths of all ranges, so many small selections count together against the limit. A
    // total of exactly 16 MiB is still copied.
    for (const SelectionRange& range : selection().ranges)
        selected += range.End().Position() - range.Start().Position();
    if (selected > MaxSelectionClaim)
        return;
    ClipboardText text;
    CopySelection(text);
    copyToClipboard(text, QClipboard::Selection);
}

void EngineQt::PostEvent(const SharedEvent& event)
{
    // post has released its lock by the time the signal is emitted, so a receiver may call take at
    // once. The signal is emitted on the posting thread, which may be a pool thread.
    if (m_queue->post(event))
        emit sciEventAdded();
}

void EngineQt::ContainerChangePending()
{
    // One flush per burst of changes; whichever comes first, this or a paint, posts the
    // reasons, and the other finds none left.
    if (m_containerFlushQueued)
        return;
    m_containerFlushQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before posting, so a change that arises while the reasons are posted can
            // queue another flush. With this as the context object, Qt drops the queued call if
            // the engine is destroyed first.
            m_containerFlushQueued = false;
            PostContainerChange();
        },
        Qt::QueuedConnection);
}

void EngineQt::CopyToClipboard(const ClipboardText& text) { copyToClipboard(text, QClipboard::Clipboard); }

// The returned object has no parent: the caller must hand it to a clipboard or a drag, which then
// owns it.
QMimeData* EngineQt::mimeDataFor(const QByteArray& bytes, int flags, bool withLineFormats) const
{
    auto* data = new QMimeData;
    data->setText(document()->DecodeBytes(bytes.constData(), bytes.size()));
    if (withLineFormats && (flags & ClipboardText::LineCopy)) {
        // The mere presence of a format is the mark, so its data stays empty. The names with the
        // Windows MIME wrapper are recognised when reading but not written here.
        for (const char* format : {LineFormat, LineFormatMsdev, LineFormatTag})
            data->setData(QString::fromLatin1(format), QByteArray());
    }
    if (flags & ClipboardText::Rectangular) {
        for (const char* format : {ColumnFormat, ColumnFormatMsdev})
            data->setData(QString::fromLatin1(format), QByteArray());
    }
    return data;
}

void EngineQt::copyToClipboard(const ClipboardText& text, QClipboard::Mode mode)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    clipboard->clear(mode);
    QMimeData* data = mimeDataFor(text.toByteArray(), text.flags, true);
    // Receivers can add or change formats here, before setMimeData passes ownership to the
    // clipboard.
    emit aboutToCopy(data);
    clipboard->setMimeData(data, mode);
}

bool EngineQt::isLineCopy(const QMimeData* data)
{
    if (!data)
        return false;
    for (const QString& format : data->formats()) {
        // The program's own name is matched anywhere in the format, so a platform wrapper around
        // it is accepted as well; the foreign names must match exactly.
        if (format.contains(QLatin1String(LineFormat)) || format == QLatin1String(LineFormatMsdev)
            || format == QLatin1String(LineFormatTag) || format == QLatin1String(LineFormatWindowsMime))
            return true;
    }
    return false;
}

bool EngineQt::isColumnBlock(const QMimeData* data)
{
    if (!data)
        return false;
    for (const QString& format : data->formats()) {
        if (format.contains(QLatin1String(ColumnFormat)) || format == QLatin1String(ColumnFormatMsdev)
            || format == QLatin1String(ColumnFormatWindowsMime))
            return true;
    }
    return false;
}

QByteArray EngineQt::clipboardBytes(const QMimeData* data) const
{
    if (!data)
        return QByteArray();
    // Zero characters become spaces before encoding: in UTF-16 and UTF-32 most units hold a zero
    // byte that belongs to the character.
    QString text = data->text();
    // In UTF-16LE the letter A is the bytes 41 00; replacing zeros after encoding would turn it
    // into 41 20, a different character.
    text.replace(QChar(0), QLatin1Char(' '));
    return document()->charset->FromUnicode(text);
}

void EngineQt::paste(QClipboard::Mode mode)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    const QMimeData* data = clipboard->mimeData(mode);
    // The marks and the bytes are all read before aboutToPaste is emitted, because a receiver may
    // change the clipboard and the data pointer belongs to it. Null data gives no marks and an
    // empty text.
    const bool line = isLineCopy(data);
    const bool column = isColumnBlock(data);
    const QByteArray bytes = clipboardBytes(data);
    emit aboutToPaste(bytes);
    PasteText(bytes.constData(), bytes.size(), line, column);
}

bool EngineQt::DragThreshold(const QPointF& a, const QPointF& b) const
{
    const int distance = QApplication::startDragDistance();
    // Each axis is tested alone and truncated to whole pixels: with a distance of 10, a move of
    // 10.9 does not start a drag and one of 11 does, while 10 across and 10 down together do not.
    return std::abs(int(a.x() - b.x())) > distance || std::abs(int(a.y() - b.y())) > distance;
}

void EngineQt::StartDrag()
{
    setDragState(2);
    // Set before exec, which returns only when the drag has ended: a drop back into this editor is
    // handled meanwhile and can clear the flag, and finishDrag reads it afterwards.
    setDragOutPending(true);
    Qt::DropAction result = Qt::IgnoreAction;
    if (!dragText().isEmpty() && m_scrollArea) {
        const int flags = selection().IsRectangular() ? ClipboardText::Rectangular : 0;
        QMimeData* data = mimeDataFor(dragText(), flags, false);
        auto* drag = new QDrag(m_scrollArea);
        drag->setMimeData(data);
        result = drag->exec(Qt::CopyAction | Qt::MoveAction);
    }
    // Also reached when there was no text to drag, with IgnoreAction, so the drag state set above
    // is reset on every path.
    finishDrag(result);
}

void EngineQt::finishDrag(Qt::DropAction result)
{
    // A copy or a cancelled drag leaves the selection alone. The pending flag must be read before
    // it is reset below.
    if (result == Qt::MoveAction && dragOutPending())
        ClearSelection();
    setDragOutPending(false);
    setDragState(0);
    SetDragPosition(SelectionPosition());
}

void EngineQt::switchTimer(std::unique_ptr<QTimer>& timer, bool on, int interval, void (EngineQt::*slot)())
{
    // The pointer itself is the on state. Switching on a running timer returns here, so repeated
    // calls do not restart its interval and delay the next timeout.
    if (on == (timer != nullptr))
        return;
    if (on) {
        timer = std::make_unique<QTimer>();
        connect(timer.get(), &QTimer::timeout, this, slot);
        timer->start(interval);
    } else {
        timer->stop();
        timer->disconnect(this);
        timer.reset();
    }
}

void EngineQt::SetTicking(bool on) { switchTimer(m_tickTimer, on, 100, &EngineQt::tick); }

bool EngineQt::SetIdle(bool on)
{
    // A zero interval fires whenever the event loop has nothing else to do.
    switchTimer(m_idleTimer, on, 0, &EngineQt::onIdle);
    return true;
}

void EngineQt::SetMouseCapture(bool on)
{
    // Turning capture off skips the question and always succeeds. Turning it on asks the base
    // engine directly, past this class's own message handling.
    m_mouseCapture = on && EngineBase::WndProc(int(Message::isMouseCaptureAllowed), {}, {}).toBool();
}

namespace {

bool hasVisibleChild(const QWidget* widget)
{
    // Only direct children are looked at, and a hidden one does not count, so a closed popup that
    // still exists does not prevent pixel scrolling.
    for (const QObject* child : widget->children())
        if (child->isWidgetType() && static_cast<const QWidget*>(child)->isVisible())
            return true;
    return false;
}

} // namespace

void EngineQt::RedrawScrolled(int64_t lines)
{
    QWidget* viewport = m_scrollArea ? m_scrollArea->viewport() : nullptr;
    // A call tip or list over the text stays where it is, so the pixels under it must not move;
    // a fractional line height would leave the moved lines off their pixel rows.
    const double lineHeight = LineHeight();
    // A jump of a full page or more leaves no row worth moving. With a line height of 16,
    // scrolling by 3 lines moves the pixels by -48, that is up, and exposes a strip 48 pixels high
    // at the bottom.
    if (!viewport || lines == 0 || std::abs(lines) >= LinesOnScreen(false) || hasVisibleChild(viewport)
        || lineHeight != std::floor(lineHeight)) {
        Redraw();
        return;
    }
    // Giving the rectangle keeps children in place; areas already waiting for a paint move
    // with the pixels, and the strip scrolled in is painted.
    viewport->scroll(0, int(-lines * lineHeight), viewport->rect());
}

void EngineQt::tick() { Tick(); }

// Background wrapping resumes where its last step stopped and turns the timer off when done.
void EngineQt::onIdle() { WrapIdleStep(); }

QWidget* EngineQt::CreateCallTipWindow(const QRectF& rectangle)
{
    if (!m_scrollArea)
        return nullptr;
    auto* window = new CallTipWindow(this, m_scrollArea->viewport());
    // Only the size of the rectangle is used, rounded to whole pixels; its position is not applied
    // here.
    window->resize(rectangle.size().toSize());
    return window;
}
