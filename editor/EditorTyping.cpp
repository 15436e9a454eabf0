// Typing at every selection range, new lines, clearing, virtual space made real, undo and redo
// by a number of steps, the key mode, and the editing messages.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"
#include "editor/EngineTypes.h"

#include "document/AsciiUnits.h"
#include "document/Document.h"
#include "document/SnippetSession.h"
#include "document/TextLineEnds.h"
#include "document/UndoHistory.h"
#include "editor/EditGuard.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/EngineEvents.h"
#include "editor/LineEnds.h"
#include "editor/LoadChunk.h"
#include "editor/TypingEvents.h"
#include "view/ClipboardText.h"
#include "view/ScrollState.h"

#include <cstring>

namespace {

// The character code of the first character of UTF-8 text; the lead byte when it is not a
// complete two- or three-byte sequence.
int firstCharacterCode(const char* text, int length)
{
    // The first byte is read unconditionally, so length must be at least 1; InsertTypedText has
    // already turned an empty text into ClearSelection.
    const int lead = uchar(text[0]);
    // The bound on i keeps a sequence cut off by the end of the text from reading past it; such
    // text falls through to the lead byte.
    auto continuation = [&](int i) { return i < length && (uchar(text[i]) & 0xC0) == 0x80; };
    if (lead < 0xC0 || length == 1)
        return lead;
    // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    if (lead < 0xE0 && continuation(1))
        return ((lead & 0x1F) << 6) | (uchar(text[1]) & 0x3F);
    // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC. A two-byte lead without its continuation byte
    // fails here too, because continuation(1) is tested again.
    if (lead < 0xF0 && continuation(1) && continuation(2))
        return ((lead & 0x0F) << 12) | ((uchar(text[1]) & 0x3F) << 6) | (uchar(text[2]) & 0x3F);
    return lead;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Sets a flag for a scope and puts the former value back on every exit.
template <typename T>
class ValueRestorer
{
public:
    // The old value is copied in the initialiser list, before the body overwrites the target.
    ValueRestorer(T& target, T value) : m_target(target), m_old(target) { m_target = value; }
    ~ValueRestorer() { m_target = m_old; }
    ValueRestorer(const ValueRestorer&) = delete;
    ValueRestorer& operator=(const ValueRestorer&) = delete;

private:
    // Held by reference, so the target must outlive the restorer.
    T& m_target;
    T m_old;
};

} // namespace

void Editor::PostCharAdded(int code, int64_t position, int64_t length)
{
    // The event takes the length before the position, the reverse of this method's parameters;
    // both are int64_t, so the compiler would not notice a swap.
    PostEvent(std::make_shared<SciCharAddedEvent>(code, length, position));
}

void Editor::RecordTyping(const char* text, int64_t length)
{
    if (!m_recording || !IsNotificationEnabled(NotificationBit::MacroRecord))
        return;
    // The bytes themselves go with the step so that replaying it types them again.
    PostEvent(std::make_shared<SciMacroRecordEvent>(2170, QByteArray(text, int(length)), QVariant(0)));
}

void Editor::InsertTypedText(const char* text, int length)
{
    if (!text || m_document->IsReadOnly())
        return;
    // Empty text still replaces the selection, so it amounts to a deletion; no character event and
    // no macro step follow.
    if (length <= 0) {
        ClearSelection();
        return;
    }
    if (m_hexView) {
        InsertHexDigits(text, length);
        return;
    }
    {
        // The guard spans the replacement, the event and the macro step. Only a lone tab passes
        // true as the last argument of ReplaceSelection; a longer text that contains tabs does
        // not.
        EditGuard guard(this, "Insert Text", EditorUpdateGuard::AfterEdit, UndoGroupGuard::MayMerge);
        ReplaceSelection(text, length, length == 1 && text[0] == '\t');
        // Read after the replacement, when the caret stands behind the new text: three bytes typed
        // at 10 leave it at 13, and the event reports 13 - 3 = 10.
        const int64_t caret = m_selection->MainCaret().Position();
        PostCharAdded(firstCharacterCode(text, length), caret - length, length);
        RecordTyping(text, length);
    }
}

void Editor::InsertHexDigits(const char* text, int length)
{
    if (!text || length <= 0 || m_hexRadix <= 0)
        return;
    // All characters are checked before the guard opens, so one bad digit rejects the whole text
    // with nothing changed. With radix 8, "17" passes and "19" is refused, since 9 >= 8.
    for (int i = 0; i < length; ++i) {
        const int value = hexDigitValue(text[i]);
        if (value < 0 || value >= m_hexRadix)
            return;
    }
    EditGuard guard(this, "Insert Text", EditorUpdateGuard::AfterEdit, UndoGroupGuard::MayMerge);
    HexTypeDigits(text, length);
    // A one-digit text has no second byte: its place is the terminating zero.
    const int second = length >= 2 ? uchar(text[1]) : 0;
    // The event code packs the first two characters, not their hex value: "1F" gives 49 * 256 + 70
    // = 12614, and a single "A" gives 65 * 256 = 16640.
    PostCharAdded(uchar(text[0]) * 256 + second, m_selection->MainCaret().Position() - length, length);
    RecordTyping(text, length);
}

void Editor::InsertNewLine()
{
    if (m_document->IsReadOnly() || m_hexView)
        return;
    EditGuard guard(this, "Insert New Line", EditorUpdateGuard::AfterEdit, UndoGroupGuard::MayMerge);
    // In UTF-16 and UTF-32 text the line end is whole units of the encoding.
    const QByteArray eol = TextLineEnds(*m_document).OfMode(m_document->lineEnd);
    // A length in bytes, not characters: CR LF in UTF-16 counts 4. The event position below
    // depends on that.
    const int length = eol.size();
    // Both ends of every range lose their virtual space before the replacement.
    // RealiseVirtualSpace then has nothing to write, and no filler blanks end up in front of the
    // line end.
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        SelectionRange& range = m_selection->Range(i);
        for (SelectionPosition* end : {&range.caret, &range.anchor}) {
            end->virtualSpace = 0;
            end->x = -1.0;
        }
    }
    ReplaceSelection(eol.constData(), length, false);
    // The code comes from the plain line end, not from eol, whose first byte can be zero in a wide
    // encoding. Position and length still describe the encoded bytes.
    PostCharAdded(uchar(*lineEndOfMode(m_document->lineEnd)), m_selection->MainCaret().Position() - length, length);
    RecordTyping(eol.constData(), length);
}

