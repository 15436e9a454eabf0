// The completion popup: showing a list under the typed word, keeping it there, the keys it takes
// while open, and writing the accepted entry at every caret.
#include "editor/EngineBase.h"
#include "editor/EngineMessages.h"

#include "theme/TextStyle.h"
#include "document/CompleteAnalyzerInterface.h"
#include "document/CompletionList.h"
#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "editor/CaretMover.h"
#include "editor/CompleteList.h"
#include "editor/CompletionEvents.h"
#include "editor/CompletionListRef.h"
#include "editor/EditGuard.h"
#include "regex/CallbackEncoding.h"

#include <QWidget>

#include <algorithm>

namespace {

// The popup is never narrower than this.
constexpr int MinimumListWidth = 100;
// The popup never shows fewer rows than this.
constexpr int MinimumVisibleRows = 4;

// The entry is compared with the text and written over it byte by byte, so it has to be in the
// document's own encoding first. UTF-8 is recognised by the identity of the encoding object; other
// documents convert through their charset.
QByteArray documentBytes(const Document& document, const QString& text)
{
    if (document.Encoding() == &CallbackEncodingUTF8)
        return text.toUtf8();
    return document.charset->FromUnicode(text);
}

} // namespace

CompleteList* EngineBase::completeList() const { return m_completeList.data(); }

bool EngineBase::IsCompletionVisible() const { return m_completeList && m_completeList->isVisible(); }

// Null without a popup, and also after HideCompleteList, which empties the model. The returned
// reference keeps the list alive for a caller that then hides the popup.
std::shared_ptr<CompletionList> EngineBase::shownCompletionList() const
{
    return m_completeList ? m_completeList->completeModel()->completionList() : nullptr;
}

// Keeps the widget for the next list but empties its model, so shownCompletionList answers null
// from here on. No event is posted; CancelCompletion does that.
void EngineBase::HideCompleteList()
{
    if (!m_completeList)
        return;
    m_completeList->completeModel()->setCompletionList(nullptr);
    m_completeList->hide();
}

void EngineBase::DestroyCompleteList()
{
    if (!m_completeList)
        return;
    HideCompleteList();
    // The popup may be inside one of its own signals.
    m_completeList->deleteLater();
    // Cleared at once, so that a list shown before the deferred deletion runs gets a new popup
    // instead of the dying one.
    m_completeList = nullptr;
}

// Replaces whatever the popup shows; a null list, or one with no entries left after the filtering,
// destroys the popup. The filtering erases from the shared list itself, so other holders of it see
// the entries go.
void EngineBase::ShowCompletionList(std::shared_ptr<CompletionList> list)
{
    CallTipCancel();
    Document& doc = *document();
    if (list && selection().Count() > 1) {
        // With several carets an entry that only repeats the typed word would write nothing.
        const int64_t start = std::max<int64_t>(0, list->position - list->prefixLength);
        // With position 10 and prefixLength 3 this decodes bytes 7 to 10. A plain entry equal to
        // that text is dropped, while a snippet of the same name stays because it writes its
        // template.
        const QString typed = doc.DecodeToQString(doc.TextBytes(start, list->position - start));
        auto& items = list->items;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&](const CompletionItem& item) {
                                       return item.snippetTemplate.isEmpty() && item.text == typed;
                                   }),
                    items.end());
    }
    if (!list || list->items.empty()) {
        DestroyCompleteList();
        return;
    }
    if (!m_completeList) {
        m_completeList = new CompleteList(ViewWidget(), this);
        // A new popup does not know a row limit set before it existed, so the stored one is handed
        // over here.
        m_completeList->setMaxVisibleRows(m_maxVisibleRows);
    }
    m_completeList->completeModel()->setCompletionList(std::move(list));
    m_completeList->selectBestItem();
    if (const TextStyle* style = viewStyle().StyleByName("text.default"))
        m_completeList->setFont(style->font());
    // Scrolling comes first because PlaceCompletionList cancels the list when the main caret is
    // out of view.
    EnsureCaretVisible();
    // Shown before it is placed, since PlaceCompletionList returns early for an invisible popup.
    m_completeList->show();
    PlaceCompletionList();
}

