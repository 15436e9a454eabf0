#include "document/Document.h"

#include "document/LineDiff.h"
#include "document/UndoGroupGuard.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

// Applies an edit script to a block of lines from its last hunk to its first, so that every
// line before the hunk being edited is still at its old place. Lines that an addition needs
// after they were removed wait in `saved`; lines whose text an addition took while they were
// still in place are listed in `copied`, so that removing them later keeps nothing.
class LineRewriter
{
public:
    LineRewriter(Document& document, int64_t firstLine, const std::vector<int32_t>& order)
        : m_document(document), m_firstLine(firstLine), m_order(order)
    {
    }

    void apply(const LineDiff& diff)
    {
        std::vector<int64_t> newIndex(size_t(oldCount(diff)), -1);
        for (size_t i = 0; i < m_order.size(); ++i)
            newIndex[size_t(m_order[i])] = int64_t(i);
        int64_t additions = 0;
        int64_t deletions = 0;
        for (auto step = diff.script.rbegin(); step != diff.script.rend(); ++step) {
            if (step->kind == LineDiffStep::Addition) {
                ++additions;
            } else if (step->kind == LineDiffStep::Deletion) {
                ++deletions;
            } else if (additions != 0 || deletions != 0) {
                hunk(m_firstLine + step->line + 1, newIndex[size_t(step->line)] + 1, additions, deletions);
                additions = deletions = 0;
            }
        }
        if (additions != 0 || deletions != 0)
            hunk(m_firstLine, 0, additions, deletions);
    }

private:
    static int64_t oldCount(const LineDiff& diff)
    {
        int64_t count = 0;
        for (const LineDiffStep& step : diff.script)
            count = std::max<int64_t>(count, step.line + 1);
        return count;
    }

    std::string lineText(int64_t line) const
    {
        return m_document.GetTextRange(m_document.LineStart(line), m_document.LineStart(line + 1));
    }

    // The text of the new line u.
    std::string newText(int64_t u)
    {
        const int64_t line = m_firstLine + m_order[size_t(u)];
        const auto found = m_saved.find(line);
        if (found != m_saved.end()) {
            std::string text = std::move(found->second);
            m_saved.erase(found);
            return text;
        }
        m_copied.insert(line);
        return lineText(line);
    }

    // Keeps the text of the old line at `line` (still at its old place) unless it was copied.
    void remove(int64_t line)
    {
        if (m_copied.erase(line) == 0)
            m_saved.emplace(line, lineText(line));
    }

    void hunk(int64_t line, int64_t u, int64_t additions, int64_t deletions)
    {
        const int64_t replaced = std::min(additions, deletions);
        for (int64_t i = 0; i < replaced; ++i, ++line, ++u) {
            const std::string text = newText(u);
            remove(line);
            const int64_t start = m_document.LineStart(line);
            m_document.ReplaceRange(start, int64_t(text.size()), text.data(),
                                    m_document.LineStart(line + 1) - start);
        }
        additions -= replaced;
        deletions -= replaced;
        for (; additions > 0; --additions, ++line, ++u) {
            const std::string text = newText(u);
            m_document.InsertString(m_document.LineStart(line), text);
        }
        if (deletions > 0) {
            for (int64_t i = 0; i < deletions; ++i)
                remove(line + i);
            const int64_t start = m_document.LineStart(line);
            m_document.DeleteChars(start, m_document.LineStart(line + deletions) - start);
        }
    }

    Document& m_document;
    int64_t m_firstLine;
    const std::vector<int32_t>& m_order;
    std::map<int64_t, std::string> m_saved;
    std::set<int64_t> m_copied;
};

int64_t lineEndLength(const Document& document, int64_t line)
{
    return document.LineStart(line + 1) - document.LineEnd(line);
}

// Distinct old indices inside the text; returns the old block's line count, or -1.
int64_t oldBlockLines(const Document& document, int64_t firstLine, const std::vector<int32_t>& order)
{
    const int64_t available = document.Lines() - firstLine;
    if (firstLine < 0 || available <= 0 || int64_t(order.size()) > available)
        return -1;
    std::vector<bool> seen(size_t(available), false);
    int64_t count = int64_t(order.size());
    for (const int32_t line : order) {
        if (line < 0 || line >= available || seen[size_t(line)])
            return -1;
        seen[size_t(line)] = true;
        count = std::max<int64_t>(count, line + 1);
    }
    return count;
}

} // namespace

int64_t Document::ReplaceLinesByDiff(int64_t firstLine, const std::vector<int32_t>& order)
{
    const int64_t oldLines = oldBlockLines(*this, firstLine, order);
    if (oldLines <= 0 || order.empty())
        return 0;
    TryModifyReadOnly();
    if (readOnly)
        return 0;
    const int64_t newLines = int64_t(order.size());
    const int64_t lastOldLine = firstLine + oldLines - 1;
    const bool atTextEnd = lastOldLine == Lines() - 1;

    // When most lines move, editing them one by one costs more than rewriting the block, and a
    // huge diff may run long before it gives up on a minimal script: rewrite the block at once.
    // The fewest edits are known without the diff (the longest run of lines kept in order): when
    // they touch every line, the diff is skipped at any size.
    const bool huge = order.size() >= HugeLineDiff;
    const int64_t minimalEdits = oldLines + newLines - 2 * commonLineCount(order);
    LineDiff diff;
    if (minimalEdits < newLines) {
        diff = diffLines(int32_t(oldLines), order);
        if (diff.edits == 0)
            return 0;
    }
    UndoGroupGuard group(*this, "");
    if (minimalEdits >= newLines || (huge && diff.edits >= newLines)) {
        std::string text;
        for (int64_t i = 0; i < newLines; ++i) {
            const int64_t line = firstLine + order[size_t(i)];
            text += GetTextRange(LineStart(line), LineEnd(line));
            if (i + 1 < newLines || !atTextEnd) {
                // The old last line of the text has no line end of its own: it takes the one
                // of the line that ends the block now.
                const int64_t ending = line == lastOldLine && atTextEnd ? firstLine + order.back() : line;
                text += GetTextRange(LineEnd(ending), LineStart(ending + 1));
            }
        }
        const int64_t start = LineStart(firstLine);
        const int64_t end = atTextEnd ? Length() : LineStart(lastOldLine + 1);
        ReplaceRange(start, int64_t(text.size()), text.data(), end - start);
        return 0;
    }

    // At the end of the text the last line has no line end; give it one while lines move, taken
    // from the line that will end the block, and take it away again afterwards.
    int64_t addedLineEnd = 0;
    if (atTextEnd) {
        for (auto step = diff.script.rbegin(); step != diff.script.rend(); ++step) {
            if (step->kind == LineDiffStep::Deletion)
                continue;
            const int64_t ending = firstLine + step->line;
            if (ending < lastOldLine) {
                addedLineEnd = lineEndLength(*this, ending);
                const std::string bytes = GetTextRange(LineEnd(ending), LineEnd(ending) + addedLineEnd);
                InsertString(Length(), bytes);
            }
            break;
        }
    }
    LineRewriter(*this, firstLine, order).apply(diff);
    if (addedLineEnd > 0) {
        const int64_t end = LineStart(firstLine + newLines);
        DeleteChars(end - addedLineEnd, addedLineEnd);
    }
    return 0;
}
