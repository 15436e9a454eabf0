// Text transforms around every selection range: case changes, Auto Format, indentation, trimming,
// tabs and spaces, duplication and transposition. Each command is one undo step.
#include "editor/Editor.h"
#include "editor/EngineMessages.h"

#include "document/Document.h"
#include "document/TextLineEnds.h"
#include "document/UndoGroupGuard.h"
#include "editor/EditGuard.h"
#include "editor/LineRuns.h"
#include "view/DisplayLines.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// Places a range over [start, end] keeping which end is the caret; the cached x is dropped.
void placeRange(SelectionRange& range, const SelectionPosition& start, const SelectionPosition& end)
{
    // An empty range has equal ends and so counts as having its caret at the end.
    const bool caretAtEnd = !(range.caret < range.anchor);
    SelectionPosition s = start;
    SelectionPosition e = end;
    s.x = -1.0;
    e.x = -1.0;
    range.caret = caretAtEnd ? e : s;
    range.anchor = caretAtEnd ? s : e;
}

// Steps by whole characters, since a position is a byte offset and subtracting 1 could land inside
// a multibyte character.
int64_t previousCharacter(const Document& document, int64_t position)
{
    return document.MoveByCharacters(position, -1);
}

int64_t nextCharacter(const Document& document, int64_t position)
{
    return document.MoveByCharacters(position, 1);
}

// The start of the word that ends at position (a word end).
int64_t transformWordStartBefore(const Document& document, int64_t position)
{
    while (position > 0 && !document.IsWordStartAt(position, true))
        position = previousCharacter(document, position);
    return position;
}

// The end of the word that starts at position (a word start).
int64_t transformWordEndAfter(const Document& document, int64_t position)
{
    const int64_t length = document.Length();
    while (position < length && !document.IsWordEndAt(position, true))
        position = nextCharacter(document, position);
    return position;
}

} // namespace

// An empty range changes the word around it, while a range with text changes exactly its own text.
// The mode is passed on to the document: 0 lower, 1 upper, 2 title and 3 inverse case, as
// HandleTransformMessage assigns them. Each range is copied before the edit, because the edit may
// move the live one, and is then written back from the copy.
void Editor::ChangeSelectionCase(int mode)
{
    EditGuard guard(this, "Change Selection Case", 12, 2);
    Document& doc = *m_document;
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        const SelectionRange range = m_selection->Range(i);
        if (range.Empty()) {
            // A caret in virtual space stands beyond the line's text, so there is no word at it to
            // change.
            if (range.caret.virtualSpace != 0 || range.anchor.virtualSpace != 0)
                continue;
            const int64_t at = range.caret.position;
            const int64_t start = doc.ExtendToWordBoundary(at, -1, true);
            const int64_t end = doc.ExtendToWordBoundary(at, 1, true);
            if (start < end)
                doc.ChangeCase(start, end, mode);
            // An empty range stays where it was, whatever the word's new length.
            m_selection->Range(i) = range;
            continue;
        }
        const SelectionPosition start = range.Start();
        const SelectionPosition end = range.End();
        // The result is the change in length, since another case can take a different number of
        // bytes. With an end at 10 and a change of 1 the restored range ends at 11, while its
        // start stays put.
        const int64_t change = doc.ChangeCase(start.position, end.position, mode);
        SelectionRange& now = m_selection->Range(i);
        now = range;
        SelectionPosition movedEnd = end;
        movedEnd.position = std::max<int64_t>(0, end.position + change);
        placeRange(now, start, movedEnd);
    }
}

// Returns false without opening an edit when the document has no indent rules; otherwise the
// result is the document's own answer. The tries bound how long the call may wait for the
// analysis.
bool Editor::AutoFormatLines(int64_t first, int64_t last, int tries)
{
    if (!m_document->HasIndentRules(-1))
        return false;
    EditGuard guard(this, "Auto Format", 0, 2);
    return m_document->AutoIndentLines(first, last, tries);
}

