// Putting text into the document at the selection or at a position: one range, every range, the
// caret, a position that leaves the carets alone, the document end with a storage record, and
// text with inline markers that become highlighted ranges.
#include "editor/Editor.h"

#include "theme/TextStyle.h"
#include "document/AsciiUnits.h"
#include "document/CSuperBufferBase.h"
#include "document/Document.h"
#include "editor/EditGuard.h"
#include "editor/EditorUpdateGuard.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

int64_t textLength(const char* text, int64_t length)
{
    return length < 0 ? int64_t(std::strlen(text)) : length;
}

// The end of columns columns after start, a tab counting up to the next tab stop; never past
// the end of start's line.
int64_t positionAfterColumns(const Document& document, int64_t start, int64_t columns)
{
    const int64_t lineEnd = document.LineEndPosition(start);
    const int64_t tab = document.TabWidth();
    const AsciiUnits units(document);
    int64_t column = document.GetColumn(start);
    const int64_t target = column + columns;
    int64_t p = start;
    while (p < lineEnd && column < target) {
        column = units.At(p) == '\t' ? (column / tab + 1) * tab : column + 1;
        p += document.LenChar(p, true);
    }
    return std::min(p, lineEnd);
}

// Style codes of marked-up text.
const char* markedUpStyle(unsigned char code)
{
    // Find-in-files output writes the codes as the digits '0' to '2'; other senders as bytes.
    switch (code) {
    case 0:
    case '0':
        return "grep.match";
    case 1:
    case '1':
        return "text.removed";
    case 2:
    case '2':
        return "text.inserted";
    default:
        return nullptr;
    }
}

} // namespace

bool Editor::ReplaceRange(SelectionRange& range, const char* text, int64_t length, bool moveAnchor, bool tabRule)
{
    if (!text)
        return false;
    length = textLength(text, length);
    if (range.Start().VirtualSpace() > 0) {
        SelectionPosition start = range.Start();
        RealiseVirtualSpace(start);
    }
    const int64_t start = range.Start().Position();
    int64_t end = range.End().Position();
    bool changed = false;
    int64_t editStart = start;
    if (!tabRule) {
        if (m_overtype && range.Empty() && !m_document->IsLineEndPosition(end))
            end += m_document->LenChar(end, true);
        changed = m_document->ReplaceRange(start, length, text, end - start);
    } else {
        const Document::IndentChange indent = m_document->IndentChangeAt(start, 0);
        if (m_overtype && range.Empty())
            end = positionAfterColumns(*m_document, indent.position, indent.totalColumns);
        end = std::max(end, start);
        editStart = indent.position;
        changed = m_document->ReplaceRange(indent.position, int64_t(indent.text.size()), indent.text.data(),
                                           end - indent.position);
    }
    if (!changed)
        return false;
    const int64_t after = range.End().Position();
    for (SelectionPosition* end : {&range.caret, &range.anchor}) {
        if (end->Position() == after)
            end->SetVirtualSpace(0);
    }
    if (moveAnchor) {
        range.anchor = SelectionPosition(std::min(editStart, range.caret.Position()));
        range.caret.x = -1.0;
    }
    return true;
}

void Editor::ReplaceSelection(const char* text, int64_t length, bool tabRule)
{
    if (!text)
        return;
    length = textLength(text, length);
    EditGuard guard(this, "Replace Text", EditorUpdateGuard::AfterEdit,
                    UndoGroupGuard::MayMerge);
    for (int32_t i = 0; i < m_selection->Count(); ++i)
        ReplaceRange(m_selection->Range(i), text, length, false, tabRule);
}

void Editor::InsertTextAt(SelectionPosition position, const char* text, int64_t length)
{
    EditGuard guard(this, "Insert Text", EditorUpdateGuard::Normalise, UndoGroupGuard::MayMerge);
    // An insertion never takes the bytes after it, also in overtype mode (the hex view's).
    const QScopedValueRollback<bool> inserting(m_overtype, false);
    if (position.IsValid())
        SetEmptySelection(position);
    ReplaceSelection(text, length, false);
}

