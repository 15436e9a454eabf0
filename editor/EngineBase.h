#pragma once
// The editor with its completion layer: auto-completion lists and call tips sit between the
// Qt layer and the editor's own messages. At most one of the two popups is open at a time.

#include "editor/Editor.h"
#include "view/CallTip.h"

#include <QPointer>
#include <QRect>

#include <memory>

class CompleteList;
class QWidget;
struct CompletionList;

class EngineBase : public Editor
{
public:
    EngineBase();
    ~EngineBase() override;

    void StopActivity() override;
    // Closes the completion list and the call tip.
    void CancelModes() override;
    // The completion list and the call tip see the command first.
    QVariant KeyCommand(int message, const QVariant& wParam, const QVariant& lParam) override;
    void InsertTypedText(const char* text, int length) override;
    QVariant WndProc(int message, const QVariant& wParam, const QVariant& lParam) override;

    // ---- Platform hooks ----
    // The widget that shows the engine: the transient parent of the popups and the origin of
    // their placement; null without one.
    virtual QWidget* ViewWidget() const { return nullptr; }
    // Makes the call tip's window for a rectangle relative to the view; the engine places,
    // shows and later destroys it. Null: the platform shows no window.
    virtual QWidget* CreateCallTipWindow(const QRectF& rectangle);

    // A mouse press: the popups close first.
    void MouseDown(const QPointF& point, int32_t time, int modifiers);

    // ---- Auto-completion ----
    // Shows a list under the caret (ends a call tip); an empty list closes the popup instead.
    void ShowCompletionList(std::shared_ptr<CompletionList> list);
    // Keeps the popup under the start of the typed word; closes it when the caret left the view.
    void PlaceCompletionList();
    void CancelCompletion();
    // After a deletion backwards while the list is open.
    void CompletionCharDeleted();
    // Writes the current entry at every caret.
    void AcceptCompletion();
    bool IsCompletionVisible() const;
    // The list shown, null without one.
    std::shared_ptr<CompletionList> shownCompletionList() const;
    CompleteList* completeList() const;
    // Where the popup was last placed, relative to the view.
    const QRect& completionRectangle() const { return m_completionRect; }
    int32_t listType() const { return m_listType; }

    // ---- Call tips ----
    // Shows text (UTF-8, or the document's encoding) near a view point; ends the list.
    void CallTipShow(QPointF point, const QByteArray& text);
    void CallTipCancel();
    const CallTip& callTip() const { return m_callTip; }
    // The tip's window paints it and records where it was clicked.
    CallTip& callTipState() { return m_callTip; }
    bool callTipAbove() const { return m_callTipAbove; }
    int32_t callTipTabSize() const { return m_callTipTabSize; }
    QWidget* callTipWindow() const { return m_callTipWindow.data(); }

    // ---- Call tip placement ----
    // Moves an open tip with the position it was shown for, after the view scrolled or moved.
    void PlaceCallTip();

protected:
    CallTip m_callTip;

private:
    QVariant HandleCompletionMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    QVariant HandleCallTipMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled);
    // The open list's handling of a key command; true when the command is consumed.
    bool CompletionKeyCommand(int message, const QVariant& wParam, const QVariant& lParam);
    // Ends the call tip for commands that do not keep it.
    void CallTipKeyCommand(int message, const QVariant& wParam);
    void DestroyCompleteList();
    void HideCompleteList();
    void DestroyCallTipWindow();

    int32_t m_listType = 0;
    int32_t m_maxListWidth = 0; // characters; 0 = unlimited
    int32_t m_maxVisibleRows = 7;
    QPointer<CompleteList> m_completeList;
    QRect m_completionRect;

    bool m_callTipAbove = false;
    int32_t m_callTipTabSize = 0;
    QPointer<QWidget> m_callTipWindow;

    // ---- Call tip placement ----
    int64_t m_callTipAt = -1; // the position a tip was shown for; -1 for a bare point
    QPointF m_callTipPoint;   // that position's point when the tip was last placed
};