void Editor::ClearSelection()
{
    if (m_document->IsReadOnly())
        return;
    EditGuard guard(this, "", EditorUpdateGuard::AfterEdit, UndoGroupGuard::MayMerge);
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        SelectionRange& range = m_selection->Range(i);
        // Position() leaves virtual space out, so two ends that differ only in virtual space have
        // no text between them. Such a range collapses to its start without touching the document.
        if (range.caret.Position() == range.anchor.Position())
            range.EndRef() = range.Start();
        else
            ReplaceRange(range, "", 0, false, false);
    }
}

void Editor::ClearAll()
{
    if (m_document->IsReadOnly())
        return;
    {
        EditGuard guard(this, "", EditorUpdateGuard::CaretVisible, UndoGroupGuard::MayMerge);
        // The arguments are position, inserted length, text and removed length: nothing goes in at
        // 0 and the whole length comes out.
        m_document->ReplaceRange(0, 0, "", m_document->Length());
    }
    // Runs after the inner block has closed the guard, so the view work of the edit is finished by
    // then.
    InvalidateStyleRedraw();
}

// Writes the blanks that a position past the line's end only pretends to have, and moves the
// position behind them. Returns the number of virtual columns filled, which can differ from the
// bytes added because the indent change may replace existing spaces; 0 means that nothing was
// done.
int32_t Editor::RealiseVirtualSpace(SelectionPosition& position)
{
    const int64_t spaces = position.VirtualSpace();
    if (spaces <= 0 || m_hexView)
        return 0;
    const Document::IndentChange change = m_document->IndentChangeAt(position.Position(), spaces);
    bool done = false;
    {
        // Both scopes cover just this one replacement. virtualSpaceFill holds the column count
        // while the document changes and gets its former value back even if ReplaceRange throws.
        SnippetFollowScope follow(m_document->snippet.get());
        ValueRestorer<int32_t> fill(m_document->virtualSpaceFill, int32_t(spaces));
        done = m_document->ReplaceRange(change.position, int64_t(change.text.size()), change.text.data(),
                                        change.replacedSpaces);
    }
    // After a refused change the position keeps its virtual space, so it still matches the text.
    if (!done)
        return 0;
    // If 4 virtual columns at 10 become one tab that replaces the 2 spaces from 8, the new
    // position is 8 + 1 = 9, not 14.
    const int64_t after = change.position + int64_t(change.text.size());
    // Other range ends in the same virtual space must give up the columns that are now real text,
    // or they would be counted twice.
    m_selection->ReduceVirtualSpaceAt(SelectionPosition(after, spaces));
    position = SelectionPosition(after);
    return int32_t(spaces);
}