void Editor::InsertAt(int64_t position, const char* text, int64_t length)
{
    if (!text)
        return;
    length = textLength(text, length);
    if (position < 0 || position > m_document->Length())
        position = m_document->Length();
    // Text inserted before a lone caret at the document start leaves that caret in front of it.
    const bool hold = position == 0 && m_selection->Count() == 1 && m_selection->Range(0).Empty()
        && m_selection->Range(0).caret == SelectionPosition(0);
    EditorUpdateGuard guard(this, hold ? EditorUpdateGuard::HoldSelection : 0);
    m_document->InsertText(position, text, length);
}

void Editor::AppendWithRecord(int64_t position, int8_t b1, int8_t b2, const QByteArray& text, const QByteArray& extra)
{
    EditorUpdateGuard guard(this, EditorUpdateGuard::HoldSelection);
    const int64_t end = m_document->Length();
    Document::StorageRecord record{position, position + text.size(), b1, b2, extra};
    // The storage reads the record, and the buffer the chunk's line starts the reader found
    // (the large-file store keeps a file piece instead of the bytes), while the insertion runs;
    // both go even when the insertion throws.
    struct RecordScope
    {
        Document& document;
        ~RecordScope()
        {
            document.storageRecord.reset();
            document.buffer->ClearPreScannedChunk();
        }
    } scope{*m_document};
    m_document->storageRecord = std::make_unique<Document::StorageRecord>(record);
    // A file reader's chunk carries its line starts as a zstd frame (none for binary content);
    // any other extra bytes leave the scanning to the buffer.
    static const QByteArray zstdMagic("\x28\xb5\x2f\xfd", 4);
    if (extra.isEmpty() || extra.startsWith(zstdMagic)) {
        PreScannedChunk chunk;
        chunk.fileOffset = position;
        chunk.firstByte = char(b1);
        chunk.lastByte = char(b2);
        chunk.lineStarts = extra;
        m_document->buffer->SetPreScannedChunk(chunk);
    }
    m_document->ReplaceRange(end, text.size(), text.constData(), 0);
}

int64_t Editor::InsertMarkedUp(int64_t position, const QByteArray& data)
{
    static const QByteArray layer("Grep");
    static const QByteArray marker("\x1b\x08", 2);
    if (position < 0 || position > m_document->Length())
        position = m_document->Length();
    // The text goes in with one insertion and the marks follow: an insertion per stretch would
    // restart the document's background work thousands of times for one chunk of results.
    struct Mark
    {
        int64_t offset;
        int64_t length;
        const char* styleName;
    };
    QByteArray plain;
    plain.reserve(data.size());
    std::vector<Mark> marks;
    int cursor = 0;
    const int size = data.size();
    while (cursor < size) {
        const int open = data.indexOf(marker, cursor);
        if (open < 0)
            break;
        plain.append(data.constData() + cursor, open - cursor);
        // An opening marker without its code byte ends the data.
        if (open + 2 >= size) {
            cursor = size;
            break;
        }
        const char* styleName = markedUpStyle(uchar(data[open + 2]));
        const int segmentStart = open + 3;
        const int close = data.indexOf(marker, segmentStart);
        // A segment that is never closed runs to the end of the data.
        const int segmentEnd = close < 0 ? size : close;
        // An unknown style code inserts its segment without a highlight.
        if (styleName && segmentEnd > segmentStart)
            marks.push_back({plain.size(), segmentEnd - segmentStart, styleName});
        plain.append(data.constData() + segmentStart, segmentEnd - segmentStart);
        cursor = close < 0 ? size : std::min(size, close + 3);
    }
    if (cursor < size)
        plain.append(data.constData() + cursor, size - cursor);
    if (plain.isEmpty())
        return 0;
    InsertAt(position, plain.constData(), plain.size());
    for (const Mark& mark : marks) {
        const TextStyle* style = m_viewStyle.StyleByName(mark.styleName);
        const uint32_t decoration = style ? style->decorationStyle() : 0;
        m_document->FillHighlightLayer(layer, position + mark.offset, mark.length, decoration, mark.styleName, false,
                                       QByteArray());
    }
    return plain.size();
}

void Editor::ReplaceAllText(const char* text, int64_t length)
{
    if (!text)
        return;
    length = textLength(text, length);
    EditGuard guard(this, "", EditorUpdateGuard::CaretVisible, UndoGroupGuard::MayMerge);
    SetEmptySelection(SelectionPosition(0));
    m_document->ReplaceRange(0, length, text, m_document->Length());
}
