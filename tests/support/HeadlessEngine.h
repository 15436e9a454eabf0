#pragma once
// An engine with the Qt layer's platform operations but no widget: it records what the engine
// posts and asks of the window system, so tests and benchmarks can drive a real engine over a
// real document and check what a text widget would have received.

#include "editor/EngineBase.h"
#include "editor/EngineMessages.h"
#include "view/ClipboardText.h"

#include <QRectF>
#include <QVariant>

#include <memory>
#include <mutex>
#include <vector>

class ScrollBar;

class HeadlessEngine : public EngineBase
{
public:
    HeadlessEngine();
    ~HeadlessEngine() override;

    // A message through the Qt layer's failure handling (status 2 out of memory, 1 otherwise;
    // the call then answers int 0).
    QVariant send(int message, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant());
    // The same message by name, as the program's own code sends it; the number form stays for
    // scripts and recorded macros.
    QVariant send(Message message, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant())
    {
        return send(int(message), wParam, lParam);
    }

    // Platform operations.
    void PostEvent(const SharedEvent& event) override;
    QRectF ClientRectangle() const override { return m_client; }
    ScrollBar* ScrollBarObject(int horizontal) const override;
    void SetTicking(bool on) override;
    bool SetIdle(bool on) override;
    void DisplayCursor(int shape) override;
    void StartDrag() override { ++dragStarts; }
    void SetMouseCapture(bool on) override;
    bool HaveMouseCapture() const override { return m_captured; }
    void CopyToClipboard(const ClipboardText& text) override;
    // Pastes the in-memory clipboard with its line and rectangle flags.
    void Paste() override;
    // Redraws are recorded (clipped to the client rectangle) instead of invalidating a widget.
    void RedrawRect(const QRectF& rectangle) override;
    void Redraw() override;

    void setClientRectangle(const QRectF& rectangle) { m_client = rectangle; }
    // The call tip's window is only recorded: the rectangles asked for, in order.
    QWidget* CreateCallTipWindow(const QRectF& rectangle) override;
    std::vector<QRectF> callTipWindows;

    // Posted events, in order; safe while pool threads post.
    std::vector<SharedEvent> events() const;
    std::vector<int> eventTypes() const;
    std::vector<SharedEvent> eventsOf(int type) const;
    void clearEvents();

    // What the engine asked of the window system.
    bool ticking = false;
    bool idle = false;
    std::vector<int> cursors;
    int dragStarts = 0;
    std::vector<QRectF> redraws;
    ClipboardText clipboard;

private:
    mutable std::mutex m_eventsMutex; // guards m_events: mark scanners post from pool threads
    std::vector<SharedEvent> m_events;
    std::unique_ptr<ScrollBar> m_vertical;
    std::unique_ptr<ScrollBar> m_horizontal;
    QRectF m_client{0, 0, 800, 600};
    bool m_captured = false;
};
