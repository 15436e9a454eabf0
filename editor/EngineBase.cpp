/*
 * Puts the completion list and the call tip between incoming input and the base editor. A key
 * command goes first to an open list, which may consume it, or else to an open tip, which may
 * close but lets the command pass; a mouse press and StopActivity close both popups. Messages in
 * the popups' range are offered to the completion handler, then to the call tip handler, and what
 * neither handles goes to Editor::WndProc.
 */
#include "editor/EngineBase.h"

#include "editor/CompleteList.h"
#include "editor/CompletionListRef.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"
#include "editor/LoadChunk.h"

#include <QWidget>

EngineBase::EngineBase()
{
    qRegisterMetaType<DocumentRef>("DocumentRef");
    qRegisterMetaType<CompletionListRef>("CompletionListRef");
    qRegisterMetaType<LoadChunk>("LoadChunk");
    m_callTip.position = 0;
}

EngineBase::~EngineBase()
{
    DetachFromDocument();
    // A QPointer turns null once its widget is destroyed elsewhere, for instance by a Qt parent,
    // so neither delete can hit a widget twice.
    delete m_completeList.data();
    delete m_callTipWindow.data();
}

void EngineBase::StopActivity()
{
    Editor::StopActivity();
    CancelModes();
}

void EngineBase::CancelModes()
{
    CancelCompletion();
    CallTipCancel();
}

void EngineBase::MouseDown(const QPointF& point, int32_t time, int modifiers)
{
    CancelModes();
    ButtonDown(point, time, modifiers);
}

QVariant EngineBase::KeyCommand(int message, const QVariant& wParam, const QVariant& lParam)
{
    if (IsCompletionVisible()) {
        if (CompletionKeyCommand(message, wParam, lParam))
            return QVariant();
    } else if (m_callTip.active) {
        CallTipKeyCommand(message, wParam);
    }
    return Editor::KeyCommand(message, wParam, lParam);
}

QVariant EngineBase::WndProc(int message, const QVariant& wParam, const QVariant& lParam)
{
    if (Message(message) >= Message::caretsShareWord && Message(message) <= Message::setCallTipStartPosition) {
        bool handled = false;
        QVariant result = HandleCompletionMessage(message, wParam, lParam, handled);
        if (handled)
            return result;
        result = HandleCallTipMessage(message, wParam, lParam, handled);
        if (handled)
            return result;
    }
    return Editor::WndProc(message, wParam, lParam);
}
