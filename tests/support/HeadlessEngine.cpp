/*
 * Stands in for the widget around a real engine: calls that would reach the window system are
 * stored in plain members instead. Messages go in through send(), and what the engine does in
 * answer shows up as events, cursors, redraws and clipboard text. The event list alone is guarded
 * by a mutex; the other records have no lock and must be used from the thread that drives the
 * engine.
 */
#include "editor/EngineMessages.h"
#include "support/HeadlessEngine.h"

#include "editor/MessageFailure.h"
#include "widgets/ScrollBar.h"

HeadlessEngine::HeadlessEngine()
    : m_vertical(std::make_unique<ScrollBar>(Qt::Vertical)), m_horizontal(std::make_unique<ScrollBar>(Qt::Horizontal))
{
}

HeadlessEngine::~HeadlessEngine()
{
    // Before the event list goes: no scanner may post into it any more.
    DetachFromDocument();
}

QVariant HeadlessEngine::send(int message, const QVariant& wParam, const QVariant& lParam)
{
    return sendRecordingFailure(*this, message, wParam, lParam);
}

void HeadlessEngine::PostEvent(const SharedEvent& event)
{
    std::lock_guard<std::mutex> guard(m_eventsMutex);
    m_events.push_back(event);
}

ScrollBar* HeadlessEngine::ScrollBarObject(int horizontal) const
{
    return horizontal ? m_horizontal.get() : m_vertical.get();
}

void HeadlessEngine::SetTicking(bool on) { ticking = on; }

bool HeadlessEngine::SetIdle(bool on)
{
    idle = on;
    return true;
}

// A cursorOverride() of -1 means that none is set, and the requested shape is recorded; otherwise
// the override is recorded in its place.
void HeadlessEngine::DisplayCursor(int shape) { cursors.push_back(cursorOverride() == -1 ? shape : cursorOverride()); }

// Taking the capture first asks the engine by message whether it is allowed. Releasing it skips
// that question and always succeeds.
void HeadlessEngine::SetMouseCapture(bool on) { m_captured = on && send(Message::isMouseCaptureAllowed).toBool(); }

void HeadlessEngine::CopyToClipboard(const ClipboardText& text)
{
    clipboard.flags = text.flags;
    clipboard.setBytes(text.toByteArray());
}

void HeadlessEngine::Paste()
{
    const QByteArray text = clipboard.toByteArray();
    PasteText(text.constData(), text.size(), clipboard.flags & ClipboardText::LineCopy,
              clipboard.flags & ClipboardText::Rectangular);
}

void HeadlessEngine::RedrawRect(const QRectF& rectangle)
{
    // A rectangle wholly outside the client area leaves no entry at all.
    const QRectF clipped = rectangle.intersected(m_client);
    if (!clipped.isEmpty())
        redraws.push_back(clipped);
}

void HeadlessEngine::Redraw() { redraws.push_back(m_client); }

QWidget* HeadlessEngine::CreateCallTipWindow(const QRectF& rectangle)
{
    callTipWindows.push_back(rectangle);
    return nullptr;
}

std::vector<SharedEvent> HeadlessEngine::events() const
{
    std::lock_guard<std::mutex> guard(m_eventsMutex);
    return m_events;
}

std::vector<int> HeadlessEngine::eventTypes() const
{
    std::vector<int> types;
    // events() returns a copy made under the lock, so this loop runs unlocked while scanners go on
    // posting.
    for (const SharedEvent& event : events())
        types.push_back(int(event->type()));
    return types;
}

std::vector<SharedEvent> HeadlessEngine::eventsOf(int type) const
{
    std::vector<SharedEvent> found;
    for (const SharedEvent& event : events())
        if (int(event->type()) == type)
            found.push_back(event);
    return found;
}

void HeadlessEngine::clearEvents()
{
    std::lock_guard<std::mutex> guard(m_eventsMutex);
    m_events.clear();
}
