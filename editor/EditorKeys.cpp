// Keyboard commands, unit names, word boundaries and selecting by unit.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "document/Document.h"
#include "editor/CaretMover.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/KeyModifiers.h"
#include "view/DisplayLines.h"
#include "view/ScrollState.h"

#include <QLocale>

#include <algorithm>

namespace {

// The selection unit each click unit widens a range to; 0 leaves it as it is.
int selectionUnitOfClick(int clickUnit)
{
    // The click unit is the index into this table, so the order of the entries matters. Unit 5 has
    // no widening of its own.
    static constexpr int units[] = {
        CaretMover::SelectCaret,       CaretMover::SelectWord, CaretMover::SelectDisplayLine,
        CaretMover::SelectDocumentLine, CaretMover::SelectFold, 0,
        CaretMover::SelectPair,        CaretMover::SelectDocument,
    };
    return clickUnit >= 0 && clickUnit < 8 ? units[clickUnit] : 0;
}

} // namespace

// Creates the mover on first use and points it at the current document, display lines and
// selection on each later call. Go through this method rather than m_caretMover, which may still
// hold the objects of an earlier call.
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
    // Positions may come straight from a message, so they are brought into the document first. A
    // direction of 0 counts as forwards.
    position = std::clamp<int64_t>(position, 0, m_document->Length());
    return m_document->ExtendToWordBoundary(position, direction < 0 ? -1 : 1, onlyInsideWord);
}

int Editor::ClickSelectionUnit(int clickUnit) const
{
    const int unit = selectionUnitOfClick(clickUnit);
    // A terminal's rows wrap one logical line: its line is what a triple click takes, as a
    // terminal does, not the screen row under the pointer.
    if (unit == CaretMover::SelectDisplayLine && m_viewMode == ViewMode::Terminal)
        return CaretMover::SelectDocumentLine;
    return unit;
}

// Widens the range to the clicked unit, then lets the modifiers decide what happens to the
// selection: Shift extends the main range, Ctrl adds another, and neither replaces the main group.
// Shift wins when both are held, and Alt makes any of these rectangular.
void Editor::SelectRangeByUnit(SelectionRange range, int clickUnit, int modifiers)
{
    EditorUpdateGuard guard(this, 0);
    const int unit = ClickSelectionUnit(clickUnit);
    if (unit != 0)
        range = caretMover().RangeForUnit(unit, range);
    const uint32_t type = (modifiers & KeyModifier::Alt) ? SelectionRange::Rectangle : SelectionRange::Selecting;
    if (modifiers & KeyModifier::Shift) {
        const SelectionPosition& anchor = m_selection->Main().anchor;
        // The main anchor stays and the caret goes to the far side of the clicked unit, so that
        // the whole unit is covered. For a word at 5 to 9, an anchor at 20 puts the caret at 5,
        // and an anchor at 2 puts it at 9.
        SetMainCaret(range.caret < anchor ? range.Start() : range.End(), type);
    } else if (modifiers & KeyModifier::Ctrl) {
        AddSelection(range.anchor, range.caret, type);
    } else {
        ReplaceMainGroup(range.anchor, range.caret, type);
    }
    EnsureCaretVisible();
}

// Compares the text between each caret and the word boundary on one side with that of the first
// caret. With carets behind "fo" in "foo" and "fob", the text before them agrees, while the text
// after them, "o" and "b", does not. One caret trivially agrees with itself.
bool Editor::CaretsShareWord(bool after, bool caseSensitive)
{
    if (m_selection->Count() <= 1)
        return true;
    QByteArray firstText;
    int32_t firstLanguage = 0;
    for (int64_t i = 0; i < m_selection->Count(); ++i) {
        const int64_t caret = m_selection->Range(i).caret.position;
        const int64_t boundary = NextWordBoundary(caret, after ? 1 : -1, false);
        // The boundary lies before the caret when searching backwards, so the two are put in order
        // before the length is taken.
        const int64_t start = std::min(caret, boundary);
        const QByteArray text = m_document->TextBytes(start, std::max(caret, boundary) - start);
        const int32_t language = m_document->LanguageIndexAt(caret, 0);
        if (i == 0) {
            firstText = text;
            firstLanguage = language;
            continue;
        }
        // Equal text in different languages does not count as shared.
        if (language != firstLanguage)
            return false;
        // Ignoring case needs decoded text, since lowering works on characters; the exact
        // comparison can use the bytes as they are.
        if (caseSensitive ? text != firstText
                          : QLocale().toLower(m_document->DecodeToQString(text))
                                != QLocale().toLower(m_document->DecodeToQString(firstText)))
            return false;
    }
    return true;
}

