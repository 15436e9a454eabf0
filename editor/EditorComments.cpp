// Comment Selection and Uncomment Selection: the markers of the language at each place, added
// or removed for every selection range in one undo step.
#include "editor/Editor.h"
#include "editor/CommentToggle.h"
#include "editor/EngineMessages.h"

#include "document/AsciiUnits.h"
#include "document/Document.h"
#include "document/DocumentCharset.h"
#include "document/LanguageInterface.h"
#include "editor/EditGuard.h"
#include "editor/LineRuns.h"

#include <algorithm>
#include <cctype>

namespace {

// A comment marker of the language (UTF-8) as the document holds it: the bytes themselves, or
// whole units in UTF-16 and UTF-32 text.
std::string markerOf(const Document& doc, const QByteArray& marker)
{
    // Callers use the size of the result as a length in document bytes, so it has to come from the
    // converted text: "//" is two bytes in UTF-8 but four in UTF-16.
    const QByteArray bytes = AsciiUnits(doc).IsWide() ? doc.charset->FromUnicode(QString::fromUtf8(marker)) : marker;
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Both ends are required, as a block opened without a closing marker would run on. The middle
// marker is optional and is tested where it is used.
bool hasBlockMarkers(const Language& language)
{
    return !language.commentStart.isEmpty() && !language.commentEnd.isEmpty();
}

// Gives the exclusive end of a line with its line end; the last line ends at the document's
// length.
int64_t nextLineStart(const Document& doc, int64_t line)
{
    return line + 1 < doc.Lines() ? doc.LineStart(line + 1) : doc.Length();
}

// The smallest indentation of the lines in [first, last] that hold text; 0 when none does.
int64_t commonIndentation(const Document& doc, int64_t first, int64_t last)
{
    // -1 means no line with text has been met yet. The loop stops at column 0 because nothing can
    // be smaller. Indentations of 8 and 4 with a blank line between them give 4.
    int64_t column = -1;
    for (int64_t line = first; line <= last && column != 0; ++line) {
        if (doc.IsLineBlank(line))
            continue;
        const int64_t indent = doc.GetLineIndentation(int32_t(line));
        column = column < 0 ? indent : std::min(column, indent);
    }
    return std::max<int64_t>(column, 0);
}

// The bytes of the blanks a marker starts with: uncommenting finds the marker that much
// before a line's first non-blank character.
int64_t leadingBlankBytes(const AsciiUnits& units, const std::string& marker)
{
    // Advances by whole units, so " //" yields 1 in UTF-8 and 2 in UTF-16. The size check also
    // ends the walk for a marker made only of blanks.
    const int64_t unit = units.Width();
    int64_t blanks = 0;
    while (blanks + unit <= int64_t(marker.size())
           && std::isspace(static_cast<unsigned char>(units.Of(marker.data() + blanks))))
        blanks += unit;
    return blanks;
}

} // namespace

// Puts the marker at one shared column on each line from first to last, both included, so deeper
// indentation is kept behind it: lines indented by 4 and 8 both get it at column 4. The column is
// worked out before the first insertion. An empty marker changes nothing.
void Editor::CommentLines(int64_t first, int64_t last, const std::string& marker, bool skipBlankLines)
{
    Document& doc = *m_document;
    if (marker.empty())
        return;
    const int64_t column = commonIndentation(doc, first, last);
    for (int64_t line = first; line <= last; ++line) {
        if (skipBlankLines && doc.IsLineBlank(line))
            continue;
        doc.InsertString(doc.FindColumn(int32_t(line), column), marker);
    }
}

// Takes at most one marker off each line and leaves lines without one as they are. For the marker
// " //" the first non-blank character is the slash, so the search begins one blank earlier. An
// empty marker returns at once, which lets callers pass a middle marker the language may not have.
void Editor::UncommentLines(int64_t first, int64_t last, const std::string& marker)
{
    Document& doc = *m_document;
    if (marker.empty())
        return;
    const int64_t leadingBlanks = leadingBlankBytes(AsciiUnits(doc), marker);
    const int64_t length = int64_t(marker.size());
    for (int64_t line = first; line <= last; ++line) {
        const int64_t at = doc.GetLineIndentPosition(int32_t(line)) - leadingBlanks;
        // The marker never reaches back over the line's start.
        if (at >= doc.LineStart(line) && doc.RangeEquals(at, at + length, marker))
            doc.DeleteChars(at, length);
    }
}

// Mode 1 asks for line comments, mode 2 for block comments where the language has them, and mode 0
// chooses by the shape of each range. Block markers are inserted range by range, while lines for
// line comments are only collected and then commented together at the end.
void Editor::CommentSelection(int mode)
{
    EditGuard guard(this, "Comment Selection", 4, 2);
    Document& doc = *m_document;
    const int32_t count = m_selection->Count();
    // Answered for all ranges before the first insertion, so markers added for one range cannot
    // affect the answer for a later one.
    std::vector<bool> holdsComment(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const SelectionRange& range = m_selection->Range(i);
        holdsComment[size_t(i)] = doc.RangeHasCommentStyle(range.Start().position, range.End().position);
    }
    std::vector<int64_t> marked;
    // The last line collected by the preceding range, or -1 for none. It keeps a range that starts
    // on that line from treating it again.
    int64_t lastCommented = -1;
    for (int32_t i = 0; i < count; ++i) {
        const SelectionRange range = m_selection->Range(i);
        const int64_t s = range.Start().position;
        const int64_t e = range.End().position;
        const int64_t lineA = doc.LineFromPosition(s);
        const int64_t lineB = doc.LineFromPosition(e);
        const Language* language = doc.LanguageAt(s, 200);
        if (!language)
            continue;
        // Text the lexer has not styled yet gets line comments.
        const int effective = e <= doc.EndStyled() ? mode : 1;
        const bool canBlock = hasBlockMarkers(*language);
        int64_t fromLine = lineA;
        bool block = false;
        if (lineA == lastCommented)
            fromLine = lineA + 1;
        else if (holdsComment[size_t(i)] || effective == 1)
            block = false;
        else if (effective == 2)
            block = canBlock;
        else if (!range.Empty())
            block = canBlock
                && (s != doc.LineStart(lineA) || (e != doc.LineEnd(lineB) && e != doc.LineStart(lineB)));
        if (!block) {
            int64_t toLine = lineB;
            // A range ending at the very start of a line holds none of its text, so that line is
            // left out: from the start of 3 to the start of 6 collects 3, 4 and 5. A range
            // confined to one line keeps it.
            if (lineB > fromLine && e == doc.LineStart(lineB))
                --toLine;
            for (int64_t line = fromLine; line <= toLine; ++line)
                marked.push_back(line);
            if (toLine >= fromLine)
                lastCommented = toLine;
            continue;
        }
        // The closing marker goes in first, because an insertion at the end leaves the start
        // position valid. Virtual space is turned into real text beforehand, so that the marker
        // has an actual position to go to.
        SelectionPosition realisedEnd = range.End();
        RealiseVirtualSpace(realisedEnd);
        const int64_t end = realisedEnd.Position();
        doc.InsertString(end, markerOf(doc, language->commentEnd));
        {
            // Sets the end back in front of the closing marker, so the range covers the commented
            // text and not the marker.
            SelectionRange& now = m_selection->Range(i);
            SelectionPosition& nowEnd = now.EndRef();
            nowEnd = SelectionPosition(end);
        }
        // The first line carries the opening marker, so middle markers begin on the line after it.
        // They are inserted below the start of the range and do not move it.
        if (!language->commentMiddle.isEmpty() && lineB > lineA) {
            const int64_t column = commonIndentation(doc, lineA + 1, lineB);
            for (int64_t line = lineA + 1; line <= lineB; ++line)
                doc.InsertString(doc.FindColumn(int32_t(line), column), markerOf(doc, language->commentMiddle));
        }
        // Read from the live selection rather than the copy made at the top of the loop, since
        // text has been inserted meanwhile.
        SelectionPosition realisedStart = m_selection->Range(i).Start();
        RealiseVirtualSpace(realisedStart);
        const int64_t start = realisedStart.Position();
        const std::string open = markerOf(doc, language->commentStart);
        doc.InsertString(start, open);
        {
            // Moves the start behind the opening marker: with start 10 and a two-byte marker it
            // becomes 12.
            SelectionRange& now = m_selection->Range(i);
            SelectionPosition& nowStart = now.StartRef();
            nowStart = SelectionPosition(start + int64_t(open.size()));
        }
        // No line was collected here, so a later range starting on the same line is judged afresh.
        lastCommented = -1;
    }
    // Ranges may share lines, and a line listed twice could get two markers. Line numbers
    // collected earlier still hold after the block insertions as long as the markers contain no
    // line end.
    std::sort(marked.begin(), marked.end());
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    for (const LineRun& run : lineRunsOf(marked)) {
        if (const Language* language = doc.LanguageAt(doc.LineStart(run.first), 200))
            CommentLines(run.first, run.last, markerOf(doc, language->commentLine), true);
    }
}

namespace {

// Uncomment Selection. Only ranges whose lines the lexer styled as comments lose markers,
// unless toggling: Toggle Comment checked the markers already, and leaves out the line a range
// ends at the start of, as commenting does.
void uncommentRanges(Editor& editor, bool toggling)
{
    EditGuard guard(&editor, "Uncomment Selection", 4, 2);
    Document& doc = *editor.document();
    Selection& selection = editor.selection();
    std::vector<int64_t> marked;
    for (int32_t i = 0; i < selection.Count(); ++i) {
        const SelectionRange range = selection.Range(i);
        const int64_t s = range.Start().position;
        const int64_t e = range.End().position;
        const int64_t lineA = doc.LineFromPosition(s);
        const int64_t lineB = doc.LineFromPosition(e);
        // Looks at the full lines rather than the range alone, so a caret anywhere in a commented
        // line is enough.
        if (!toggling && !doc.RangeHasCommentStyle(doc.LineStart(lineA), nextLineStart(doc, lineB)))
            continue;
        const Language* language = doc.LanguageAt(doc.LineStart(lineA), 200);
        if (!language)
            continue;
        if (hasBlockMarkers(*language)) {
            const std::string open = markerOf(doc, language->commentStart);
            const std::string close = markerOf(doc, language->commentEnd);
            const int64_t openLength = int64_t(open.size());
            const int64_t closeLength = int64_t(close.size());
            const bool openBefore = s >= openLength && doc.RangeEquals(s - openLength, s, open);
            const bool openAfter = doc.RangeEquals(s, s + openLength, open);
            const bool closeBefore = e >= closeLength && doc.RangeEquals(e - closeLength, e, close);
            const bool closeAfter = doc.RangeEquals(e, e + closeLength, close);
            if ((openBefore || openAfter) && (closeBefore || closeAfter)) {
                // Deletes the closing marker first, so that s still points at the opening one. In
                // the example bytes 4 to 6 go, then 0 to 2, leaving "ab".
                doc.DeleteChars(closeBefore ? e - closeLength : e, closeLength);
                doc.DeleteChars(openBefore ? s - openLength : s, openLength);
                editor.UncommentLines(lineA + 1, lineB, markerOf(doc, language->commentMiddle));
                continue;
            }
        }
        // A toggle takes back what commenting did, which leaves out the line the range ends at
        // the start of.
        const int64_t lastLine = toggling && lineB > lineA && e == doc.LineStart(lineB) ? lineB - 1 : lineB;
        if (!language->commentLine.isEmpty())
            for (int64_t line = lineA; line <= lastLine; ++line)
                marked.push_back(line);
    }
    // Two ranges on the same line must take one marker off it, not two.
    std::sort(marked.begin(), marked.end());
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    for (const LineRun& run : lineRunsOf(marked)) {
        if (const Language* language = doc.LanguageAt(doc.LineStart(run.first), 200))
            editor.UncommentLines(run.first, run.last, markerOf(doc, language->commentLine));
    }
}

// Toggle Comment: uncomments when every range that has markers in its language already carries
// them (line markers on each non-blank line, or block markers around it), else comments (mode
// 0). Judged from the markers themselves, so text the lexer has not styled yet toggles too.
CommentToggle toggleComments(Editor& editor)
{
    Document& doc = *editor.document();
    Selection& selection = editor.selection();
    const AsciiUnits units(doc);
    bool anyMarkers = false;
    bool allCommented = true;
    for (int32_t i = 0; i < selection.Count() && allCommented; ++i) {
        const SelectionRange range = selection.Range(i);
        const int64_t s = range.Start().position;
        const int64_t e = range.End().position;
        const int64_t lineA = doc.LineFromPosition(s);
        const int64_t lineB = doc.LineFromPosition(e);
        const Language* language = doc.LanguageAt(doc.LineStart(lineA), 200);
        // A range whose language has no markers does not decide either way; it is passed over.
        if (!language || (language->commentLine.isEmpty() && !hasBlockMarkers(*language)))
            continue;
        anyMarkers = true;
        // The same four tests as in uncommentRanges, so a range judged commented here is one whose
        // block markers can be removed there.
        if (hasBlockMarkers(*language)) {
            const std::string open = markerOf(doc, language->commentStart);
            const std::string close = markerOf(doc, language->commentEnd);
            const int64_t openLength = int64_t(open.size());
            const int64_t closeLength = int64_t(close.size());
            const bool opened = (s >= openLength && doc.RangeEquals(s - openLength, s, open))
                || doc.RangeEquals(s, s + openLength, open);
            const bool closed = (e >= closeLength && doc.RangeEquals(e - closeLength, e, close))
                || doc.RangeEquals(e, e + closeLength, close);
            if (opened && closed)
                continue;
        }
        // Line markers on every line that holds text, where uncommenting looks for them; a range
        // of blank lines is not commented.
        const std::string marker = markerOf(doc, language->commentLine);
        const int64_t leadingBlanks = leadingBlankBytes(units, marker);
        const int64_t lastLine = lineB > lineA && e == doc.LineStart(lineB) ? lineB - 1 : lineB;
        bool textSeen = false;
        for (int64_t line = lineA; line <= lastLine && allCommented; ++line) {
            if (doc.IsLineBlank(line))
                continue;
            textSeen = true;
            const int64_t at = doc.GetLineIndentPosition(int32_t(line)) - leadingBlanks;
            // An empty marker fails the test, so in a language with block markers only, text not
            // enclosed by them counts as uncommented.
            allCommented = !marker.empty() && at >= doc.LineStart(line)
                && doc.RangeEquals(at, at + int64_t(marker.size()), marker);
        }
        allCommented = allCommented && textSeen;
    }
    // Here the document has not been touched, and the result tells the caller so.
    if (!anyMarkers)
        return CommentToggle::NoMarkers;
    // One plain line is enough to choose commenting. If two of three lines carry a marker, all
    // three are commented, and the next toggle can take that layer off again.
    if (allCommented) {
        uncommentRanges(editor, true);
        return CommentToggle::Uncommented;
    }
    editor.CommentSelection(0);
    return CommentToggle::Commented;
}

} // namespace

void Editor::UncommentSelection()
{
    uncommentRanges(*this, false);
}

// Assumes the message is handled and clears the flag only for an unknown one. Toggling returns its
// CommentToggle result as an int; the other commands return an empty QVariant.
QVariant Editor::HandleCommentMessage(int message, const QVariant& wParam, bool& handled)
{
    Q_UNUSED(wParam);
    handled = true;
    // Toggle Comment's id lies outside the message table's enumeration.
    if (message == int(ToggleCommentMessage))
        return int(toggleComments(*this));
    switch (Message(message)) {
    case Message::comment:
        CommentSelection(0);
        return QVariant();
    case Message::commentLines:
        CommentSelection(1);
        return QVariant();
    case Message::commentBlock:
        CommentSelection(2);
        return QVariant();
    case Message::uncomment:
        UncommentSelection();
        return QVariant();
    default:
        handled = false;
        return QVariant();
    }
}