void Editor::Undo(int steps)
{
    // Tested before UndoRedoSteps, which closes the popups through CancelModes: an undo with
    // nothing to undo leaves them open.
    if (m_document->CanUndo())
        UndoRedoSteps(false, steps);
}

void Editor::Redo(int steps)
{
    if (m_document->CanRedo())
        UndoRedoSteps(true, steps);
}

// Replays up to the given number of steps. The selection is emptied before the first one, so
// ranges found afterwards must come from a step; if there are none, the old ranges or a single
// caret take their place. The selection must not be left empty on any way out, exceptions
// included.
void Editor::UndoRedoSteps(bool redo, int steps)
{
    if (steps <= 0)
        return;
    EditGuard guard(this, "", EditorUpdateGuard::CaretVisible, UndoGroupGuard::NoHistoryGroup);
    CancelModes();
    std::vector<SelectionRange> before;
    bool emptied = false;
    int replayed = 0;
    // -1 means that no replayed step has reported a change yet.
    int64_t lastChangeEnd = -1;
    for (int i = 0; i < steps; ++i) {
        // Asked again on each turn, because the history can run out early: five steps requested
        // with two available stop after two.
        if (redo ? !m_document->CanRedo() : !m_document->CanUndo())
            break;
        // Done once, and only when a step is about to be tried. Clearing again on later turns
        // would throw away ranges that an earlier step had put back.
        if (!emptied) {
            m_selection->CopyRanges(before);
            m_selection->FoldPendingShift();
            m_selection->ranges.clear();
            m_selection->mainIndex = 0;
            m_dropCaret = SelectionPosition();
            emptied = true;
        }
        // Reset for each step, so that a value left by the previous one is not taken for a change
        // made by this one.
        m_lastChangeEnd = -1;
        UndoStepResult result = UndoStepResult::Skipped;
        try {
            // The last argument is true only for the final step requested.
            result = m_document->UndoStep(redo, this, i == steps - 1);
        } catch (...) {
            // A step that could not get memory for its record changed nothing; the selection
            // is not left empty either.
            if (m_selection->ranges.empty()) {
                // The saved ranges fit the text only while no step has been replayed. After that
                // their positions may be stale, so one caret at the last known change is used
                // instead.
                if (replayed == 0 && !before.empty())
                    m_selection->ranges = before;
                else
                    m_selection->ranges.assign(
                        1, SelectionRange(std::clamp<int64_t>(lastChangeEnd, 0, m_document->Length())));
                m_selection->mainIndex = 0;
            }
            throw;
        }
        // An unreadable step sets the failure status as well, then ends the loop like any other
        // step that was not replayed.
        if (result == UndoStepResult::Unreadable)
            setFailureStatus(1);
        if (result != UndoStepResult::Replayed)
            break;
        ++replayed;
        if (m_lastChangeEnd >= 0)
            lastChangeEnd = m_lastChangeEnd;
    }
    // Either no step was tried and the selection was never touched, or a step has supplied ranges.
    if (!emptied || !m_selection->ranges.empty())
        return;
    if (replayed == 0) {
        // Nothing replayed: the selection stays as it was.
        m_selection->ranges = before;
        // With no saved ranges this yields -1; the code then falls through to the single caret
        // below, which sets the index back to 0.
        m_selection->mainIndex = std::min<int32_t>(m_selection->mainIndex, int32_t(before.size()) - 1);
        if (!before.empty())
            return;
    }
    // The stored selection was missing or refused: one caret at the end of the last change.
    const int64_t at = std::clamp<int64_t>(lastChangeEnd, 0, m_document->Length());
    // If no change was reported, the clamp turns -1 into 0; an end of 50 in a document now 40 long
    // becomes 40.
    m_selection->ranges.assign(1, SelectionRange(at));
    m_selection->mainIndex = 0;
}