// Handles each range in one of three ways: a range over several lines is reindented as a block, a
// caret on an empty line gets virtual space, and a range within one line of text has that line
// indented. The result turns false when a block is too long or could not be formatted; the
// single-line cases do not affect it.
bool Editor::AutoFormatSelection()
{
    Document& doc = *m_document;
    if (!doc.HasIndentRules(-1))
        return false;
    EditGuard guard(this, "Auto Format", 0, 2);
    // The analysis is awaited for about two seconds at most: the GUI thread waits meanwhile.
    constexpr int Tries = 2000;
    // Compared with the distance between the two lines, so a distance of 49999, which is 50000
    // lines, is still formatted and a distance of 50000 is not.
    constexpr int64_t MaxFormattedLines = 50000;
    bool formatted = true;
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        const SelectionRange range = m_selection->Range(i);
        const int64_t caretLine = doc.LineFromPosition(range.caret.position);
        const int64_t anchorLine = doc.LineFromPosition(range.anchor.position);
        if (caretLine != anchorLine) {
            // Longer selections would keep the GUI thread busy for too long.
            if (std::abs(caretLine - anchorLine) >= MaxFormattedLines) {
                // The range is skipped but the loop goes on, so shorter ranges after it are still
                // formatted.
                formatted = false;
                continue;
            }
            // The call stands before "&& formatted" on purpose: the other way round, one earlier
            // failure would short-circuit and leave the remaining blocks unformatted.
            formatted = doc.AutoIndentLines(caretLine, anchorLine, Tries) && formatted;
            continue;
        }
        const int64_t lineStart = doc.LineStart(caretLine);
        if (doc.LineEnd(caretLine) == lineStart) {
            // An empty line gets its indentation as virtual space: blanks come with typing.
            const int64_t column =
                std::clamp<int64_t>(doc.IndentOfLine(caretLine), 0, SelectionPosition::MaxVirtualSpace);
            SelectionRange& now = m_selection->Range(i);
            now.caret = SelectionPosition(lineStart, column);
            now.anchor = now.caret;
            continue;
        }
        if (doc.AutoIndentAt(range.caret.position)) {
            // The indentation may have grown past the caret or the anchor. Ends to the left of the
            // first text character are moved up to it, and ends further right keep the place the
            // edit gave them.
            const int64_t indentEnd = doc.GetLineIndentPosition(int32_t(caretLine));
            SelectionRange& now = m_selection->Range(i);
            for (SelectionPosition* end : {&now.caret, &now.anchor}) {
                if (end->position < indentEnd)
                    *end = SelectionPosition(indentEnd);
            }
        }
    }
    return formatted;
}

// Expects the ranges in document order, since the first line is taken from the front element and
// the last from the back. If the whole span is too long, nothing is formatted, not even partly.
void Editor::AutoFormatPasted(const std::vector<SelectionRange>& pasted)
{
    Document& doc = *m_document;
    if (pasted.empty() || !doc.HasIndentRules(-1))
        return;
    const int64_t firstLine = doc.LineFromPosition(pasted.front().Start().position);
    const int64_t lastLine = doc.LineFromPosition(pasted.back().End().position);
    if (lastLine - firstLine > 50000)
        return;
    EditGuard guard(this, "Auto Format", 0, 2);
    // Runs from the last range to the first: the pasted positions are plain copies that do not
    // follow edits, and reindenting a later range leaves the earlier positions valid.
    for (auto range = pasted.rbegin(); range != pasted.rend(); ++range)
        AutoFormatLines(doc.LineFromPosition(range->Start().position), doc.LineFromPosition(range->End().position),
                        2000);
    AutoFormatSelection();
}