// Lines the popup up with the start of the typed prefix, not with the caret, and works in the
// view's coordinates. A caret that has left the view ends the completion with a Cancelled event.
void EngineBase::PlaceCompletionList()
{
    if (!IsCompletionVisible())
        return;
    if (!IsPositionVisible(selection().Main().caret, true, false)) {
        CancelCompletion();
        return;
    }
    const std::shared_ptr<CompletionList> list = shownCompletionList();
    const int64_t start = list ? std::max<int64_t>(0, list->position - list->prefixLength) : 0;
    const QPointF pt = LocationFromPosition(SelectionPosition(start));
    QRectF bounds;
    if (QWidget* view = ViewWidget())
        bounds = Window(view).screenRectangle(pt.x(), pt.y());
    if (bounds.height() <= 0)
        bounds = ClientRectangle();

    QSize desired = m_completeList->desiredSize();
    if (QWidget* view = ViewWidget()) {
        const QRect popup = m_completeList->popupSize(view->mapToGlobal(QPoint(int(pt.x()), int(pt.y()))));
        // Fewer rows than the list holds bring a scroll bar, which the width makes room for.
        desired = QSize(std::max(desired.width(), popup.width()), popup.height());
    }
    // The minimum is applied before the maximum, so a configured maximum wins: 10 characters of
    // average width 7 give 70, less than MinimumListWidth. A maximum of 0 means no limit.
    int width = std::max(desired.width(), MinimumListWidth);
    if (m_maxListWidth != 0)
        width = std::min(width, int(AverageCharWidth() * m_maxListWidth));
    const int height = desired.height();
    const double lineHeight = LineHeight();
    const double left = pt.x() - m_completeList->caretInset();
    // Below the line by default. With pt.y 500, line height 20, popup height 200 and bounds from 0
    // to 600, the popup would end at 720 and the line's middle, 510, is past 300, so top becomes
    // 300.
    double top = pt.y() + lineHeight;
    // Above the line when there is no room below and the line is in the lower half.
    if (top + height > bounds.bottom() && pt.y() + lineHeight / 2 >= bounds.center().y())
        top = pt.y() - height;
    m_completionRect = QRect(int(left), int(top), width, height);
    Window(m_completeList).setPositionRelative(Window(ViewWidget()), QRectF(m_completionRect));
}

void EngineBase::CancelCompletion()
{
    if (!IsCompletionVisible())
        return;
    // Posted only for a visible popup, so cancelling again after the list is hidden sends no
    // second event.
    PostEvent(std::make_shared<SciCompleterEvent>(CompletionEvent::Cancelled, m_listType));
    HideCompleteList();
}

void EngineBase::InsertTypedText(const char* text, int length)
{
    // The insertion has to come first: the check below reads the character just before the caret,
    // which is then the last one typed.
    Editor::InsertTypedText(text, length);
    // A typed character that ends the word leaves an open list offering words for text that is no
    // longer being typed: it closes at once, so that Return right after it makes a new line.
    const int64_t caret = selection().Main().caret.position;
    if (IsCompletionVisible() && length > 0 && caret > 0 && !document()->IsWordCharAt(caret - 1))
        CancelCompletion();
}

// Decides after a deletion whether the list still applies. With position 10 and prefixLength 3 the
// word starts at 7: a caret at 7 keeps the list, one at 6 cancels it. The entries are not filtered
// here; the CharDeleted event reports the change.
void EngineBase::CompletionCharDeleted()
{
    const std::shared_ptr<CompletionList> list = shownCompletionList();
    if (!list || list->position == -1
        || selection().Range(0).caret.position < list->position - list->prefixLength) {
        CancelCompletion();
        return;
    }
    PostEvent(std::make_shared<SciCompleterEvent>(CompletionEvent::CharDeleted, m_listType));
}

