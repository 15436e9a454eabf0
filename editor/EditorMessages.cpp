// The numbered messages the editor itself answers, and macro recording.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "document/Document.h"
#include "document/UndoGroupGuard.h"
#include "editor/EngineEvents.h"
#include "editor/EngineTypes.h"
#include "view/DisplayLines.h"

#include <algorithm>
#include <iterator>

namespace {

// Messages a macro replays, in ascending order.
constexpr Message RecordableMessages[] = {
    Message::insertBytesHere,
    Message::clearText,
    Message::selectAll,
    Message::replaceSelectedBytes,
    Message::cut,
    Message::copy,
    Message::paste,
    Message::deleteChar,
    Message::appendBytes,
    Message::tabKey,
    Message::backTabKey,
    Message::deleteBack,
    Message::indentKeyCommand,
    Message::cancelKeyCommand,
    Message::formFeedKey,
    Message::makeLowerCase,
    Message::makeUpperCase,
    Message::scrollLineDown,
    Message::scrollLineUp,
    Message::deleteBackInLine,
    Message::duplicate,
    Message::makeTitleCase,
    Message::makeInverseCase,
    Message::trimLeading,
    Message::trimTrailing,
    Message::selectUnit,
    Message::moveTo,
    Message::selectTo,
    Message::selectColumnTo,
    Message::insertData,
    Message::gotoLine,
    Message::gotoPosition,
};

// Messages handed to KeyCommand with both arguments.
bool isKeyCommand(int message)
{
    // The ranges compare the numeric values of the ids, so a message whose number falls between
    // two bounds counts as a key command without being named here. Ids that pass this test are
    // answered by KeyCommand in WndProc and do not reach the area handlers.
    return (Message(message) >= Message::tabKey && Message(message) <= Message::formFeedKey)
        || Message(message) == Message::zoomIn || Message(message) == Message::zoomOut
        || (Message(message) >= Message::makeLowerCase && Message(message) <= Message::deleteBackInLine)
        || Message(message) == Message::duplicate || Message(message) == Message::makeTitleCase
        || Message(message) == Message::makeInverseCase
        || (Message(message) >= Message::transposeChar && Message(message) <= Message::selectColumnTo);
}

bool isRecordable(int message)
{
    // The search relies on the table's order: an id added out of place can be missed here, and its
    // message then drops out of recorded macros without an error.
    return std::binary_search(std::begin(RecordableMessages), std::end(RecordableMessages), Message(message));
}

// The undo group name of message 2078: a byte or text string; anything else names nothing.
QByteArray undoGroupName(const QVariant& value)
{
    // The stored type is tested instead of converting outright, because toByteArray() would also
    // turn a number such as 5 into the text "5".
    switch (value.userType()) {
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::QString:
        return value.toString().toUtf8();
    default:
        return QByteArray();
    }
}

} // namespace

QVariant Editor::WndProc(int message, const QVariant& wParam, const QVariant& lParam)
{
    // Recording comes before the dispatch, so the event is posted before the message takes effect,
    // and key commands, which return just below, are recorded too.
    if (m_recording)
        RecordMacro(message, wParam, lParam);
    if (isKeyCommand(message))
        return KeyCommand(message, wParam, lParam);
    // Each area of the engine answers its own ids; the first that knows the id answers.
    using AreaHandler = QVariant (Editor::*)(int, const QVariant&, const QVariant&, bool&);
    static const AreaHandler areas[] = {
        &Editor::HandleStateMessage,
        &Editor::HandleSelectionMessage,
        &Editor::HandlePositionMessage,
        &Editor::HandleStyleMessage,
        &Editor::HandleEditingMessage,
        &Editor::HandleFindMessage,
        &Editor::HandleDocumentQueryMessage,
        &Editor::HandleCaretMessage,
        &Editor::HandleTransformMessage,
        &Editor::HandleScrollingMessage,
        &Editor::HandlePaintingMessage,
        &Editor::HandlePairMarginMessage,
        &Editor::HandleHexMessage,
        &Editor::HandleTerminalMessage,
        &Editor::HandleFoldMessage,
        &Editor::HandleSnippetMessage,
    };
    bool handled = false;
    for (const AreaHandler area : areas) {
        // An empty QVariant is a normal answer from a setter, so the result cannot tell whether
        // the id was known. The handled flag carries that.
        QVariant result = (this->*area)(message, wParam, lParam, handled);
        if (handled)
            return result;
    }
    return QVariant();
}

void Editor::RecordMacro(int message, const QVariant& wParam, const QVariant& lParam)
{
    // Both switches must be on: m_recording, tested by WndProc, and the MacroRecord notification
    // tested here.
    if (!isRecordable(message) || !IsNotificationEnabled(NotificationBit::MacroRecord))
        return;
    PostEvent(std::make_shared<SciMacroRecordEvent>(message, wParam, lParam));
}

