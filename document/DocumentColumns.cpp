// Visual columns with tabs expanded, the indentation of lines, indentation steps for the Tab
// and Backspace keys, and conversion between tabs and spaces. Tabs and spaces are read and
// written as whole units of the document's encoding (AsciiUnits), so UTF-16 and UTF-32 text
// gets two- or four-byte ones.

#include "document/Document.h"

#include "document/AsciiUnits.h"
#include "document/ColumnChunks.h"
#include "document/DocumentCharset.h"
#include "document/UndoGroupGuard.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Values of Orsk::TextPosition that decide where indentation may use tabs.
constexpr int32_t TabsNowhere = 0;
constexpr int32_t TabsInLeadingBlanks = 2;

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

// Columns of the spaces and tabs from p on, read by at() step bytes apart. A template so that
// single-byte text, the common case, reads its bytes without a test per character.
template <class At>
int64_t leadingColumns(const At& at, int64_t p, int64_t length, int64_t step, int64_t tab)
{
    int64_t column = 0;
    for (; p < length; p += step) {
        const char c = at(p);
        if (c == ' ')
            ++column;
        else if (c == '\t')
            column = (column / tab + 1) * tab;
        else
            break;
    }
    return column;
}

} // namespace

void Document::SetIndentSize(int32_t size)
{
    if (size > 0) {
        indentSize = size;
        indentFollowsTab = false;
    } else if (size == 0) {
        indentFollowsTab = true;
        indentSize = tabSize;
    }
}

void Document::SetTabSize(int32_t size)
{
    if (size <= 0)
        return;
    tabSize = size;
    if (indentFollowsTab)
        indentSize = size;
}

// The settings are public members: a zero written directly must not divide by zero.
int64_t Document::TabWidth() const { return std::max<int32_t>(tabSize, 1); }
int64_t Document::IndentWidth() const { return std::max<int32_t>(indentSize, 1); }

int64_t Document::GetColumn(int64_t position) const
{
    const int64_t length = Length();
    if (position < 0 || position > length)
        return 0;
    const int64_t tab = TabWidth();
    const AsciiUnits units(*this);
    int64_t column = 0;
    int64_t p = LineStart(LineFromPosition(position));
    columnChunks->SkipToPosition(p, column, position);
    while (p < position && p < length) {
        const char c = units.At(p);
        if (c == '\t') {
            column += tab - column % tab;
            p += units.Width();
        } else if (isLineBreak(c)) {
            break;
        } else {
            ++column;
            p += LenChar(p, false);
        }
    }
    return column;
}

int64_t Document::FindColumn(int32_t line, int64_t column) const
{
    int64_t p = LineStart(line);
    if (line < 0 || line >= Lines() || column <= 0)
        return p;
    const int64_t length = Length();
    const int64_t tab = TabWidth();
    const AsciiUnits units(*this);
    int64_t current = 0;
    columnChunks->SkipToColumn(p, current, LineEnd(line), column);
    while (current < column && p < length) {
        const char c = units.At(p);
        if (c == '\t') {
            const int64_t next = current + tab - current % tab;
            if (next > column)
                break;
            current = next;
            p += units.Width();
        } else if (isLineBreak(c)) {
            break;
        } else {
            p += LenChar(p, true);
            ++current;
        }
    }
    return std::min(p, LineEnd(line));
}

int64_t Document::GetLineIndentation(int32_t line) const
{
    if (line < 0 || line >= Lines())
        return 0;
    const int64_t length = Length();
    const int64_t tab = TabWidth();
    const int64_t start = LineStart(line);
    if (charset->MinCharLength() == 1)
        return leadingColumns([this](int64_t p) { return CharAt(p); }, start, length, 1, tab);
    const AsciiUnits units(*this);
    return leadingColumns([&units](int64_t p) { return units.At(p); }, start, length, units.Width(), tab);
}

int64_t Document::GetLineIndentPosition(int32_t line) const
{
    if (line < 0)
        return 0;
    const int64_t length = Length();
    const int width = AsciiUnits(*this).Width();
    int64_t p = LineStart(line);
    while (p < length && IsBlankAt(p))
        p += width;
    return std::min(p, length);
}

bool Document::IsInLeadingBlanks(int64_t position) const
{
    const int64_t start = LineStart(LineFromPosition(position));
    return SkipBlanks(start, position, true) >= position;
}

std::string Document::IndentString(int64_t position, int64_t startColumn, int64_t width) const
{
    if (width <= 0)
        return std::string();
    if (useTabPosition == TabsNowhere
        || (useTabPosition == TabsInLeadingBlanks && !IsInLeadingBlanks(position)))
        return std::string(size_t(width), ' ');
    const int64_t tab = TabWidth();
    const int64_t remainder = (startColumn % tab + tab) % tab;
    int64_t tabs = 0;
    int64_t spaces = 0;
    if (remainder > 0) {
        // One tab reaches the next stop, even when the width asked for is smaller.
        tabs = 1;
        width -= tab - remainder;
    }
    if (width > 0) {
        tabs += width / tab;
        spaces = width % tab;
    }
    return std::string(size_t(tabs), '\t') + std::string(size_t(spaces), ' ');
}

void Document::SetLineIndentation(int32_t line, int64_t indent)
{
    if (line < 0 || line >= Lines())
        return;
    const std::string text = IndentString(0, 0, std::max<int64_t>(indent, 0));
    const AsciiUnits units(*this);
    const int64_t width = units.Width();
    const int64_t length = Length();
    const int64_t start = LineStart(line);
    // Keep the leading blanks that already match; replace only from the first difference.
    size_t kept = 0;
    while (kept < text.size() && start + int64_t(kept) * width < length
           && units.At(start + int64_t(kept) * width) == text[kept])
        ++kept;
    const int64_t from = start + int64_t(kept) * width;
    int64_t to = from;
    while (to < length && (units.At(to) == ' ' || units.At(to) == '\t'))
        to += width;
    if (to > from || text.size() > kept) {
        const std::string inserted = units.Encode(text.substr(kept));
        ReplaceRange(from, int64_t(inserted.size()), inserted.data(), to - from);
    }
}