// Takes the current row, announces it with a Selected event, hides the popup and then edits at
// every caret. Without a valid row it only cancels.
void EngineBase::AcceptCompletion()
{
    const std::shared_ptr<CompletionList> list = shownCompletionList();
    const int row = m_completeList ? m_completeList->currentIndex().row() : -1;
    if (!list || row < 0 || size_t(row) >= list->items.size()) {
        CancelCompletion();
        return;
    }
    const CompletionItem item = list->items[size_t(row)];
    Document& doc = *document();
    if (doc.completer)
        doc.completer->rememberAccepted(item.text);

    const int64_t start = std::max<int64_t>(0, list->position - list->prefixLength);
    const QString shown = item.insertText.isEmpty() ? item.text : QString::fromUtf8(item.insertText);
    // The event carries UTF-8 or the raw snippet template, whatever the document's encoding; the
    // bytes for the document are made separately further down.
    const QByteArray inserted = item.snippetTemplate.isEmpty() ? shown.toUtf8() : item.snippetTemplate;
    PostEvent(std::make_shared<SciCompleterEvent>(CompletionEvent::Selected, m_listType, start, inserted));
    HideCompleteList();

    // The word that continues after the first caret is replaced too, unless it is a word of
    // its own.
    Selection& sel = selection();
    const int64_t c0 = sel.Range(0).caret.position;
    // With the caret at 10 and the boundary at 13, end is 13, or 10 again if the completer knows
    // the text between as a word. The same end serves every caret through the offsets, hence the
    // CaretsShareWord condition.
    int64_t end = NextWordBoundary(c0, 1, true);
    if (end <= c0 || !CaretsShareWord(true, false) || (doc.completer && doc.completer->knowsWord(c0, end)))
        end = c0;
    // Distances from the first caret, taken before setRanges overwrites the carets. Carets at 10,
    // 50 and 90 give 0, 40 and 80, so a start of 7 becomes 7, 47 and 87.
    std::vector<int64_t> offsets;
    for (int32_t i = 0; i < sel.Count(); ++i)
        offsets.push_back(sel.Range(i).caret.position - c0);
    auto setRanges = [&](int64_t anchor, int64_t caret) {
        for (int32_t i = 0; i < sel.Count() && size_t(i) < offsets.size(); ++i) {
            SelectionRange& range = sel.Range(i);
            range.anchor = ClampPosition(SelectionPosition(anchor + offsets[size_t(i)]));
            range.caret = ClampPosition(SelectionPosition(caret + offsets[size_t(i)]));
        }
    };

    if (item.isSnippet()) {
        EditGuard guard(this, "Expand Snippet", EditorUpdateGuard::Normalise, UndoGroupGuard::MayMerge);
        // The template replaces the whole typed prefix, with no search for a common beginning as
        // plain entries have.
        setRanges(start, end);
        ExpandSnippet(item.snippetTemplate);
        return;
    }
    const QByteArray bytes = documentBytes(doc, shown);
    // Only what differs is written. For "pri" typed at 7 to 10 and the entry "print", kept is 3,
    // the selection starts at 10 and just "nt" is inserted.
    const int64_t kept = doc.CommonPrefixLength(bytes.constData(), bytes.size(), start, end);
    if (kept < bytes.size()) {
        {
            EditGuard guard(this, "Auto Complete", EditorUpdateGuard::Normalise, UndoGroupGuard::MayMerge);
            setRanges(start + kept, end);
            ReplaceSelection(bytes.constData() + kept, bytes.size() - kept, false);
        }
        // Runs after the block above has closed, so the insertion's guard has already ended.
        AutoFormatSelection();
    } else {
        // The text already holds the whole entry, so the carets move to end without an edit or an
        // undo group.
        EditorUpdateGuard guard(this, EditorUpdateGuard::AfterEdit);
        setRanges(end, end);
    }
}