// A negative line stands for the selected lines, and a line past the end leaves the list empty, so
// nothing happens. Blank lines are skipped when increasing, which avoids lines made of indentation
// alone, but not when decreasing.
void Editor::ChangeLineIndent(bool increase, int64_t line)
{
    EditGuard guard(this, increase ? "Increase Line Indent" : "Decrease Line Indent", 12, 2);
    Document& doc = *m_document;
    std::vector<int64_t> lines;
    if (line < 0)
        lines = m_selection->SelectedLines(false);
    else if (line < doc.Lines())
        lines.push_back(line);
    for (const int64_t each : lines) {
        const int64_t indentEnd = doc.GetLineIndentPosition(int32_t(each));
        if (!increase) {
            doc.DeleteBackToIndentStop(int32_t(each), indentEnd);
            continue;
        }
        if (doc.IsLineBlank(each))
            continue;
        // The new indentation can also take the place of spaces that are already there, so the
        // change carries its own position and the number of spaces to replace. It has to be
        // applied as one replacement, not as an insertion at indentEnd.
        const Document::IndentChange change = doc.IndentChangeAt(indentEnd, 0);
        doc.ReplaceRange(change.position, int64_t(change.text.size()), change.text.data(), change.replacedSpaces);
    }
}

void Editor::TrimLines(bool trailing, int64_t first, int64_t last)
{
    EditGuard guard(this, trailing ? "Trim Line Trailing Blanks" : "Trim Line Leading Blanks", 12, 2);
    Document& doc = *m_document;
    std::vector<int64_t> lines;
    if (first == -1 && last == -1) {
        lines = m_selection->SelectedLines(false);
    } else {
        const int64_t lastLine = doc.Lines() - 1;
        if (last < 0)
            last = lastLine;
        if (first < 0)
            first = 0;
        first = std::clamp<int64_t>(first, 0, lastLine);
        last = std::clamp<int64_t>(last, 0, lastLine);
        if (first > last)
            std::swap(first, last);
        for (int64_t line = first; line <= last; ++line)
            lines.push_back(line);
    }
    for (const int64_t line : lines) {
        // Looked up inside the loop because trimming one line shifts the starts of those after it.
        // The line numbers themselves stay valid, as no line end is deleted.
        const int64_t start = doc.LineStart(line);
        const int64_t end = doc.LineEnd(line);
        if (start == end)
            continue;
        if (trailing) {
            const int64_t textEnd = doc.SkipBlanks(end, start, false);
            if (textEnd < end)
                doc.DeleteChars(textEnd, end - textEnd);
        } else {
            // The limit at the line's end keeps the deletion from reaching the line break.
            const int64_t textStart = std::min(doc.SkipBlanks(start, end, true), end);
            if (textStart > start)
                doc.DeleteChars(start, textStart - start);
        }
    }
}

// Converts just the indentation of the selected lines, from the line's start to its first text.
// The result does not tell whether text was converted: it says whether the document's tab setting
// had a different value before.
bool Editor::TabifyLines(bool toTabs)
{
    EditGuard guard(this, toTabs ? "Tabify Selected Lines" : "Untabify Selected Lines", 4, 2);
    Document& doc = *m_document;
    for (const int64_t line : m_selection->SelectedLines(false))
        doc.TabifyRange(toTabs, doc.LineStart(line), doc.GetLineIndentPosition(int32_t(line)));
    const int32_t useTab = toTabs ? 1 : 0;
    const bool changed = doc.useTabPosition != useTab;
    doc.useTabPosition = useTab;
    return changed;
}

// Unlike TabifyLines, this converts blanks anywhere inside the ranges and leaves the document's
// tab setting alone.
void Editor::ConvertTabs(bool toTabs)
{
    EditGuard guard(this, toTabs ? "Convert Space To Tab" : "Convert Tab To Space", 4, 2);
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        const SelectionRange range = m_selection->Range(i);
        const SelectionPosition start = range.Start();
        m_document->TabifyRange(toTabs, start.position, range.End().position);
        SelectionRange& now = m_selection->Range(i);
        // The replacement may have pushed the start along with the text, so it is put back where
        // it was; otherwise converted blanks at the front could drop out of the range. The other
        // end keeps the place the edit gave it.
        SelectionPosition& nowStart = now.StartRef();
        nowStart.position = start.position;
        nowStart.x = -1.0;
    }
}