// Brings a lone caret back after scrolling, to the nearest row still in view: with rows 10 to 40
// shown, a caret on row 7 goes to row 10 and one on row 50 to row 40. A selected range collapses
// to that caret. Several ranges are left where they are.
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
    // Keeps the x the caret had, not that of the place it landed on, so passing a short line does
    // not pull it to the left for good.
    at.x = x;
    EditorUpdateGuard guard(this, 0);
    SetEmptySelection(at);
}

void Editor::AfterIndentCommand()
{
    // Indenting moves text sideways under the selection, so the caret is brought into view and the
    // selection painted again.
    EnsureCaretVisible();
    RedrawSelection();
}

// Runs one keyboard command and returns an empty value for each of them; a message it does not
// know is ignored. Go by the case bodies, as some message names differ from the action: tabKey
// toggles overtype and backTabKey cancels modes.
QVariant Editor::KeyCommand(int message, const QVariant& wParam, const QVariant& lParam)
{
    switch (Message(message)) {
    case Message::tabKey:
        SetOvertype(!m_overtype);
        break;
    case Message::backTabKey:
        CancelModes();
        break;
    case Message::zoomIn:
    case Message::zoomOut:
        // Zooming goes through the setZoomFactor message, one step up or down from the current
        // zoom, so it takes the same path as a zoom set directly.
        WndProc(int(Message::setZoomFactor), m_viewStyle.Zoom() + (Message(message) == Message::zoomIn ? 1 : -1),
                QVariant());
        break;
    case Message::scrollLineDown:
    case Message::scrollLineUp:
        // The scroll must come first, because KeepCaretOnScreen compares the caret with the rows
        // visible afterwards.
        m_scrollState->scrollVerticalBy(Message(message) == Message::scrollLineDown ? 1 : -1);
        KeepCaretOnScreen();
        break;
    case Message::selectUnit:
        caretMover().SelectUnit(wParam.toInt());
        break;
    case Message::moveTo:
        caretMover().Move(wParam.toInt(), lParam.toInt());
        break;
    case Message::selectTo:
        caretMover().Extend(SelectionRange::Selecting, wParam.toInt(), lParam.toInt());
        break;
    case Message::selectColumnTo:
        caretMover().Extend(SelectionRange::Rectangle, wParam.toInt(), lParam.toInt());
        break;

    // Editing commands: the typing and transform areas carry them out. Keyboard commands answer
    // nothing, whatever the area answers when it is asked directly.
    case Message::deleteBack: // delete back
    case Message::newLine: // new line
    case Message::formFeedKey: // form feed
    case Message::deleteBackInLine: // delete back, not across a line start
    case Message::deleteLine: // delete line
    case Message::deleteLineToStart: // delete to line start
    case Message::deleteLineToEnd: // delete to line end
    case Message::deleteWord: // delete word
    case Message::deleteWordToStart: // delete to word start
    case Message::deleteWordToEnd: { // delete to word end
        // The handler needs somewhere to report whether it knew the message; the answer is not
        // used here.
        bool handled = false;
        HandleEditingMessage(message, wParam, lParam, handled);
        break;
    }
    case Message::indentKeyCommand: // indent
    case Message::cancelKeyCommand: { // unindent
        bool handled = false;
        HandleTransformMessage(message, wParam, lParam, handled);
        // Only the two indent commands need this step; the case, duplicate and transpose commands
        // below call the same handler without it.
        AfterIndentCommand();
        break;
    }
    case Message::makeLowerCase: // lower case
    case Message::makeUpperCase: // upper case
    case Message::duplicate: // duplicate
    case Message::makeTitleCase: // title case
    case Message::makeInverseCase: // inverse case
    case Message::transposeChar: // transpose characters
    case Message::transposeWord: // transpose words
    case Message::transposeLine: { // transpose lines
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
    switch (Message(message)) {
    case Message::unitCode:
        // The unit name may arrive as a string or as bytes; a string is turned into UTF-8 so that
        // both look up the same way.
        return UnitCodeForName(wParam.userType() == QMetaType::QString ? wParam.toString().toUtf8()
                                                                        : wParam.toByteArray());
    case Message::wordStart:
        // For both word messages wParam is the position and lParam limits the search to the inside
        // of a word.
        return qlonglong(NextWordBoundary(wParam.toLongLong(), -1, lParam.toBool()));
    case Message::wordEnd:
        return qlonglong(NextWordBoundary(wParam.toLongLong(), 1, lParam.toBool()));
    case Message::setHoverDelayMs:
        // The delay is at least 1, so 0 or a negative value becomes 1.
        m_dwellTime = std::max(1, wParam.toInt());
        // A countdown already running starts again with the new delay instead of finishing the old
        // one, and ticking is switched on to count it down.
        m_dwellCountdown = m_dwellTime;
        SetTicking(true);
        return QVariant();
    case Message::hoverDelayMs:
        return m_dwellTime;
    default:
        handled = false;
        return QVariant();
    }
}
