/*
 * Builds the view objects around one document, swaps them when another document is shown, and
 * supplies the base behaviour that a window layer overrides. The display lines, painter, selection
 * and fold controller hold plain pointers to the document or to each other, so they are rebuilt as
 * a set, while the scroll state survives and is re-pointed. The editor shares ownership of the
 * document and listens as its watcher, and it must stop listening before that reference is given
 * up.
 */
#include "editor/Editor.h"

#include "theme/GuiTheme.h"
#include "document/Document.h"
#include "document/UndoGroupGuard.h"
#include "editor/CaretMover.h"
#include "editor/EngineEvents.h"
#include "editor/PairHighlight.h"
#include "editor/SearchScope.h"
#include "view/ClipboardText.h"
#include "view/DisplayFoldLayers.h"
#include "view/DisplayLines.h"
#include "view/FoldController.h"
#include "view/LinePainter.h"
#include "view/Preedit.h"
#include "view/ScrollState.h"
#include "widgets/ScrollBar.h"

Editor::Editor()
{
    m_documentRef = std::make_shared<Document>();
    m_document = m_documentRef.get();
    m_attached = m_document->AddWatcher(this);
    BuildViewObjects();
    m_preedit = std::make_unique<Preedit>(this);
    m_scrollState = std::make_unique<ScrollState>(this, m_displayLines.get(), m_document);
    m_pairHighlight = std::make_unique<PairHighlight>(this);
    m_viewStyle.SetTheme(schemeTheme());
    m_viewStyle.document = m_document;
}

Editor::~Editor()
{
    DetachFromDocument();
    // Runs after detaching, so whatever the document announces as these groups close no longer
    // reaches this half-destroyed editor.
    CloseOpenUndoGroups();
}

void Editor::DetachFromDocument()
{
    if (!m_attached)
        return;
    m_attached = false;
    m_document->RemoveWatcher(this);
}

void Editor::CloseOpenUndoGroups()
{
    // Popping from the back closes nested groups innermost first, an order that clearing the
    // vector would not guarantee.
    while (!m_openUndoGroups.empty())
        m_openUndoGroups.pop_back();
}

void Editor::BuildViewObjects()
{
    // Must come first, because the painter, selection and fold layers below take this object's
    // address. Replacing it alone would leave them dangling.
    m_displayLines = std::make_unique<DisplayLines>(m_document, this);
    // New display lines know nothing of the hex view, so a document switched in that mode needs
    // its row length set again.
    if (m_hexView)
        m_displayLines->setFixedLength(m_hexBytesPerLine);
    m_linePainter = std::make_unique<LinePainter>(this, m_document, m_displayLines.get());
    m_selection = std::make_unique<Selection>(this, m_document, m_displayLines.get());
    m_foldController = std::make_unique<FoldController>(this, m_document);
    m_foldController->setLayers(std::make_unique<DisplayFoldLayers>(*m_displayLines));
}

void Editor::SetDocument(std::shared_ptr<Document> document)
{
    CancelModes();
    // Groups opened by message on the old document close on it.
    CloseOpenUndoGroups();
    DetachFromDocument();
    // May free the old document, which is why its groups are closed and the watcher removed first.
    m_documentRef = document ? std::move(document) : std::make_shared<Document>();
    m_document = m_documentRef.get();
    m_searchScope.reset();
    m_dropCaret = SelectionPosition();
    m_viewStyle.document = m_document;
    BuildViewObjects();
    InvalidateStyleData();
    m_scrollState->reset(m_displayLines.get(), m_document);
    // Attached only once the view objects match the new document, so its notifications never meet
    // the old ones.
    m_attached = m_document->AddWatcher(this);
    // The widget still listens: the new document posts what the old one did.
    EnableNotifications(m_notificationMask);
    m_scrollState->updateScrollBars();
    AddContainerChange(16);
    Redraw();
}

void Editor::setSearchScope(std::unique_ptr<SearchScope> scope) { m_searchScope = std::move(scope); }

QByteArray Editor::SaveSelectionState() const { return m_selection->SaveState(); }

bool Editor::IsSelectionEmpty() const { return m_selection->IsEmpty(); }

int64_t Editor::RecordDisplayLineCount()
{
    m_displayLineCountAtUpdate = m_displayLines->lineCount();
    return m_displayLineCountAtUpdate;
}

bool Editor::RestoreSelectionBefore(const QByteArray& state) { return RestoreSelectionState(state); }

bool Editor::RestoreSelectionAfter(const QByteArray& state) { return RestoreSelectionState(state); }

bool Editor::PrepareSelectionForUndo(const QByteArray& state)
{
    if (!RestoreSelectionState(state))
        return false;
    m_selection->stateFlags = 0;
    m_selection->Normalise(true);
    m_selection->FoldPendingShift();
    m_selection->DropVirtualSpace();
    return true;
}

bool Editor::RestoreSelectionState(const QByteArray& state)
{
    if (state.isEmpty())
        return false;
    // Runs before the bytes are checked, so a refused non-empty state still has the pending shift
    // folded in; an empty one changes nothing.
    m_selection->FoldPendingShift();
    if (!m_selection->RestoreState(state, m_document->Length()))
        return false;
    // The hex view keeps the digit index inside a byte cell as virtual space.
    ClampHexDigitIndexes();
    return true;
}

void Editor::StopActivity() { SetIdle(false); }

QRectF Editor::ClientRectangle() const
{
    if (QWidget* widget = m_mainWindow.widget()) {
        // QRect's right() and bottom() name the last pixel inside: an 800 by 600 widget gives 799
        // and 599, hence the added 1.
        const QRect r = widget->rect();
        return QRectF(QPointF(r.left(), r.top()), QPointF(r.right() + 1, r.bottom() + 1));
    }
    return QRectF(0, 0, 1000, 1000);
}

bool Editor::IsScrollBarAuto(int) const { return true; }

ScrollBar* Editor::ScrollBarObject(int) const { return nullptr; }

bool Editor::IsScrollBarVisible(int horizontal) const
{
    const ScrollBar* bar = ScrollBarObject(horizontal);
    return bar && bar->isVisible();
}

void Editor::SetScrollBarVisible(int horizontal, bool visible)
{
    if (ScrollBar* bar = ScrollBarObject(horizontal))
        bar->setVisible(visible);
}

bool Editor::CanPaste() const { return !m_document->IsReadOnly(); }

void Editor::PostEvent(const SharedEvent&) {}

void Editor::CopyToClipboard(const ClipboardText&) {}

void Editor::DisplayCursor(int shape) { m_mainWindow.setCursor(m_cursorOverride == -1 ? shape : m_cursorOverride); }

bool Editor::DragThreshold(const QPointF& a, const QPointF& b) const
{
    const QPointF d = a - b;
    // Compares squared distances, so a drag needs more than 4 pixels: (4, 0) gives 16 and does not
    // count, (3, 3) gives 18 and does.
    return d.x() * d.x() + d.y() * d.y() > 16;
}

void Editor::SetTicking(bool on) { m_ticking = on; }

bool Editor::SetIdle(bool on)
{
    m_idle = on;
    return false;
}

// Releasing always takes effect; capturing is ignored while capture is disallowed.
void Editor::SetMouseCapture(bool on) { m_mouseCaptured = on && m_mouseCaptureAllowed; }