void Editor::SetKeyMode(int mode)
{
    // Setting the current mode again changes nothing, so it does not end overtype either.
    if (mode == m_keyMode)
        return;
    // The terminal view mode keeps its own default style slot.
    QByteArray& styleName = m_viewMode == ViewMode::Terminal ? m_keyModeTerminalStyle : m_keyModeTextStyle;
    styleName = mode != 0 ? "text.readOnly" : "text.default";
    constexpr int LineCaret = 0;
    constexpr int BlockCaret = 1;
    // A nonzero mode shows the block caret. Mode 0 shows it only for overtype in the hex view,
    // where overtype survives the change of mode; elsewhere it is switched off just below.
    m_viewStyle.caretShape = mode != 0 || (m_hexView && m_overtype) ? BlockCaret : LineCaret;
    if (!m_hexView && m_overtype)
        m_overtype = false;
    InvalidateStyleRedraw();
    m_keyMode = mode;
}

QVariant Editor::HandleEditingMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    // Only the default case clears this. An empty QVariant is also a normal result, so the caller
    // must look at handled, not at the return value.
    handled = true;
    // Byte arguments travel as byte strings (or text), never as addresses.
    auto bytesOf = [](const QVariant& value) {
        return value.userType() == QMetaType::QString ? value.toString().toUtf8() : value.toByteArray();
    };
    // A length argument: a byte string carries its own size, so only a positive length shorter
    // than it cuts it; -1, 0 (as a recorded step holds) or none take the whole string.
    auto lengthOf = [](const QByteArray& bytes, const QVariant& value) {
        const qlonglong length = value.isValid() ? value.toLongLong() : -1;
        // For 10 bytes, a length of 4 gives 4, while 99, 0 and -1 all give 10.
        return length <= 0 ? int64_t(bytes.size()) : std::min<int64_t>(length, bytes.size());
    };
    switch (Message(message)) {
    case Message::insertBytesHere: {
        const QByteArray bytes = bytesOf(wParam);
        AddText(bytes.constData(), lengthOf(bytes, lParam));
        return QVariant();
    }
    case Message::clearText:
        ClearAll();
        return int(0);
    case Message::redo:
        // A missing count means one step; an explicit 0 is passed on and UndoRedoSteps ignores it.
        Redo(wParam.isValid() ? wParam.toInt() : 1);
        return QVariant();
    case Message::undo:
        Undo(wParam.isValid() ? wParam.toInt() : 1);
        return QVariant();
    case Message::replaceSelectedBytes: {
        const QByteArray bytes = bytesOf(wParam);
        ReplaceSelection(bytes.constData(), lengthOf(bytes, lParam), false);
        return QVariant();
    }
    case Message::canPasteHere:
        return CanPaste();
    case Message::cut:
        Cut();
        return QVariant();
    case Message::copy:
        Copy();
        return QVariant();
    case Message::paste:
        Paste();
        if (m_viewMode != ViewMode::Terminal)
            EnsureCaretVisible();
        return QVariant();
    case Message::deleteChar:
        DeleteChar();
        return QVariant();
    case Message::replaceAllBytes: {
        const QByteArray bytes = bytesOf(wParam);
        ReplaceAllText(bytes.constData(), lengthOf(bytes, lParam));
        return QVariant();
    }
    case Message::selectionBytes: {
        ClipboardText buffer;
        CopySelection(buffer);
        return QVariant::fromValue(buffer.toByteArray().toStdString());
    }
    case Message::appendBytes: {
        const QByteArray bytes = bytesOf(lParam);
        // The argument order differs from the neighbouring cases: wParam is the position and
        // lParam the bytes, which are taken whole.
        InsertAt(wParam.toLongLong(), bytes.constData(), bytes.size());
        return QVariant();
    }
    case Message::copyByteRange:
        CopyRange(wParam.toLongLong(), lParam.toLongLong());
        return QVariant();
    case Message::copyBytes: {
        const QByteArray bytes = bytesOf(wParam);
        CopyText(bytes.constData(), lengthOf(bytes, lParam));
        return QVariant();
    }
    case Message::appendText: {
        const QVariantList list = wParam.toList();
        // Position, bytes and an optional scroll flag. A shorter list is ignored but still counts
        // as handled.
        if (list.size() < 2)
            return QVariant();
        const QByteArray bytes = bytesOf(list[1]);
        // With scroll, a view showing the end keeps showing it (output that streams in); a view
        // scrolled elsewhere, and every view without scroll, keeps its first visible line.
        const bool follow = list.size() > 2 && list[2].toBool();
        // Constructed before the insertion and alive until the return, so it can compare the
        // scroll state on both sides of the change.
        ScrollUpdateGuard scroll(*m_scrollState, follow ? ScrollState::BottomIfAtBottom : ScrollState::RestoreFirstVisible);
        InsertAt(list[0].toLongLong(), bytes.constData(), bytes.size());
        return QVariant();
    }
    case Message::insertMarkedUp:
        return qlonglong(InsertMarkedUp(wParam.toLongLong(), bytesOf(lParam)));
    case Message::insertTextAt: {
        if (wParam.userType() == qMetaTypeId<LoadChunk>()) {
            // Refers to the chunk inside wParam instead of copying it; wParam outlives the call.
            const auto& chunk = *static_cast<const LoadChunk*>(wParam.constData());
            AppendWithRecord(chunk.position, chunk.first, chunk.second, chunk.text, chunk.extra);
            return QVariant();
        }
        // Scripts still send the five values as a list.
        const QVariantList list = wParam.toList();
        if (list.size() != 5)
            return QVariant();
        AppendWithRecord(list[0].toLongLong(), int8_t(list[1].toInt()), int8_t(list[2].toInt()), bytesOf(list[3]),
                         bytesOf(list[4]));
        return QVariant();
    }
    case Message::insertData: {
        const QByteArray bytes = bytesOf(wParam);
        // A given position is clamped to 0 or more, so -1 can only mean that none was given; a
        // default SelectionPosition is passed on then.
        const int64_t at = lParam.isValid() ? std::clamp<int64_t>(lParam.toLongLong(), 0, m_document->Length()) : -1;
        InsertTextAt(at >= 0 ? SelectionPosition(at) : SelectionPosition(), bytes.constData(), bytes.size());
        return QVariant();
    }
    case Message::replaceData: {
        const QVariantList list = lParam.toList();
        if (list.size() != 2)
            return QVariant();
        const QByteArray bytes = bytesOf(wParam);
        // Both ends are clamped on their own: 5 and 9 in a document of length 7 select 5 to 7,
        // which ReplaceSelection then overwrites.
        SetSelection(SelectionPosition(std::clamp<int64_t>(list[0].toLongLong(), 0, m_document->Length())),
                     SelectionPosition(std::clamp<int64_t>(list[1].toLongLong(), 0, m_document->Length())), 1);
        ReplaceSelection(bytes.constData(), bytes.size(), false);
        return QVariant();
    }
    case Message::resetDocument:
        m_document->ResetBeforeLoad();
        return QVariant();
    case Message::setFileName:
        m_document->SetFileName(wParam.toString());
        return QVariant();
    case Message::setHugeMode:
        m_document->SetHugeMode(wParam.toBool());
        return QVariant();
    case Message::announceRestyle:
        m_document->ClearChangeMarks();
        return QVariant();
    case Message::setKeyMode:
        SetKeyMode(wParam.toInt());
        return QVariant();
    // Keyboard commands that edit.
    case Message::deleteBack:
        DeleteBack(true);
        return int(0);
    case Message::deleteBackInLine:
        DeleteBack(false);
        return int(0);
    case Message::newLine:
        InsertNewLine();
        return int(0);
    case Message::formFeedKey: {
        // A whole form-feed unit in UTF-16 and UTF-32 text.
        const std::string formFeed = AsciiUnits(*m_document).Encode("\f");
        // Goes through the virtual InsertTypedText, so an engine that overrides it sees this key
        // like other typed text.
        InsertTypedText(formFeed.data(), int(formFeed.size()));
        return int(0);
    }
    case Message::deleteLine:
    case Message::deleteLineToStart:
    case Message::deleteLineToEnd:
        // The two partial forms pass their distance from 20186, so their message numbers must stay
        // in step with this constant; the whole-line form passes 2.
        DeleteLine(Message(message) == Message::deleteLine ? 2 : message - 20186);
        return int(0);
    case Message::deleteWord:
    case Message::deleteWordToStart:
    case Message::deleteWordToEnd:
        // The same scheme as for lines, counted from 20189.
        DeleteWord(Message(message) == Message::deleteWord ? 2 : message - 20189);
        return int(0);
    default:
        handled = false;
        return QVariant();
    }
}