// With nothing selected, whole lines are duplicated; otherwise the text of each range is. The copy
// goes in at the start of its source, and both loops run from the end of the document backwards,
// so that the positions of sources still to come do not shift.
void Editor::DuplicateText()
{
    EditGuard guard(this, "Duplicate Text", 12, 2);
    Document& doc = *m_document;
    if (m_selection->IsEmpty(false)) {
        const std::vector<LineRun> runs = lineRunsOf(m_selection->SelectedLines(true));
        const DisplayLines& lines = *m_displayLines;
        const TextLineEnds ends(doc);
        for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
            const int64_t start = lines.lineStart(run->first);
            // The last display line has no following line to take the end from, so its run extends
            // to the document's end.
            const int64_t end = run->last + 1 < lines.lineCount() ? lines.lineStart(run->last + 1) : doc.Length();
            std::string copy = doc.GetTextRange(start, end);
            // Text without a line end of its own needs one, or the copy would join the original: a
            // last line "abc" becomes "abc", a line end and "abc". An empty last line gives an
            // empty copy, and nothing is added.
            if (!copy.empty() && ends.Trailing(copy.data(), int64_t(copy.size())) == 0)
                copy += LineEndBytes(-1).toStdString();
            doc.InsertString(start, copy);
        }
        return;
    }
    for (int32_t i = m_selection->Count() - 1; i >= 0; --i) {
        const SelectionRange range = m_selection->Range(i);
        const int64_t start = range.Start().position;
        doc.InsertString(start, doc.GetTextRange(start, range.End().position));
    }
}

// The unit is 0 for characters, 1 for lines, and otherwise words; the sign of spans gives the
// direction, positive being forward. For lines only the sign counts, so a block moves by one line
// per call, whatever the size of spans.
void Editor::TransposeText(int unit, int spans)
{
    if (spans == 0)
        return;
    EditGuard guard(this, "Transpose Text", unit == 1 ? 8 : 12, 2);
    if (unit == 1) {
        const std::vector<LineRun> runs = lineRunsOf(m_selection->SelectedLines(false));
        // The block nearest to the edge it moves towards goes first. If it is already at the edge,
        // the command stops before any block has moved, and the blocks keep their distances; the
        // other order would push them together.
        if (spans > 0) {
            for (auto run = runs.rbegin(); run != runs.rend(); ++run)
                if (!TransposeLineBlock(run->first, run->last, true))
                    return;
        } else {
            for (const LineRun& run : runs)
                if (!TransposeLineBlock(run.first, run.last, false))
                    return;
        }
        return;
    }
    const int32_t count = m_selection->Count();
    for (int32_t k = 0; k < count; ++k) {
        // The same order as for lines: the first range leads when moving back, the last one when
        // moving forward. With three ranges and a positive spans, the indexes are 2, 1 and 0.
        const int32_t index = spans < 0 ? k : count - 1 - k;
        if (!TransposeUnit(index, unit, spans))
            return;
    }
}

