// The numbered messages the editor itself answers, and macro recording.
#include "editor/Editor.h"

#include "document/Document.h"
#include "document/UndoGroupGuard.h"
#include "editor/EngineEvents.h"
#include "editor/EngineTypes.h"
#include "view/DisplayLines.h"

#include <algorithm>
#include <iterator>

namespace {

// Messages a macro replays, in ascending order.
constexpr int RecordableMessages[] = {
    2001,  2004,  2013,  2170,  2177,  2178,  2179,  2180,  2282,  2324,  2325,
    2326,  2327,  2328,  2330,  2340,  2341,  2342,  2343,  2344,  2469,  20001,
    20002, 20023, 20024, 20191, 20192, 20193, 20194, 30021, 30078, 30079,
};

// Messages handed to KeyCommand with both arguments.
bool isKeyCommand(int message)
{
    return (message >= 2324 && message <= 2330) || message == 2333 || message == 2334
        || (message >= 2340 && message <= 2344) || message == 2469 || message == 20001 || message == 20002
        || (message >= 20182 && message <= 20194);
}

bool isRecordable(int message)
{
    return std::binary_search(std::begin(RecordableMessages), std::end(RecordableMessages), message);
}

// The undo group name of message 2078: a byte or text string; anything else names nothing.
QByteArray undoGroupName(const QVariant& value)
{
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
        QVariant result = (this->*area)(message, wParam, lParam, handled);
        if (handled)
            return result;
    }
    return QVariant();
}

void Editor::RecordMacro(int message, const QVariant& wParam, const QVariant& lParam)
{
    if (!isRecordable(message) || !IsNotificationEnabled(NotificationBit::MacroRecord))
        return;
    PostEvent(std::make_shared<SciMacroRecordEvent>(message, wParam, lParam));
}

QVariant Editor::HandleStateMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    Q_UNUSED(lParam);
    handled = true;
    switch (message) {
    // Text and document state.
    case 2006:
        return qlonglong(m_document->Length());
    case 2140:
        return m_document->IsReadOnly();
    case 2159:
        return m_document->CompareToSavePoint(true) != 0;
    case 2171:
        m_document->SetReadOnly(wParam.toBool());
        return QVariant();

    // Undo.
    case 2078: {
        const QByteArray name = undoGroupName(wParam);
        m_openUndoGroups.push_back(
            std::make_unique<UndoGroupGuard>(*m_document, name.constData(), UndoGroupGuard::MayMerge));
        return QVariant();
    }
    case 2079:
        if (!m_openUndoGroups.empty())
            m_openUndoGroups.pop_back();
        return QVariant();
    case 2012:
        m_document->SetCollectingUndo(wParam.toBool());
        return int(0);
    case 2014:
        m_document->SetSavePoint();
        return QVariant();
    case 2016:
        return m_document->CanRedo() && !m_document->IsReadOnly();
    case 2019:
        return m_document->IsCollectingUndo();
    case 2174:
        return m_document->CanUndo() && !m_document->IsReadOnly();
    case 2175:
        m_document->DeleteUndoHistory();
        return QVariant();

    // Values kept for the caller.
    case 2146:
        m_clientIntA = wParam.toInt();
        return QVariant();
    case 2147:
        return m_clientIntA;
    case 2148:
        m_clientIntB = wParam.toInt();
        return QVariant();
    case 2149:
        return m_clientIntB;
    case 2406:
        m_clientIntC = wParam.toInt();
        return QVariant();
    case 2407:
        return m_clientIntC;
    case 2467:
        m_callerFlag = wParam.toBool();
        return QVariant();
    case 2468:
        return m_callerFlag;
    case 2622:
        SetClientValue(wParam.toInt());
        return QVariant();
    case 2623:
        return ClientValue();

    // Sharing the document.
    case 2357:
        return QVariant::fromValue(m_documentRef);
    case 2358:
        SetDocument(wParam.value<DocumentRef>());
        UpdateMarginWidths();
        return int(0);

    // Focus, failure status, mouse capture, cursor.
    case 2380:
        m_focus = wParam.toBool();
        NotifyFocus(m_focus);
        return QVariant();
    case 2381:
        return HasFocus();
    case 2382:
        m_failureStatus = wParam.toInt();
        return QVariant();
    case 2383:
        return m_failureStatus;
    case 2384:
        m_mouseCaptureAllowed = wParam.toBool();
        return QVariant();
    case 2385:
        return m_mouseCaptureAllowed;
    case 2386:
        m_cursorOverride = wParam.toInt();
        DisplayCursor(0);
        return QVariant();
    case 2387:
        return m_cursorOverride;

    // Macro recording.
    case 3001:
        m_recording = true;
        return QVariant();
    case 3002:
        m_recording = false;
        return QVariant();

    // View mode, notifications, saving.
    case 30001:
        return int(m_viewMode);
    case 30002:
        SetViewMode(wParam.toInt());
        return QVariant();
    case 30003:
        EnableNotifications(wParam.toULongLong());
        return QVariant();
    case 30004:
        m_document->snapshotsRefused = false;
        return QVariant();
    case 30005:
        DisableNotifications(wParam.toULongLong());
        return QVariant();
    case 30006:
        m_document->snapshotsRefused = true;
        return QVariant();
    case 30044:
        return m_document->coalesceTextChanges;
    case 30045:
        m_document->coalesceTextChanges = wParam.toBool();
        return QVariant();

    default:
        handled = false;
        return QVariant();
    }
}
