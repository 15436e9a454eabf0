// Keyboard commands, unit names, word boundaries and selecting by unit.
#include "editor/Editor.h"

#include "document/Document.h"
#include "editor/CaretMover.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/KeyModifiers.h"
#include "view/DisplayLines.h"
#include "view/ScrollState.h"

#include <QLocale>

#include <algorithm>

namespace {

constexpr int ShiftModifier = KeyModifier::Shift;
constexpr int CtrlModifier = KeyModifier::Ctrl;
constexpr int AltModifier = KeyModifier::Alt;

// The selection unit each click unit widens a range to; 0 leaves it as it is.
int selectionUnitOfClick(int clickUnit)
{
    static constexpr int units[] = {
        CaretMover::SelectCaret,       CaretMover::SelectWord, CaretMover::SelectDisplayLine,
        CaretMover::SelectDocumentLine, CaretMover::SelectFold, 0,
        CaretMover::SelectPair,        CaretMover::SelectDocument,
    };
    return clickUnit >= 0 && clickUnit < 8 ? units[clickUnit] : 0;
}

} // namespace

CaretMover& Editor::caretMover()
{
    if (!m_caretMover)
        m_caretMover = std::make_unique<CaretMover>(this, m_document, m_displayLines.get(), m_selection.get());
    else
        m_caretMover->reset(m_document, m_displayLines.get(), m_selection.get());
    return *m_caretMover;
}

int Editor::UnitCodeForName(const QByteArray& name) { return CaretMover::UnitCodeForName(name); }

int64_t Editor::NextWordBoundary(int64_t position, int direction, bool onlyInsideWord) const
{
    position = std::clamp<int64_t>(position, 0, m_document->Length());
    return m_document->ExtendToWordBoundary(position, direction < 0 ? -1 : 1, onlyInsideWord);
}

void Editor::SelectRangeByUnit(SelectionRange range, int clickUnit, int modifiers)
{
    EditorUpdateGuard guard(this, 0);
    const int unit = selectionUnitOfClick(clickUnit);
    if (unit != 0)
        range = caretMover().RangeForUnit(unit, range);
    const uint32_t type = (modifiers & AltModifier) ? SelectionRange::Rectangle : SelectionRange::Selecting;
    if (modifiers & ShiftModifier) {
        const SelectionPosition& anchor = m_selection->Main().anchor;
        SetMainCaret(range.caret < anchor ? range.Start() : range.End(), type);
    } else if (modifiers & CtrlModifier) {
        AddSelection(range.anchor, range.caret, type);
    } else {
        ReplaceMainGroup(range.anchor, range.caret, type);
    }
    EnsureCaretVisible();
}

bool Editor::CaretsShareWord(bool after, bool caseSensitive)
{
    if (m_selection->Count() <= 1)
        return true;
    QByteArray firstText;
    int32_t firstLanguage = 0;
    for (int64_t i = 0; i < m_selection->Count(); ++i) {
        const int64_t caret = m_selection->Range(i).caret.position;
        const int64_t boundary = NextWordBoundary(caret, after ? 1 : -1, false);
        const int64_t start = std::min(caret, boundary);
        const QByteArray text = m_document->TextBytes(start, std::max(caret, boundary) - start);
        const int32_t language = m_document->LanguageIndexAt(caret, 0);
        if (i == 0) {
            firstText = text;
            firstLanguage = language;
            continue;
        }
        if (language != firstLanguage)
            return false;
        if (caseSensitive ? text != firstText
                          : QLocale().toLower(m_document->DecodeToQString(text))
                                != QLocale().toLower(m_document->DecodeToQString(firstText)))
            return false;
    }
    return true;
}

void Editor::KeepCaretOnScreen()
{
    if (m_selection->Count() != 1)
        return;
    SelectionRange& range = m_selection->Range(0);
    const int64_t line = m_displayLines->lineFromPosition(range.caret);
    const int64_t first = TopLine();
    const int64_t last = LastVisibleLine(false);
    if (line >= first && line <= last)
        return;
    const double x = XOfPosition(range.caret);
    SelectionPosition at = PositionFromLineX(line < first ? first : last, x, 2, VirtualSpaceAllowed(false));
    at.x = x;
    EditorUpdateGuard guard(this, 0);
    SetEmptySelection(at);
}

void Editor::AfterIndentCommand()
{
    EnsureCaretVisible();
    if (HasFocus() || m_viewMode == ViewMode::Terminal) {
        m_caretState |= 1 | 4;
        SetTicking(true);
    } else {
        m_caretState &= ~(1 | 4);
    }
    RedrawSelection();
}

QVariant Editor::KeyCommand(int message, const QVariant& wParam, const QVariant& lParam)
{
    switch (message) {
    case 2324:
        SetOvertype(!m_overtype);
        break;
    case 2325:
        CancelModes();
        break;
    case 2333:
    case 2334:
        WndProc(2373, m_viewStyle.Zoom() + (message == 2333 ? 1 : -1), QVariant());
        break;
    case 2342:
    case 2343:
        m_scrollState->scrollVerticalBy(message == 2342 ? 1 : -1);
        KeepCaretOnScreen();
        break;
    case 20191:
        caretMover().SelectUnit(wParam.toInt());
        break;
    case 20192:
        caretMover().Move(wParam.toInt(), lParam.toInt());
        break;
    case 20193:
        caretMover().Extend(SelectionRange::Selecting, wParam.toInt(), lParam.toInt());
        break;
    case 20194:
        caretMover().Extend(SelectionRange::Rectangle, wParam.toInt(), lParam.toInt());
        break;

    // Editing commands: the typing and transform areas carry them out. Keyboard commands answer
    // nothing, whatever the area answers when it is asked directly.
    case 2326: // delete back
    case 2329: // new line
    case 2330: // form feed
    case 2344: // delete back, not across a line start
    case 20185: // delete line
    case 20186: // delete to line start
    case 20187: // delete to line end
    case 20188: // delete word
    case 20189: // delete to word start
    case 20190: { // delete to word end
        bool handled = false;
        HandleEditingMessage(message, wParam, lParam, handled);
        break;
    }
    case 2327: // indent
    case 2328: { // unindent
        bool handled = false;
        HandleTransformMessage(message, wParam, lParam, handled);
        AfterIndentCommand();
        break;
    }
    case 2340: // lower case
    case 2341: // upper case
    case 2469: // duplicate
    case 20001: // title case
    case 20002: // inverse case
    case 20182: // transpose characters
    case 20183: // transpose words
    case 20184: { // transpose lines
        bool handled = false;
        HandleTransformMessage(message, wParam, lParam, handled);
        break;
    }
    default:
        break;
    }
    return QVariant();
}

QVariant Editor::HandleCaretMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    Q_UNUSED(lParam);
    handled = true;
    switch (message) {
    case 20226:
        return UnitCodeForName(wParam.userType() == QMetaType::QString ? wParam.toString().toUtf8()
                                                                        : wParam.toByteArray());
    case 2266:
        return qlonglong(NextWordBoundary(wParam.toLongLong(), -1, lParam.toBool()));
    case 2267:
        return qlonglong(NextWordBoundary(wParam.toLongLong(), 1, lParam.toBool()));
    case 2264:
        m_dwellTime = std::max(1, wParam.toInt());
        m_dwellCountdown = m_dwellTime;
        return QVariant();
    case 2265:
        return m_dwellTime;
    default:
        handled = false;
        return QVariant();
    }
}
