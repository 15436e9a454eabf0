// The deletion commands: each first shapes the selection ranges (whole display lines, whole
// words, one character) and then deletes the text of every range in one undo step.
#include "editor/Editor.h"

#include "document/Document.h"
#include "editor/EditGuard.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/GraphemeEdges.h"
#include "view/DisplayLines.h"

namespace {

// Bits of a folded-region answer that mean the deletion must take the whole region.
constexpr int32_t FoldedRegionBits = 0x1C000;

} // namespace

// An empty selection is turned into the caret's display line, so in wrapped text only that one row
// is cut, not the whole document line.
void Editor::Cut()
{
    m_document->TryModifyReadOnly();
    if (!CanPaste())
        return;
    // Copy has to run before the loop below widens the ranges, because it works from the selection
    // as the user left it.
    Copy();
    EditGuard guard(this, "Cut", EditorUpdateGuard::Normalise, UndoGroupGuard::MayMerge);
    if (m_selection->IsEmpty(true)) {
        for (int32_t i = 0; i < m_selection->Count(); ++i) {
            SelectionRange& range = m_selection->Range(i);
            const int64_t line = m_displayLines->lineFromPosition(range.caret);
            range.anchor = SelectionPosition(m_displayLines->lineStart(line));
            // The next line's start, not this line's end, so the line break goes too: with lines
            // starting at 40 and 52 and the caret at 45, the range becomes 40 to 52.
            range.caret = SelectionPosition(m_displayLines->lineStart(line + 1));
        }
    }
    ClearSelection();
}

void Editor::DeleteChar()
{
    if (m_document->IsReadOnly())
        return;
    // With nothing selected, overtyping in the hex view never removes bytes. The test precedes the
    // guard, so no undo step is opened for it.
    if (m_hexView && m_overtype && m_selection->IsEmpty(true))
        return;
    EditGuard guard(this, "Delete Text", EditorUpdateGuard::AfterEdit, UndoGroupGuard::MayMerge);
    if (!m_selection->IsEmpty(true)) {
        ClearSelection();
        return;
    }
    // A separate pass, so that every caret beyond its line's text is handled before the first
    // character is deleted.
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        SelectionRange& range = m_selection->Range(i);
        if (range.caret.VirtualSpace() > 0) {
            SelectionPosition caret = range.caret;
            RealiseVirtualSpace(caret);
        }
    }
    for (int32_t i = 0; i < m_selection->Count(); ++i)
        DeleteCharAt(m_selection->Range(i).caret, true);
}

void Editor::DeleteBack(bool joinLines)
{
    if (m_document->IsReadOnly())
        return;
    if (m_hexView && m_overtype && m_selection->IsEmpty(true)) {
        // Overwriting digits: backspace only steps back a byte.
        EditorUpdateGuard guard(this, EditorUpdateGuard::AfterEdit);
        for (int32_t i = 0; i < m_selection->Count(); ++i) {
            SelectionRange& range = m_selection->Range(i);
            // A caret in virtual space only drops back to its real position; otherwise 5 becomes
            // 4, and 0 stays 0.
            const int64_t at = range.caret.VirtualSpace() > 0 ? range.caret.Position()
                                                              : std::max<int64_t>(0, range.caret.Position() - 1);
            range.caret = SelectionPosition(at);
            range.anchor = range.caret;
        }
        return;
    }
    EditGuard guard(this, "Delete Character To Left", EditorUpdateGuard::AfterEdit, UndoGroupGuard::MayMerge);
    if (!m_selection->IsEmpty(true)) {
        ClearSelection();
        return;
    }
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        SelectionRange& range = m_selection->Range(i);
        // Without joinLines a caret at the start of a document line keeps the break before it. The
        // start of a wrapped row does not count, and a caret in virtual space still goes on to
        // step back.
        if (!joinLines && range.caret.VirtualSpace() == 0
            && range.caret.Position() == m_document->LineStart(m_document->LineFromPosition(range.caret.Position())))
            continue;
        DeleteCharAt(range.caret, false);
        // DeleteCharAt can write a new caret, so the anchor follows it and the range stays empty.
        range.anchor = range.caret;
    }
}

