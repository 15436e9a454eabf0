/*
 * Turns fold commands on display lines and text ranges into hiding and showing runs of text
 * through the FoldLayers handed to setLayers(). Folding takes its ranges from the document, while
 * unfolding works on the runs the layers already hide. When something changed, changed() moves
 * carets out of hidden text first, then updates the scroll bars and redraws. No fold state is kept
 * here: foldState() works it out on demand from the document and the layers.
 */
#include "view/FoldController.h"

#include "document/Document.h"
#include "document/FoldAnalyzerInterface.h"
#include "editor/Editor.h"
#include "editor/Selection.h"
#include "view/ScrollState.h"

#include <algorithm>
#include <optional>

// The editor may be null: commands still change the hidden text, but skip carets, scrolling and
// redraw. The document must not be null once layers are set, because the commands ask it for its
// length and fold ranges.
FoldController::FoldController(Editor* editor, Document* document)
    : m_editor(editor), m_document(document)
{
}

FoldController::~FoldController() = default;

void FoldController::setLayers(std::unique_ptr<FoldLayers> layers) { m_layers = std::move(layers); }

int64_t FoldController::nextLineStart(int64_t line) const
{
    // The last display line has no successor, so the document's length serves as its end.
    return line + 1 < m_layers->lineCount() ? m_layers->lineStart(line + 1) : m_document->Length();
}

void FoldController::changed(int64_t fixStart, int64_t fixEnd)
{
    // A negative fixStart skips the caret pass, for changes that hid nothing new.
    if (fixStart >= 0)
        fixSelections(fixStart, fixEnd);
    if (m_editor) {
        m_editor->scrollState().updateScrollBars();
        m_editor->Redraw();
    }
}

uint8_t FoldController::foldState(int64_t line) const
{
    if (!m_layers || !m_document->HasFoldAnalyzer() || line < 0 || line >= m_layers->lineCount())
        return 0;
    // A header is a line on which the body of a fold begins.
    std::vector<FoldRange> ranges;
    // The - 1 keeps the next line's first position out of the query, so a body starting there does
    // not make this line a header.
    m_document->FoldRangesBetween(m_layers->lineStart(line), nextLineStart(line) - 1, 0, ranges);
    if (ranges.empty())
        return 0;
    return m_layers->lineHasFoldedText(line) ? CollapsedState : HeaderState;
}

bool FoldController::removeStaleFolds()
{
    if (!m_layers || !m_document->HasFoldAnalyzer())
        return false;
    if (!m_layers->showRanges(0, m_document->Length(), 2, 0, -1))
        return false;
    changed(0, m_document->Length());
    return true;
}

bool FoldController::foldRange(int64_t start, int64_t end, uint32_t foldWord)
{
    if (!m_layers)
        return false;
    if (end < start)
        std::swap(start, end);
    // A foldWord of 0 selects kind 0, which shows all runs in the range; any other value selects
    // kind 1, so runs of other kinds stay hidden. The return value depends on the hiding below
    // alone.
    m_layers->showRanges(start, end, foldWord ? 1 : 0, foldWord, -1);
    std::vector<FoldRange> ranges;
    m_document->FoldRangesBetween(start, end, int32_t(foldWord), ranges);
    if (!m_layers->hideRanges(ranges))
        return false;
    changed(0, m_document->Length());
    return true;
}

bool FoldController::unfoldRange(int64_t start, int64_t end, uint32_t foldWord)
{
    if (!m_layers)
        return false;
    if (end < start)
        std::swap(start, end);
    if (!m_layers->showRanges(start, end, foldWord ? 1 : 0, foldWord, -1))
        return false;
    if (m_editor)
        m_editor->HighlightFoldAt(-1, false);
    changed(-1, -1);
    return true;
}

bool FoldController::unfoldExact(int64_t start, int64_t end)
{
    if (!m_layers)
        return false;
    if (end < start)
        std::swap(start, end);
    if (!m_layers->showExactRun(start, end))
        return false;
    changed(start, end);
    return true;
}