// Rather than moving the block, this takes the one neighbouring line and puts it on the block's
// other side, so the block's own text mostly stays untouched. It returns false when there is no
// neighbour in that direction.
bool Editor::TransposeLineBlock(int64_t first, int64_t last, bool down)
{
    Document& doc = *m_document;
    const int64_t lastLine = doc.Lines() - 1;
    // Moves [from, to) to at (outside it) as a deletion and an insertion.
    auto move = [&](int64_t from, int64_t to, int64_t at) {
        const std::string bytes = doc.GetTextRange(from, to);
        doc.DeleteChars(from, to - from);
        // When the target lies behind the deleted text, the deletion has already pulled it forward
        // by that length, so the insertion position is lowered to match.
        doc.InsertString(at > from ? at - (to - from) : at, bytes);
    };
    if (down) {
        if (last >= lastLine)
            return false;
        const int64_t blockStart = doc.LineStart(first);
        if (last + 1 == lastLine) {
            // The line below is the last one, without a line end: the block's own line end goes
            // first, then the line's text, so the document still ends without one.
            const int64_t lineEndStart = doc.LineEnd(last);
            const int64_t lineEndEnd = doc.LineStart(last + 1);
            // With the lines "A" and "B" and the block on "A", the text goes from "A\nB" to "\nAB"
            // here, and the next move makes it "B\nA".
            move(lineEndStart, lineEndEnd, blockStart);
            // The line end moved before the text: the line's text still lies where it was.
            move(lineEndEnd, doc.Length(), blockStart);
        } else {
            move(doc.LineStart(last + 1), doc.LineStart(last + 2), blockStart);
        }
        return true;
    }
    if (first <= 0)
        return false;
    const bool atEnd = last >= lastLine;
    const int64_t blockEnd = atEnd ? doc.Length() : doc.LineStart(last + 1);
    // Taken before the edits, as the length of the line above together with its line end; the
    // correction of the selection below needs it.
    const int64_t moved = doc.LineStart(first) - doc.LineStart(first - 1);
    if (atEnd) {
        const int64_t textStart = doc.LineStart(first - 1);
        const int64_t textEnd = doc.LineEnd(first - 1);
        // The last line has no line end to bring along, so the one of the line above is moved to
        // the document's end first and its text after that. With the block on "B", "A\nB" becomes
        // "AB\n" and then "B\nA". The first move changes nothing before textEnd, so textStart and
        // textEnd still hold for the second.
        move(textEnd, doc.LineStart(first), doc.Length());
        move(textStart, textEnd, doc.Length());
    } else {
        move(doc.LineStart(first - 1), doc.LineStart(first), blockEnd);
    }
    // Ends at the block's old end were pushed behind the moved line: bring them back to the
    // block's end.
    for (int32_t i = 0; i < m_selection->Count(); ++i) {
        SelectionRange& range = m_selection->Range(i);
        for (SelectionPosition* end : {&range.caret, &range.anchor}) {
            // In "a\nb\nc\n" with the block on "b", blockEnd is 4 and moved is 2. The text becomes
            // "b\na\nc\n", and an end that was pushed to 4 returns to 2, right behind "b\n".
            if (end->position == blockEnd) {
                end->position = blockEnd - moved;
                end->x = -1.0;
            }
        }
    }
    return true;
}