QVariant Editor::HandleStateMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    Q_UNUSED(lParam);
    // Set up front so that the cases can return directly. The default branch takes it back, which
    // lets WndProc go on to the next area.
    handled = true;
    switch (Message(message)) {
    // Text and document state.
    case Message::length:
        // int64_t is long on some platforms, a type QVariant has no constructor for, so the length
        // is cast to one that fits everywhere.
        return qlonglong(m_document->Length());
    case Message::isReadOnly:
        return m_document->IsReadOnly();
    case Message::isModified:
        // Any nonzero comparison counts as modified, whatever its sign.
        return m_document->CompareToSavePoint(true) != 0;
    case Message::setDocumentReadOnly:
        m_document->SetReadOnly(wParam.toBool());
        return QVariant();

    // Undo.
    case Message::openUndoGroup: {
        // constData() points into this array, so it has to outlive the guard's constructor call.
        const QByteArray name = undoGroupName(wParam);
        m_openUndoGroups.push_back(
            std::make_unique<UndoGroupGuard>(*m_document, name.constData(), UndoGroupGuard::MayMerge));
        return QVariant();
    }
    case Message::closeUndoGroup:
        // The guard opened last goes first, so nested groups close from the inside out: after
        // opening A and then B, the first close destroys B's guard. A close with no open group is
        // ignored, because pop_back() on an empty vector is undefined.
        if (!m_openUndoGroups.empty())
            m_openUndoGroups.pop_back();
        return QVariant();
    case Message::setUndoEnabled:
        m_document->SetCollectingUndo(wParam.toBool());
        return int(0);
    case Message::markSaved:
        m_document->SetSavePoint();
        return QVariant();
    case Message::canRedo:
        // A read-only document answers false even when its history holds something to redo.
        // canUndo follows the same rule.
        return m_document->CanRedo() && !m_document->IsReadOnly();
    case Message::isUndoCollecting:
        return m_document->IsCollectingUndo();
    case Message::canUndo:
        return m_document->CanUndo() && !m_document->IsReadOnly();
    case Message::clearUndoHistory:
        m_document->DeleteUndoHistory();
        return QVariant();

    // Values kept for the caller.
    case Message::setClientIntA:
        // toInt() gives 0 for an argument that does not convert, so such a call resets the value
        // instead of leaving it alone.
        m_clientIntA = wParam.toInt();
        return QVariant();
    case Message::clientIntA:
        return m_clientIntA;
    case Message::setClientIntB:
        m_clientIntB = wParam.toInt();
        return QVariant();
    case Message::clientIntB:
        return m_clientIntB;
    case Message::setClientIntC:
        m_clientIntC = wParam.toInt();
        return QVariant();
    case Message::clientIntC:
        return m_clientIntC;
    case Message::setCallerFlag:
        m_callerFlag = wParam.toBool();
        return QVariant();
    case Message::callerFlag:
        return m_callerFlag;
    case Message::setClientValue:
        SetClientValue(wParam.toInt());
        return QVariant();
    case Message::clientValue:
        return ClientValue();

    // Sharing the document.
    case Message::sharedDocument:
        return QVariant::fromValue(m_documentRef);
    case Message::shareDocument:
        // If the argument holds another type, value<DocumentRef>() yields a default-constructed
        // reference, and SetDocument receives that.
        SetDocument(wParam.value<DocumentRef>());
        UpdateMarginWidths();
        return int(0);

    // Focus, failure status, mouse capture, cursor.
    case Message::setFocusState:
        // This sets the flag and notifies, without the caret, ticking and mode handling that
        // SetFocusState adds.
        m_focus = wParam.toBool();
        NotifyFocus(m_focus);
        return QVariant();
    case Message::hasFocus:
        return HasFocus();
    case Message::setFailureStatus:
        m_failureStatus = wParam.toInt();
        return QVariant();
    case Message::failureStatus:
        return m_failureStatus;
    case Message::allowMouseCapture:
        m_mouseCaptureAllowed = wParam.toBool();
        return QVariant();
    case Message::isMouseCaptureAllowed:
        return m_mouseCaptureAllowed;
    case Message::setCursorOverride:
        m_cursorOverride = wParam.toInt();
        DisplayCursor(0);
        return QVariant();
    case Message::cursorOverride:
        return m_cursorOverride;

    // Macro recording.
    case Message::startRecording:
        // WndProc has already tested the flag for this message, so recording begins with the next
        // one.
        m_recording = true;
        return QVariant();
    case Message::stopRecording:
        // The flag is still on when WndProc sees this message, but RecordMacro drops it because it
        // is not in RecordableMessages.
        m_recording = false;
        return QVariant();

    // View mode, notifications, saving.
    case Message::viewMode:
        return int(m_viewMode);
    case Message::setViewMode:
        SetViewMode(wParam.toInt());
        return QVariant();
    case Message::subscribeEvents:
        // The mask is read as 64 bits; toInt() would lose the notifications above the low 32.
        EnableNotifications(wParam.toULongLong());
        return QVariant();
    case Message::endSaving:
        m_document->snapshotsRefused = false;
        return QVariant();
    case Message::unsubscribeEvents:
        DisableNotifications(wParam.toULongLong());
        return QVariant();
    case Message::beginSaving:
        // A plain flag on the document, not a count: after two beginSaving messages a single
        // endSaving clears it.
        m_document->snapshotsRefused = true;
        return QVariant();
    case Message::isTextMultiChangeEventEnabled:
        return m_document->coalesceTextChanges;
    case Message::setTextMultiChangeEventEnabled:
        // The setting is stored in the document, so it goes with the document when that is shared,
        // not with this editor.
        m_document->coalesceTextChanges = wParam.toBool();
        return QVariant();

    default:
        handled = false;
        return QVariant();
    }
}