// toggleLineFold() changes direction with the line's state, so that state is tested before each
// call. Otherwise expanding an open line would fold it, and collapsing a folded one would open it.
bool FoldController::setFoldExpanded(int64_t line, bool expanded)
{
    if (!m_layers || line < 0 || line >= m_layers->lineCount())
        return false;
    bool any = false;
    if (expanded) {
        // Each toggle shows one hidden run; a line may hold several.
        while (m_layers->lineHasFoldedText(line) && m_layers->toggleLineFold(line))
            any = true;
    } else if (!m_layers->lineHasFoldedText(line)) {
        any = m_layers->toggleLineFold(line);
    }
    // The line's end is read after the toggle, when the display line may already reach past newly
    // hidden text, so carets in that text fall inside the range.
    if (any)
        changed(m_layers->lineStart(line), nextLineStart(line));
    return any;
}

bool FoldController::toggleFoldAt(int64_t line, bool headerLookup, int type)
{
    if (!m_layers || line < 0 || line >= m_layers->lineCount())
        return false;
    // The toggled line stays in view once the outermost scroll update closes.
    std::optional<ScrollUpdateGuard> scroll;
    if (m_editor) {
        scroll.emplace(m_editor->scrollState(), ScrollState::ShowPendingLine);
        m_editor->scrollState().pendingDocumentLine = m_layers->docLineFromDisplay(line);
    }
    // Takes back the pending line set above, so that a command that toggles nothing leaves none
    // behind when the guard closes.
    auto nothing = [&] {
        if (m_editor)
            m_editor->scrollState().pendingDocumentLine = -1;
        return false;
    };
    // A header line toggles its own fold; another line the fold of the block holding it.
    if (headerLookup && foldState(line) == 0) {
        FoldBlockInfo block;
        m_document->FoldRangeAt(m_layers->lineStart(line), block, 0);
        if (block.blockStart >= 0)
            line = m_layers->lineFromPosition(block.blockStart);
    }
    uint8_t state = foldState(line);
    if (type == 3) {
        // For type 3 the first header in the document decides for all: if it is open everything
        // folds, even when later folds are already collapsed. With no header the state stays 0 and
        // nothing happens.
        state = 0;
        for (int64_t header = 0; header < m_layers->lineCount(); ++header) {
            state = foldState(header);
            if (state != 0) {
                line = header;
                break;
            }
        }
    }
    if (state != HeaderState && state != CollapsedState)
        return nothing();
    // Kept as a position because toggling renumbers display lines; the line is looked up again
    // from it at the end.
    const int64_t lineStart = m_layers->lineStart(line);
    const int64_t lineEnd = nextLineStart(line);
    if (type == 0) {
        m_layers->toggleLineFold(line);
    } else {
        int64_t start = 0;
        int64_t end = m_document->Length();
        uint32_t word = 0;
        if (type == 1 || type == 2) {
            std::vector<FoldRange> ranges;
            m_document->FoldRangesBetween(lineStart, lineEnd - 1, 0, ranges);
            if (ranges.empty())
                return nothing();
            // The body that starts first on the line is chosen, whatever order the document lists
            // them in.
            const FoldRange first = *std::min_element(ranges.begin(), ranges.end(), [](const FoldRange& a, const FoldRange& b) {
                return a.bodyStart < b.bodyStart;
            });
            if (type == 1) {
                start = first.bodyStart;
                end = first.bodyEnd;
            } else {
                word = first.level & 0x3FFF;
            }
        }
        if (state == HeaderState)
            foldRange(start, end, word);
        else
            unfoldRange(start, end, word);
    }
    // The header's display line now reaches past the text it hides: carets in there move out.
    changed(lineStart, nextLineStart(m_layers->lineFromPosition(lineStart)));
    return true;
}

void FoldController::fixSelections(int64_t start, int64_t end)
{
    if (!m_editor || !m_layers)
        return;
    Selection& selection = m_editor->selection();
    selection.ApplyPendingShift(-1);
    auto fix = [&](SelectionPosition& end_) {
        if (end_.position <= start || end_.position >= end)
            return;
        // With 40 to 90 hidden, a caret at 60 moves to 40, while one at 40 or 90 gets its own
        // position back and stays.
        const int64_t outside = m_layers->hiddenRunStart(end_.position);
        if (outside == end_.position)
            return;
        // Virtual space and x belonged to the old position, so they are reset with the move.
        end_.virtualSpace = 0;
        end_.x = -1.0;
        end_.position = outside;
    };
    for (int32_t i = 0; i < selection.Count(); ++i) {
        SelectionRange& range = selection.Range(i);
        fix(range.caret);
        fix(range.anchor);
    }
}
