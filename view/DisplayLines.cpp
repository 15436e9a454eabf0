#include "view/DisplayLines.h"

#include "document/Document.h"

#include <algorithm>

DisplayLines::DisplayLines(Document* document) : m_document(document) {}

void DisplayLines::setFixedLength(int32_t bytesPerLine) { m_fixedLength = std::max(0, bytesPerLine); }

int64_t DisplayLines::lineCount() const
{
    if (m_fixedLength == 0)
        return m_document->Lines();
    // The last row may be empty: it holds the caret at the end of a text of whole rows.
    return m_document->Length() / m_fixedLength + 1;
}

int64_t DisplayLines::lineStart(int64_t line) const
{
    if (m_fixedLength == 0)
        return m_document->LineStart(line);
    return std::clamp<int64_t>(line * m_fixedLength, 0, m_document->Length());
}

int64_t DisplayLines::lineEnd(int64_t line) const
{
    if (m_fixedLength == 0)
        return m_document->LineEnd(line);
    return std::clamp<int64_t>((line + 1) * m_fixedLength, 0, m_document->Length());
}

int64_t DisplayLines::lineFromPosition(const SelectionPosition& position) const
{
    return lineFromPosition(position.position);
}

int64_t DisplayLines::lineFromPosition(int64_t position) const
{
    position = std::clamp<int64_t>(position, 0, m_document->Length());
    if (m_fixedLength == 0)
        return m_document->LineFromPosition(position);
    return position / m_fixedLength;
}

int64_t DisplayLines::docLineFromDisplay(int64_t line) const
{
    if (m_fixedLength == 0)
        return line;
    return m_document->LineFromPosition(lineStart(line));
}

int64_t DisplayLines::displayFromDocLine(int64_t documentLine) const
{
    if (m_fixedLength == 0)
        return documentLine;
    return lineFromPosition(m_document->LineStart(documentLine));
}

bool DisplayLines::lineHasBreak(int64_t line) const
{
    return m_fixedLength == 0 && line + 1 < lineCount();
}

int32_t DisplayLines::foldedRangeAt(int64_t& position, int direction, int flag) const
{
    Q_UNUSED(position);
    Q_UNUSED(direction);
    Q_UNUSED(flag);
    return 0;
}

void DisplayLines::setWrapMode(int32_t mode)
{
    mode = std::max(0, mode);
    m_wrapChanged |= mode != m_wrapMode;
    m_wrapMode = mode;
}

void DisplayLines::setWrapColumn(int32_t column)
{
    column = std::clamp(column, 0, MaxWrapColumn);
    m_wrapChanged |= column != m_wrapColumn;
    m_wrapColumn = column;
}

void DisplayLines::setWrapWidth(double width)
{
    m_wrapChanged |= width != m_wrapWidth;
    m_wrapWidth = width;
}
