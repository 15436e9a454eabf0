// Turning the selection into clipboard text and inserting clipboard text at the selection:
// line copies from empty selections, stream ranges joined by line ends, rectangle rows, and
// pasted lines spread over several carets or a growing rectangle.
#include "editor/Editor.h"

#include "document/Document.h"
#include "document/TextLineEnds.h"
#include "editor/EditGuard.h"
#include "editor/EditorUpdateGuard.h"
#include "editor/PasteLines.h"
#include "editor/TypingEvents.h"
#include "view/ClipboardText.h"
#include "view/DisplayLines.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies the final unit out of the split buffer into a flat array, because Trailing reads
// contiguous bytes. The array holds four bytes, so Width() must not be larger than that. A buffer
// shorter than one unit, the empty one included, counts as having no line end.
bool endsWithLineEnd(const TextLineEnds& ends, const SplitVector<char>& bytes)
{
    const int width = ends.Width();
    if (bytes.Length() < width)
        return false;
    char last[4];
    for (int j = 0; j < width; ++j)
        last[j] = bytes.ValueAt(bytes.Length() - width + j);
    return ends.Trailing(last, width) > 0;
}

// The length is narrowed to int, so it must fit one.
void appendBytes(SplitVector<char>& bytes, const char* text, int64_t length)
{
    bytes.InsertFromArray(bytes.Length(), text, int(length));
}

} // namespace

// Returns the byte offset at which each piece starts; a piece runs to the next offset, or to
// length for the last. With single-byte text "ab\ncd" gives 0 and 3. Null or empty text is one
// piece at 0, while an empty result means there were more pieces than limit allows. A limit of 0
// or less sets no bound.
std::vector<int64_t> splitPasteLines(const TextLineEnds& ends, const char* text, int64_t length, int64_t limit)
{
    std::vector<int64_t> pieces{0};
    if (!text || length <= 0)
        return pieces;
    const std::vector<int64_t> starts = ends.StartsAfterFirst(text, length);
    pieces.insert(pieces.end(), starts.begin(), starts.end());
    if (limit > 0 && int64_t(pieces.size()) > limit)
        pieces.clear();
    return pieces;
}

std::vector<int64_t> splitPasteLines(const char* text, int64_t length, int64_t limit)
{
    return splitPasteLines(TextLineEnds(nullptr), text, length, limit);
}

void Editor::Copy()
{
    ClipboardText buffer;
    CopySelection(buffer);
    CopyToClipboard(buffer);
}

// Discards what the buffer held, then takes one of two routes: whole lines when the selection is
// empty, otherwise the text of the ranges. Only the first sets LineCopy, which PasteText receives
// as lineCopy to insert before the caret's line.
void Editor::CopySelection(ClipboardText& buffer)
{
    buffer.bytes.DeleteAll();
    buffer.flags = 0;
    const TextLineEnds ends(*m_document);
    const QByteArray eol = ends.OfMode(m_document->lineEnd);
    if (m_selection->IsEmpty(true)) {
        const std::vector<int64_t> lines = m_selection->SelectedLines(true);
        const int64_t lastLine = m_displayLines->lineCount() - 1;
        // The line after the last has no start of its own, so the document's length stands in.
        // That lets the end of any line be asked for as the start of the next.
        auto startOf = [&](int64_t line) {
            return line > lastLine ? m_document->Length() : m_displayLines->lineStart(line);
        };
        for (size_t i = 0; i < lines.size();) {
            size_t j = i;
            while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1)
                ++j;
            const int64_t start = startOf(lines[i]);
            const int64_t end = startOf(lines[j] + 1);
            const int before = buffer.bytes.Length();
            m_document->CopyRangeInto(buffer.bytes, start, end);
            // The document's last line may lack a line end and gets one here, so that it pastes as
            // a full line. The length check keeps an empty last line from adding a line end by
            // itself.
            if (buffer.bytes.Length() > before && !endsWithLineEnd(ends, buffer.bytes))
                appendBytes(buffer.bytes, eol.constData(), eol.size());
            i = j + 1;
        }
        buffer.flags |= ClipboardText::LineCopy;
        return;
    }
    // Normalising works on a copy, so the live selection keeps its ranges as they are.
    std::vector<SelectionRange> ranges;
    m_selection->CopyRanges(ranges);
    m_selection->NormaliseRanges(ranges, true);
    for (const SelectionRange& range : ranges) {
        // The separator goes in front of a range, so none follows the last one: "ab" and "cd"
        // become "ab", line end, "cd". A range that already ended with a line end gets no second
        // one.
        if (buffer.bytes.Length() > 0 && !endsWithLineEnd(ends, buffer.bytes))
            appendBytes(buffer.bytes, eol.constData(), eol.size());
        m_document->CopyRangeInto(buffer.bytes, range.Start().Position(), range.End().Position());
    }
    if (m_selection->IsRectangular())
        buffer.flags |= ClipboardText::Rectangular;
}