// Finds two pieces of text, the range's own unit in a and b and the one to trade places with in
// otherStart and otherEnd, and leaves the edit to SwapRanges. Nothing is changed before both are
// known, so a false result leaves text and selection as they were.
bool Editor::TransposeUnit(int64_t rangeIndex, int unit, int spans)
{
    Document& doc = *m_document;
    const int64_t length = doc.Length();
    const SelectionRange range = m_selection->Range(rangeIndex);
    int64_t a = range.Start().position;
    int64_t b = range.End().position;
    int64_t otherStart = 0;
    int64_t otherEnd = 0;
    if (unit == 0) {
        if (spans < 0) {
            if (a == 0)
                return false;
            // An empty range takes the character after the caret when moving back, and the one
            // before it at the document's end. In "abcd" with the caret at 2 and spans -1, "c"
            // trades places with "b" and the text becomes "acbd".
            if (a == b) {
                if (range.caret.position == length)
                    a = previousCharacter(doc, a);
                else
                    b = nextCharacter(doc, b);
            }
            // One step less than spans, because the last step is the partner character itself:
            // with -1 the partner touches the range, and with -3 two characters lie between them.
            otherEnd = doc.MoveByCharacters(a, -(int64_t(-spans) - 1));
            otherStart = previousCharacter(doc, otherEnd);
        } else {
            if (b == length)
                return false;
            // Mirrors the backward case: the character before the caret moves, or the one after it
            // at position 0. In "abcd" with the caret at 2 and spans 1, "b" and "c" trade places.
            if (a == b) {
                if (range.caret.position != 0)
                    a = previousCharacter(doc, a);
                else
                    b = nextCharacter(doc, b);
            }
            otherStart = doc.MoveByCharacters(b, int64_t(spans) - 1);
            otherEnd = nextCharacter(doc, otherStart);
        }
    } else if (spans < 0) {
        if (a == b) {
            // A caret between words picks the next word here, while the forward branch looks back
            // for the previous one. The chosen word therefore lies on the far side of the gap and
            // has to cross it.
            while (a < length && !doc.IsWordCharAt(a))
                a = nextCharacter(doc, a);
            b = a;
        }
        if (!doc.IsWordStartAt(a, true))
            a = doc.ExtendToWordBoundary(a, -1, true);
        b = doc.ExtendToWordBoundary(b, 1, true);
        if (a == b)
            return false;
        int64_t p = a;
        int passed = 0;
        // Walks back from the word's start and counts word ends, so p stops at the end of the
        // wanted word. If the document's start comes first, there are too few words and the move
        // is refused.
        while (p > 0 && passed < -spans) {
            p = previousCharacter(doc, p);
            if (doc.IsWordEndAt(p, true))
                ++passed;
        }
        if (passed < -spans)
            return false;
        otherEnd = p;
        otherStart = transformWordStartBefore(doc, p);
    } else {
        if (a == b) {
            while (a > 0 && !doc.IsWordCharAt(previousCharacter(doc, a)))
                a = previousCharacter(doc, a);
            b = a;
        }
        a = doc.ExtendToWordBoundary(a, -1, true);
        if (!doc.IsWordEndAt(b, true))
            b = doc.ExtendToWordBoundary(b, 1, true);
        if (a == b)
            return false;
        int64_t p = b;
        int passed = 0;
        // Counts word starts while walking forward, so p stops at the start of the wanted word,
        // and transformWordEndAfter then finds its end.
        while (p < length && passed < spans) {
            p = nextCharacter(doc, p);
            if (doc.IsWordStartAt(p, true))
                ++passed;
        }
        if (passed < spans)
            return false;
        otherStart = p;
        otherEnd = transformWordEndAfter(doc, p);
    }
    if (otherStart >= otherEnd || a >= b)
        return false;
    SelectionRange& now = m_selection->Range(rangeIndex);
    // SwapRanges reads its first piece from the selection, so the range has to cover the whole
    // unit before the call, even if it was just a caret.
    now.anchor = SelectionPosition(a);
    now.caret = SelectionPosition(b);
    SwapRanges(rangeIndex, otherStart, otherEnd, spans > 0);
    return true;
}

// Expects two pieces that do not overlap. If they touch, the other text alone is taken out and put
// back on the far side; with a gap between them, both are replaced in place and the gap stays. In
// each case newStart is worked out for the text after the edits, and the range is set from it.
void Editor::SwapRanges(int64_t rangeIndex, int64_t otherStart, int64_t otherEnd, bool otherIsAfter)
{
    Document& doc = *m_document;
    SelectionRange& range = m_selection->Range(rangeIndex);
    for (SelectionPosition* end : {&range.caret, &range.anchor}) {
        end->virtualSpace = 0;
        end->x = -1.0;
    }
    const int64_t a = range.Start().position;
    const int64_t b = range.End().position;
    const std::string own = doc.GetTextRange(a, b);
    const std::string other = doc.GetTextRange(otherStart, otherEnd);
    const int64_t ownLength = int64_t(own.size());
    const int64_t otherLength = int64_t(other.size());
    int64_t newStart = 0;
    if (otherEnd == a) {
        // Touching before: the other text moves behind the range.
        doc.DeleteChars(otherStart, otherLength);
        // The deletion before the range has moved its end from b to b - otherLength, which is
        // where the other text goes in.
        doc.InsertString(b - otherLength, other);
        newStart = otherStart;
    } else if (otherStart == b) {
        doc.DeleteChars(otherStart, otherLength);
        doc.InsertString(a, other);
        newStart = a + otherLength;
    } else if (otherStart > b) {
        // The later text first, so that the earlier positions stay valid.
        doc.ReplaceRange(otherStart, ownLength, own.data(), otherLength);
        doc.ReplaceRange(a, otherLength, other.data(), ownLength);
        // The gap shifts by the difference of the two lengths. In "one, three" with "one" as the
        // range, the other text starts at 5, so newStart is 5 - 3 + 5 = 7, and "three, one" has
        // "one" at 7.
        newStart = otherStart - ownLength + otherLength;
    } else {
        doc.ReplaceRange(a, otherLength, other.data(), ownLength);
        doc.ReplaceRange(otherStart, ownLength, own.data(), otherLength);
        newStart = otherStart;
    }
    SelectionRange& now = m_selection->Range(rangeIndex);
    const SelectionPosition start(newStart);
    const SelectionPosition end(newStart + ownLength);
    // The moved text stays selected with the caret on the side it moved towards, so repeating the
    // command carries the same text further.
    now.caret = otherIsAfter ? end : start;
    now.anchor = otherIsAfter ? start : end;
}