// Offers a command to the open popup. True means it was used up here; false means the list has
// been cancelled and the caller can carry out the command as usual.
bool EngineBase::CompletionKeyCommand(int message, const QVariant& wParam, const QVariant& lParam)
{
    switch (Message(message)) {
    case Message::deleteBack:
    case Message::deleteBackInLine:
        DeleteBack(Message(message) == Message::deleteBack);
        // Called after the deletion because it judges the caret's new position.
        CompletionCharDeleted();
        EnsureCaretVisible();
        return true;
    case Message::moveTo: {
        const int unit = wParam.toInt();
        const int count = lParam.toInt();
        if (count == 0)
            break;
        const Document& doc = *document();
        const int64_t caret = selection().Main().caret.position;
        // A move that has nowhere to go is swallowed and leaves the list open, for example one
        // character forward at the end of the document.
        const bool atTarget = (unit == CaretMover::Char && count > 0 && caret >= doc.Length())
            || (unit == CaretMover::LineEnd && caret >= doc.LineEndPosition(caret))
            || (unit == CaretMover::DocumentEnd && caret >= doc.Length());
        if (atTarget)
            return true;
        // Only the sign of count matters: one key is sent to the popup, however large the count.
        if (unit == CaretMover::Line) {
            m_completeList->sendKey(count <= 0 ? Qt::Key_Up : Qt::Key_Down);
            return true;
        }
        if (unit == CaretMover::Page) {
            m_completeList->sendKey(count <= 0 ? Qt::Key_PageUp : Qt::Key_PageDown);
            return true;
        }
        break;
    }
    default:
        break;
    }
    CancelCompletion();
    return false;
}

// Answers the completion messages and clears handled for any other. Visibility and list are read
// once, before the switch; without a visible popup the queries answer -1, 0 or an empty string.
QVariant EngineBase::HandleCompletionMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    Q_UNUSED(lParam);
    handled = true;
    const bool visible = IsCompletionVisible();
    const std::shared_ptr<CompletionList> list = visible ? shownCompletionList() : nullptr;
    switch (Message(message)) {
    case Message::caretsShareWord:
        return CaretsShareWord(false, false);
    case Message::showCompletionList:
        // A list shown by this message has type 0, even if setCompletionListType stored another
        // before it.
        m_listType = 0;
        ShowCompletionList(wParam.value<CompletionListRef>());
        return int(0);
    case Message::cancelAutoComplete:
        CancelCompletion();
        return int(0);
    case Message::isAutoCompleteVisible:
        return visible;
    case Message::commitAutoComplete:
        AcceptCompletion();
        return int(0);
    case Message::completionIndex:
        return visible ? m_completeList->currentIndex().row() : -1;
    case Message::completionText:
        return visible ? m_completeList->completeModel()->rowText(m_completeList->currentIndex().row()) : QString();
    case Message::completionStart:
        return qlonglong(list ? list->position : -1);
    case Message::completionPrefixLength:
        return int(list ? list->prefixLength : 0);
    case Message::setAutoCompleteMaxWidth:
        // Stored only; an open popup takes the new width the next time it is placed.
        m_maxListWidth = wParam.toInt();
        return int(0);
    case Message::autoCompleteMaxWidth:
        return int(m_maxListWidth);
    case Message::setAutoCompleteMaxHeight:
        // A request for 2 rows is stored as 4, and autoCompleteMaxHeight then answers 4.
        m_maxVisibleRows = std::max(wParam.toInt(), MinimumVisibleRows);
        if (m_completeList)
            m_completeList->setMaxVisibleRows(m_maxVisibleRows);
        return int(0);
    case Message::autoCompleteMaxHeight:
        return int(m_maxVisibleRows);
    case Message::setCompletionListType:
        // The type travels with the later events; the list display with no list ends the call
        // tip and closes an open list.
        m_listType = wParam.toInt();
        ShowCompletionList(nullptr);
        return int(0);
    default:
        handled = false;
        return QVariant();
    }
}

SciCompleterEvent::~SciCompleterEvent() = default;