// Positions outside the document are clamped. An empty or reversed range still reaches
// CopyToClipboard, with an empty buffer.
void Editor::CopyRange(int64_t start, int64_t end)
{
    const int64_t length = m_document->Length();
    start = std::clamp<int64_t>(start, 0, length);
    end = std::clamp<int64_t>(end, 0, length);
    ClipboardText buffer;
    if (start < end)
        m_document->CopyRangeInto(buffer.bytes, start, end);
    CopyToClipboard(buffer);
}

// A length of -1 means the text ends at its null byte. Null text leaves the clipboard alone, but
// zero length passes on an empty buffer.
void Editor::CopyText(const char* text, int64_t length)
{
    if (!text)
        return;
    if (length == -1)
        length = int64_t(std::strlen(text));
    ClipboardText buffer;
    if (length > 0)
        appendBytes(buffer.bytes, text, length);
    CopyToClipboard(buffer);
}

void Editor::PasteText(const char* text, int64_t length, bool lineCopy, bool rectangularCopy)
{
    if (!text || !CanPaste() || length == 0)
        return;
    if (length < 0)
        length = int64_t(std::strlen(text));
    const bool lineMode = lineCopy && m_selection->IsEmpty(true);
    // Restores overtype on every way out, the early returns included. It lives until the function
    // ends, so overtype is still off while AutoFormatPasted runs.
    struct OvertypeScope
    {
        bool& flag;
        bool old;
        ~OvertypeScope() { flag = old; }
    } overtype{m_overtype, m_overtype};
    m_overtype = false;
    std::vector<std::pair<int64_t, int64_t>> pasted;
    const bool notify = IsNotificationEnabled(TypingEvent::PasteNotificationBit);
    auto recordPaste = [&](int64_t start, int64_t size) {
        pasted.emplace_back(start, start + size);
        if (notify)
            PostEvent(std::make_shared<SciPasteEvent>(start, size));
    };
    {
        // The enclosing block closes this guard before AutoFormatPasted is called; without it the
        // re-indentation would fall inside the paste's undo group.
        EditGuard guard(this, "Paste", EditorUpdateGuard::AfterEdit,
                        UndoGroupGuard::MayMerge);
        const TextLineEnds ends(*m_document);
        if (lineMode) {
            const QByteArray eol = ends.OfMode(m_document->lineEnd);
            const bool needsEol = ends.Trailing(text, length) == 0;
            const std::vector<int64_t> lines = m_selection->SelectedLines(false);
            // An upper bound that counts a line end per line even if the text brings its own: 10
            // bytes with a two-byte line end on 3 lines reserve 36. Failing here leaves the text
            // unchanged.
            if (!m_document->ReserveRoom((length + eol.size()) * int64_t(lines.size())))
                return;
            // Runs from the bottom up, because the line numbers were collected beforehand and an
            // insertion shifts those below it.
            for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
                const int64_t lineStart = m_document->LineStart(*it);
                bool done = m_document->InsertText(lineStart, text, length);
                if (done && needsEol)
                    done = m_document->InsertText(lineStart + length, eol.constData(), eol.size());
                if (done)
                    recordPaste(lineStart, length);
            }
        } else {
            // Must come before IsRectangular is read, so that a block pasted at a single caret
            // takes the rectangle route and can grow rows.
            if (rectangularCopy && m_selection->Count() == 1)
                m_selection->Range(0).SetRangeType(SelectionRange::Rectangle);
            const bool rectangular = m_selection->IsRectangular();
            std::vector<int64_t> pieces;
            if (rectangular) {
                // No limit here, since missing rows can be added. Several carets cannot be added
                // to, so there a surplus of pieces yields an empty list and each caret receives
                // the whole text.
                pieces = splitPasteLines(ends, text, length, 0);
            } else if (m_selection->Count() > 1) {
                pieces = splitPasteLines(ends, text, length, m_selection->Count());
            }
            // The room for every range at once, so a paste is made whole or not at all: each row
            // of a distributed paste takes its piece (and the rows a rectangle grows take a line
            // end each), each range of any other takes the whole text.
            const int64_t rows = m_selection->Count();
            const int64_t newRows = rectangular ? std::max<int64_t>(0, int64_t(pieces.size()) - rows) : 0;
            const bool spread = (rectangular && pieces.size() > 1) || (rows > 1 && int64_t(pieces.size()) == rows);
            const int64_t growth = spread ? length + 2 * newRows : length * rows;
            if (!m_document->ReserveRoom(growth))
                return;
            // Adds rows only after room is reserved, and changes the range count, which is why it
            // is read again below. Five pieces on two rows need three new ones.
            if (newRows > 0)
                GrowRectangleForPaste(newRows);
            const int64_t count = m_selection->Count();
            const bool distribute = (rectangular && pieces.size() > 1)
                || (count > 1 && int64_t(pieces.size()) == count);
            for (int32_t i = 0; i < m_selection->Count(); ++i) {
                const char* piece = text;
                int64_t pieceLength = length;
                if (distribute) {
                    // Rows beyond the last piece are given an empty one: with two pieces on four
                    // rows, the last two receive no text.
                    if (size_t(i) < pieces.size()) {
                        piece = text + pieces[size_t(i)];
                        const int64_t end = size_t(i) + 1 < pieces.size() ? pieces[size_t(i) + 1] : length;
                        pieceLength = end - pieces[size_t(i)];
                        // One trailing line end stays behind.
                        pieceLength -= ends.Trailing(piece, pieceLength);
                    } else {
                        pieceLength = 0;
                    }
                } else if (rectangular && pieces.size() == 1) {
                    // Strips every trailing line end, since a break inside a row would split the
                    // line it lands on.
                    while (const int64_t eolLength = ends.Trailing(piece, pieceLength))
                        pieceLength -= eolLength;
                }
                SelectionRange& range = m_selection->Range(i);
                if (ReplaceRange(range, piece, pieceLength, false, false)) {
                    // After the replacement the caret stands behind the new text, so its start is
                    // found by going back: caret 12 after 5 bytes gives 7.
                    const int64_t caret = m_selection->Range(i).caret.Position();
                    recordPaste(caret - pieceLength, pieceLength);
                }
            }
        }
    }
    // The pasted lines are re-indented by the language's rules as their own undo step.
    std::vector<SelectionRange> pastedRanges;
    for (const auto& [start, end] : pasted)
        pastedRanges.emplace_back(start, end);
    AutoFormatPasted(pastedRanges);
}