// Tries the cases in order and stops at the first that applies: virtual space, indentation, the
// document's edge, a folded region, a character cluster, then a single character.
void Editor::DeleteCharAt(SelectionPosition& position, bool forward)
{
    if (forward) {
        RealiseVirtualSpace(position);
    } else if (position.VirtualSpace() > 0) {
        // One column per call and no change to the text: 3 becomes 2.
        position.virtualSpace -= 1;
        return;
    }
    // Read only now, because realising virtual space above may have changed the position.
    const int64_t at = position.Position();
    if (!forward && m_document->useTabStop) {
        const int64_t line = m_document->LineFromPosition(at);
        const int64_t lineStart = m_document->LineStart(line);
        // Only blanks may lie between the line's start and the caret. At the start itself the test
        // fails, so the line break is deleted as usual.
        if (at > lineStart && m_document->IsRangeBlank(lineStart, at)) {
            const int64_t moved = m_document->DeleteBackToIndentStop(int32_t(line), at);
            position = SelectionPosition(moved);
            return;
        }
    }
    // Also keeps the backward probe below from becoming -1.
    if (forward ? at >= m_document->Length() : at <= 0)
        return;
    int64_t probe = forward ? at : at - 1;
    // The call moves probe to the region's far side. Forwards from 100 with probe moved to 140, 40
    // positions from 100 go; an unmoved probe would leave an empty range.
    const int32_t folded = m_displayLines->foldedRangeAt(probe, forward ? 1 : -1, 0);
    if (folded & FoldedRegionBits) {
        const int64_t start = std::min(at, probe);
        const int64_t end = std::max(at, probe);
        m_document->ReplaceRange(start, 0, "", end - start);
        return;
    }
    if (!m_hexView) {
        // Forwards a cluster of several characters goes whole; backwards only an emoji sequence
        // does, and of anything else the last code point.
        int64_t start = -1;
        int64_t end = at;
        if (forward) {
            const int64_t step = m_document->MoveByCharacters(at, 1);
            end = GraphemeEdges::nearestEdge(*m_document, step, 1);
            // From 10, a step to 11 with the cluster's edge at 13 deletes three positions. If the
            // edge is 11 too, start stays -1 and DeleteCharacter does the work.
            if (end > step)
                start = at;
        } else {
            start = GraphemeEdges::emojiSequenceBefore(*m_document, at);
        }
        if (start >= 0) {
            m_document->DeleteChars(start, end - start);
            return;
        }
    }
    m_document->DeleteCharacter(at, forward);
}

// Mode 2 takes whole display lines, 0 the part up to the line's start, and any other value the
// part up to its end.
void Editor::DeleteLine(int mode)
{
    EditGuard guard(this, mode == 2 ? "Delete Line" : mode == 0 ? "Delete Line To Start" : "Delete Line To End",
                    EditorUpdateGuard::AfterEdit, UndoGroupGuard::MayMerge);
    const int64_t lastLine = m_displayLines->lineCount() - 1;
    auto startOfLine = [&](int64_t line) {
        return line > lastLine ? m_document->Length() : m_displayLines->lineStart(line);
    };
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        SelectionRange& range = m_selection->Range(i);
        if (mode == 2) {
            const SelectionPosition start = range.Start();
            const SelectionPosition end = range.End();
            const int64_t first = m_displayLines->lineFromPosition(start);
            int64_t last = m_displayLines->lineFromPosition(end);
            if (last > first && end.VirtualSpace() == 0 && end.Position() == m_displayLines->lineStart(last))
                --last;
            range.anchor = SelectionPosition(startOfLine(first));
            range.caret = SelectionPosition(startOfLine(last + 1));
        } else if (mode == 0) {
            const int64_t lineStart = m_displayLines->lineStart(m_displayLines->lineFromPosition(range.caret));
            SelectionPosition& start = range.StartRef();
            // The range only grows: a start already on an earlier line stays, so selected text is
            // never left out. Equal positions still need the reset when the start is in virtual
            // space.
            if (lineStart < start.Position() || (lineStart == start.Position() && start.VirtualSpace() > 0))
                start = SelectionPosition(lineStart);
        } else {
            const int64_t lineEnd = m_displayLines->lineEnd(m_displayLines->lineFromPosition(range.caret));
            SelectionPosition& end = range.EndRef();
            if (end.Position() < lineEnd)
                end = SelectionPosition(lineEnd);
        }
    }
    // Runs once all ranges are shaped, so each was measured against unchanged text.
    ClearSelection();
}

// Mode 2 reshapes every range; the other modes extend only empty ones and delete a real selection
// as it is.
void Editor::DeleteWord(int mode)
{
    EditGuard guard(this, mode == 2 ? "Delete Word" : mode == 0 ? "Delete Word To Start" : "Delete Word To End",
                    EditorUpdateGuard::AfterEdit, UndoGroupGuard::MayMerge);
    const Document& document = *m_document;
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        SelectionRange& range = m_selection->Range(i);
        if (mode == 2) {
            int64_t a = range.Start().Position();
            const int64_t b = range.End().Position();
            if (!document.IsWordBoundary(a))
                a = document.ExtendToWordBoundary(a, -1, false);
            int64_t caret = b;
            if (!document.IsSpaceAt(a)) {
                // The end stays put only for a non-empty range that already stops at a word
                // boundary with no blank after it; otherwise it moves on to the next word's start,
                // taking the blanks between.
                if (!document.IsWordBoundary(b) || document.IsSpaceAt(b) || b == a)
                    caret = document.NextWordStart(b, 1);
            } else if (!(document.IsWordBoundary(b) && b != a)) {
                // Starting on a blank, the range stops at the next boundary instead, so the word
                // after the blanks is kept.
                caret = document.ExtendToWordBoundary(b, 1, false);
            }
            range.anchor = SelectionPosition(a);
            range.caret = SelectionPosition(caret);
        } else if (range.Empty()) {
            range.caret = SelectionPosition(document.ExtendToWordBoundary(range.caret.Position(), mode == 0 ? -1 : 1, false));
        }
    }
    ClearSelection();
}