int64_t Document::PreviousTabCell(int64_t position) const
{
    const int64_t from = MovePositionOutsideChar(position, -1, false);
    const int64_t lineStart = LineStart(LineFromPosition(from));
    const AsciiUnits units(*this);
    int64_t characters = 0;
    for (int64_t p = from; p > lineStart;) {
        const int64_t previous = std::max(MoveByCharacters(p, -1), lineStart);
        if (units.At(previous) == '\t')
            return previous + units.Width();
        ++characters;
        p = previous;
    }
    return MoveByCharacters(from, -(characters % TabWidth()));
}

Document::IndentChange Document::IndentChangeAt(int64_t position, int64_t width) const
{
    const int64_t indent = IndentWidth();
    int64_t column = 0;
    if (TabWidth() % indent == 0) {
        // Characters since the last tab stop: the same remainder as the column, found without
        // walking the whole line.
        for (int64_t p = PreviousTabCell(position); p < position; p += LenChar(p, true))
            ++column;
    } else {
        column = GetColumn(position);
    }
    const AsciiUnits units(*this);
    const int64_t unit = units.Width();
    int64_t spaces = 0;
    while (position - (spaces + 1) * unit >= 0 && units.At(position - (spaces + 1) * unit) == ' ')
        ++spaces;
    // Counted from a tab cell, the column is known only modulo the tab size; when that cell
    // starts inside the spaces, lift it by whole tab widths so the start column stays >= 0.
    if (column < spaces)
        column += (spaces - column + TabWidth() - 1) / TabWidth() * TabWidth();
    IndentChange change;
    change.position = position - spaces * unit;
    change.replacedSpaces = spaces * unit;
    change.width = width;
    change.totalColumns = width > 0 ? spaces + width : spaces + (indent - column % indent);
    change.startColumn = column - spaces;
    change.text = units.Encode(IndentString(change.position, change.startColumn, change.totalColumns));
    return change;
}

int64_t Document::DeleteBackToIndentStop(int32_t line, int64_t position)
{
    const int64_t indent = IndentWidth();
    const int64_t tab = TabWidth();
    const int64_t lineStart = LineStart(line);
    const AsciiUnits units(*this);
    position = std::clamp<int64_t>(position, lineStart, Length());
    const int64_t scan =
        MovePositionOutsideChar(std::max(lineStart, position - 6 * indent * units.Width()), -1, true);
    int64_t column = GetColumn(scan);
    // Width in columns and length in bytes of every character between scan and position.
    struct Step {
        int64_t width;
        int64_t bytes;
    };
    std::vector<Step> steps;
    for (int64_t p = scan; p < position;) {
        const int64_t width = units.At(p) == '\t' ? tab - column % tab : 1;
        const int64_t bytes = std::min(LenChar(p, true), position - p);
        steps.push_back({width, bytes});
        column += width;
        p += bytes;
    }
    int64_t target = column - column % indent;
    if (column % indent == 0)
        target = std::max<int64_t>(column - indent, 0);
    int64_t start = position;
    // Whole characters go, never a part of one.
    while (start > lineStart && column > target && !steps.empty()) {
        start -= steps.back().bytes;
        column -= steps.back().width;
        steps.pop_back();
    }
    if (start == position)
        return position;
    UndoGroupGuard group(*this, "Delete Text");
    if (!DeleteChars(start, position - start))
        return position;
    int64_t inserted = 0;
    if (column < target) {
        // A tab straddled the stop: fill up to it with spaces.
        const std::string fill = units.Repeat(target - column, ' ');
        if (InsertText(start, fill.data(), int64_t(fill.size())))
            inserted = int64_t(fill.size());
    }
    return start + inserted;
}

void Document::TabifyRange(bool toTabs, int64_t start, int64_t end)
{
    const int64_t tab = TabWidth();
    const char source = toTabs ? ' ' : '\t';
    const AsciiUnits units(*this);
    const int64_t unit = units.Width();
    start = std::clamp<int64_t>(start, 0, Length());
    end = std::clamp<int64_t>(end, start, Length());
    // Whole units only: a start inside one moves to the next.
    start += (unit - start % unit) % unit;
    UndoGroupGuard group(*this, "");
    for (int64_t p = start; p < end;) {
        while (p < end && units.At(p) != source)
            p += unit;
        if (p >= end)
            break;
        int64_t runEnd = p;
        while (runEnd < end && units.At(runEnd) == source)
            runEnd += unit;
        const int64_t count = (runEnd - p) / unit;
        const int64_t column = GetColumn(p);
        std::string replacement;
        int64_t replaced = count;
        if (toTabs) {
            const int64_t toStop = tab - column % tab;
            if (count < toStop) {
                p = runEnd;
                continue;
            }
            const int64_t fullTabs = (count - toStop) / tab;
            replacement.assign(size_t(1 + fullTabs), '\t');
            replaced = toStop + tab * fullTabs;
        } else {
            replacement.assign(size_t(tab * count - column % tab), ' ');
        }
        const std::string inserted = units.Encode(replacement);
        if (!ReplaceRange(p, int64_t(inserted.size()), inserted.data(), replaced * unit))
            break;
        const int64_t delta = int64_t(inserted.size()) - replaced * unit;
        end += delta;
        p = runEnd + delta;
    }
}