// Extends the selection downwards from its last range, first lengthening the document if it has
// too few lines. The caller passes a positive extraRows.
void Editor::GrowRectangleForPaste(int64_t extraRows)
{
    SelectionRange& last = m_selection->Range(m_selection->Count() - 1);
    const int64_t lastLine = m_displayLines->lineFromPosition(last.caret);
    const int64_t lastDisplayLine = m_displayLines->lineCount() - 1;
    const int64_t needed = lastLine + extraRows;
    if (needed > lastDisplayLine) {
        if (lastLine == lastDisplayLine)
            ReplaceRange(last, "", 0, false, false);
        const QByteArray eol = TextLineEnds(*m_document).OfMode(m_document->lineEnd);
        QByteArray endings;
        for (int64_t i = 0; i < needed - lastDisplayLine; ++i)
            endings += eol;
        EditorUpdateGuard guard(this, 0);
        m_document->InsertText(m_document->Length(), endings.data(), int64_t(endings.size()));
    }
    // Fetched and measured again after the edits above, so that x reflects the range as it is now.
    // The new rows share its Id and start at the same x.
    SelectionRange& grown = m_selection->Range(m_selection->Count() - 1);
    MeasureRange(grown);
    const double x = grown.Start().x;
    m_selection->AddRectangle(lastLine + 1, needed, grown.Id(), x);
}