// Answers the transform messages itself and offers the rest first to the line commands and then to
// the comment commands. The flag starts as true, so the cases here need not set it.
QVariant Editor::HandleTransformMessage(int message, const QVariant& wParam, const QVariant& lParam, bool& handled)
{
    handled = true;
    // An argument that was not given: its default.
    auto intOr = [](const QVariant& value, int fallback) { return value.isValid() ? value.toInt() : fallback; };
    switch (Message(message)) {
    case Message::makeLowerCase:
        ChangeSelectionCase(0);
        return QVariant();
    case Message::makeUpperCase:
        ChangeSelectionCase(1);
        return QVariant();
    case Message::makeTitleCase:
        ChangeSelectionCase(2);
        return QVariant();
    case Message::makeInverseCase:
        ChangeSelectionCase(3);
        return QVariant();
    case Message::autoFormatLines:
        // A bounded wait: the answer says whether the lines were formatted.
        return AutoFormatLines(wParam.toLongLong(), lParam.toLongLong(), 2000);
    case Message::formatSelection:
        return AutoFormatSelection();
    case Message::autoIndentAt: {
        // Checked before the undo group is opened, so a document without indent rules gets no
        // group for a request that cannot do anything.
        if (!m_document->HasIndentRules(-1))
            return false;
        UndoGroupGuard group(*m_document, "Auto Format", 2);
        return m_document->AutoIndentAt(wParam.toLongLong());
    }
    case Message::hasIndentRules:
        return m_document->HasIndentRules(-1);
    case Message::increaseLineIndent:
        ChangeLineIndent(true, intOr(wParam, -1));
        return QVariant();
    case Message::decreaseLineIndent:
        ChangeLineIndent(false, intOr(wParam, -1));
        return QVariant();
    case Message::indentKeyCommand:
        ChangeLineIndent(true, -1);
        return QVariant();
    case Message::cancelKeyCommand:
        ChangeLineIndent(false, -1);
        return QVariant();
    case Message::trimLeading:
    case Message::trimTrailing:
        // Missing arguments become -1, and TrimLines takes two of them as a request for the
        // selected lines.
        TrimLines(Message(message) == Message::trimTrailing, wParam.isValid() ? wParam.toLongLong() : -1,
                  lParam.isValid() ? lParam.toLongLong() : -1);
        return QVariant();
    case Message::tabify:
    case Message::untabify:
        return TabifyLines(Message(message) == Message::tabify);
    case Message::convertSpaceToTab:
    case Message::convertTabToSpace:
        ConvertTabs(Message(message) == Message::convertSpaceToTab);
        return QVariant();
    case Message::duplicate:
        DuplicateText();
        return QVariant();
    case Message::transposeChar:
        TransposeText(0, intOr(wParam, 1));
        return QVariant();
    case Message::transposeWord:
        TransposeText(2, intOr(wParam, 1));
        return QVariant();
    case Message::transposeLine:
        TransposeText(1, intOr(wParam, 1));
        return QVariant();
    default:
        break;
    }
    // From here on the flag belongs to the called handlers; the comment handler is asked only if
    // the line commands cleared it, and its answer is final.
    const QVariant result = HandleLineCommandMessage(message, wParam, lParam, handled);
    if (handled)
        return result;
    return HandleCommentMessage(message, wParam, handled);
}
