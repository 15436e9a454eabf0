#pragma once

#include "document/SplitVector.h"

#include <QByteArray>
#include <cstdint>

// The markers of one line, newest first: each placement has a handle and a marker number.
class MarkerHandleSet
{
public:
    MarkerHandleSet() = default;
    ~MarkerHandleSet();
    MarkerHandleSet(const MarkerHandleSet&) = delete;
    MarkerHandleSet& operator=(const MarkerHandleSet&) = delete;

    bool Empty() const { return m_first == nullptr; }
    // OR of 1 << (marker number & 31) over the set.
    uint32_t MarkValue() const;
    bool Contains(int handle) const;
    void InsertHandle(int handle, int markerNumber);
    // Removes the first node of the marker number, or all of them; true when one was removed.
    bool RemoveNumber(int markerNumber, bool all);
    // Removes the node of the handle; true when there was one.
    bool RemoveHandle(int handle);
    // Takes every node of other and puts them before this set's own nodes.
    void PrependFrom(MarkerHandleSet& other);

private:
    struct Node
    {
        int handle;
        int number;
        Node* next;
    };
    Node* m_first = nullptr;
};

// A line's margin text with its style. With style 256 one style byte follows every text byte.
struct MarginTextBlock
{
    static constexpr int16_t StyledPerByte = 256;
    int16_t style;
    uint16_t lines;  // LF bytes of the text plus one
    int32_t length;  // bytes of text
    char* Text() { return reinterpret_cast<char*>(this + 1); }
    const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
    // Valid only for style 256: one style byte per text byte, after the text.
    unsigned char* Styles() { return reinterpret_cast<unsigned char*>(Text() + length); }
};
static_assert(sizeof(MarginTextBlock) == 8, "a margin-text block has an 8-byte header");

// Markers and margin texts of a document's lines. The buffer's line maintenance inserts and removes
// lines here as they come and go, so the data follows its text.
class PerLineData
{
public:
    PerLineData() = default;
    ~PerLineData();
    PerLineData(const PerLineData&) = delete;
    PerLineData& operator=(const PerLineData&) = delete;

    int64_t Lines() const { return m_lines; }
    // Sets the line count without touching markers or margin texts (a document starts with one).
    void SetLines(int64_t lines) { m_lines = lines; }

    // Markers. Lines outside [0, Lines()) are refused.
    int AddMark(int line, int markerNumber);
    bool DeleteMark(int line, int markerNumber, bool all);
    bool DeleteMarkFromAllLines(int markerNumber);
    int LineFromHandle(int handle) const;
    // Removes the placement of handle from line, freeing the line's set when it becomes empty.
    bool DeleteHandle(int line, int handle);
    uint32_t MarkValue(int line) const;

    // Margin texts. A null text deletes the line's text.
    void SetMarginText(int line, const char* text, int length);
    void SetMarginText(int line, const QByteArray& text) { SetMarginText(line, text.isNull() ? nullptr : text.constData(), text.size()); }
    void SetMarginStyle(int line, int16_t style);
    int MarginTextLength(int line) const;
    const MarginTextBlock* MarginText(int line) const;
    void ClearMarginTexts();

    // Line changes, called by the buffer's line maintenance.
    void InsertLine(int64_t line);
    void InsertLines(int64_t line, int64_t count, bool startsLine);
    void RemoveLine(int64_t line);
    // The same as count calls of RemoveLine(line); without markers or margin texts it costs
    // nothing per line, so dropping the millions of lines of a large text stays instant.
    void RemoveLines(int64_t line, int64_t count);

private:
    void PadMargins(int64_t length);

    int64_t m_lines = 0;
    SplitVector<MarkerHandleSet*> m_markers;
    int m_nextHandle = 0;
    SplitVector<MarginTextBlock*> m_margins;
};
