#pragma once
// The engine of one editor widget joined to Qt: it fills the engine's platform hooks (clipboard,
// drag and drop, timers, scroll bars, the event queue to the widget) and is the message entry
// behind the widget's send. It paints and measures on the widget's viewport.
//
// GUI thread only, except PostEvent, which the document's pool threads call too.

#include "editor/EngineBase.h"
#include "editor/EngineMessages.h"
#include "editor/MessageFailure.h"
#include "view/EngineEventQueue.h"

#include <QByteArray>
#include <QClipboard>
#include <QObject>
#include <QAbstractScrollArea>
#include <QPointer>

#include <memory>

class QAbstractScrollArea;
class QMimeData;
class QTimer;

class EngineQt : public QObject, public EngineBase
{
    Q_OBJECT

public:
    // The clipboard formats that mark line copies and column blocks; written ones carry no data.
    static const char* const LineFormat;           // "DravikLineSelect"
    static const char* const LineFormatMsdev;      // "MSDEVLineSelect"
    static const char* const LineFormatTag;        // "VisualStudioEditorOperationsLineCutCopyClipboardTag"
    static const char* const LineFormatWindowsMime;
    static const char* const ColumnFormat;         // "DravikColumnSelect"
    static const char* const ColumnFormatMsdev;    // "MSDEVColumnSelect"
    static const char* const ColumnFormatWindowsMime;
    // Above this many selected bytes the selection clipboard is not given the selection.
    static constexpr int64_t MaxSelectionClaim = 16 * 1024 * 1024;

    explicit EngineQt(QAbstractScrollArea* scrollArea);
    ~EngineQt() override;

    // The message entry: answers 2184, 2185 and 2400 itself and hands the rest to the engine.
    // A failure sets the failure status (2 out of memory, 1 otherwise) and answers int 0.
    // GUI thread only; never a slot or an invokable method.
    QVariant message(int message, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant());
    QVariant message(Message message, const QVariant& wParam = QVariant(), const QVariant& lParam = QVariant())
    {
        return this->message(int(message), wParam, lParam);
    }

    // ---- Platform hooks ----
    QVariant WndProc(int message, const QVariant& wParam, const QVariant& lParam) override;
    void StopActivity() override;
    void RestartScrollMarks() override;
    double VerticalScrollSpan() const override;
    bool IsScrollBarAuto(int horizontal) const override;
    ScrollBar* ScrollBarObject(int horizontal) const override;
    bool IsScrollBarVisible(int horizontal) const override;
    void SetScrollBarVisible(int horizontal, bool visible) override;
    void Paste() override;
    void ClaimSelection() override;
    void PostEvent(const SharedEvent& event) override;
    void ContainerChangePending() override;
    void CopyToClipboard(const ClipboardText& text) override;
    bool DragThreshold(const QPointF& a, const QPointF& b) const override;
    void StartDrag() override;
    void SetTicking(bool on) override;
    bool SetIdle(bool on) override;
    void SetMouseCapture(bool on) override;
    bool HaveMouseCapture() const override { return m_mouseCapture; }
    // Popups are placed in the viewport's coordinates, the engine's own.
    QWidget* ViewWidget() const override { return m_scrollArea ? m_scrollArea->viewport() : nullptr; }
    QWidget* CreateCallTipWindow(const QRectF& rectangle) override;

    // Moves the viewport's pixels by whole lines when fewer than a page scrolled and nothing
    // floats over the text, so a step of the caret past the edge repaints one line, not all.
    void RedrawScrolled(int64_t lines) override;

    // ---- Clipboard ----
    void copyToClipboard(const ClipboardText& text, QClipboard::Mode mode);
    void paste(QClipboard::Mode mode);
    // The clipboard data as the engine inserts it: the text in the document's encoding, every
    // zero character made a space.
    QByteArray clipboardBytes(const QMimeData* data) const;
    static bool isLineCopy(const QMimeData* data);
    static bool isColumnBlock(const QMimeData* data);
    // Clipboard or drag data of decoded engine bytes, with the formats of the flags.
    QMimeData* mimeDataFor(const QByteArray& bytes, int flags, bool withLineFormats) const;
    // How a drag this engine started ended: a move deletes the selection unless the drop
    // already moved it.
    void finishDrag(Qt::DropAction result);

    EngineEventQueue& eventQueue() { return *m_queue; }
    QAbstractScrollArea* scrollArea() const { return m_scrollArea; }
    bool isTicking() const { return m_tickTimer != nullptr; }
    bool isIdling() const { return m_idleTimer != nullptr; }
    QTimer* idleTimer() const { return m_idleTimer.get(); }
    // Set while a vertical scroll jumps further than a page or happens during a paint.
    bool farJump() const { return m_farJump; }
    void setFarJump(bool on) { m_farJump = on; }

    // Runs an engine operation from an event handler as a message runs (see MessageFailure.h),
    // and says when it ran out of memory.
    template <typename Operation>
    void runGuarded(Operation operation)
    {
        const uint64_t before = memoryFailures();
        runRecordingFailure(*this, operation);
        if (memoryFailures() != before)
            emit ranOutOfMemory();
    }

signals:
    // A message or an input operation could not get the memory it needed; what it would have
    // changed stayed as it was.
    void ranOutOfMemory();
    void sciEventAdded();
    void aboutToCopy(QMimeData* data);
    void aboutToPaste(QByteArray text);
    void aboutToDrop(QByteArray text);

private slots:
    void tick();
    void onIdle();

private:
    // Makes a parentless timer calling slot, or stops and deletes it; nothing when already so.
    void switchTimer(std::unique_ptr<QTimer>& timer, bool on, int interval, void (EngineQt::*slot)());

    QPointer<QAbstractScrollArea> m_scrollArea;
    std::unique_ptr<EngineEventQueue> m_queue;
    bool m_mouseCapture = false;
    bool m_farJump = false;
    bool m_containerFlushQueued = false;
    std::unique_ptr<QTimer> m_tickTimer;
    std::unique_ptr<QTimer> m_idleTimer;
};
