#pragma once
// What painting one display line needs many times, gathered once: where the line starts and
// ends, the part of it inside the painted rectangle, the selection ranges that touch it, and the
// styled segments to draw with their x extents. Built on the stack for one painted line.

#include "editor/Selection.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class BidiLine;
class DisplayLines;
class Document;
class LineLayout;
class Editor;
class Surface;
class TextStyle;
class ViewStyle;

// One drawn piece of a line.
struct PaintSegment
{
    enum Kind : uint8_t { Text = 0, Representation = 1, Folded = 2, Pair = 3, HotSpot = 4 };

    TextStyle* style = nullptr;
    uint64_t attribute = 0;
    QString text;
    SelectionPosition end;
    double right = 0;
    double left = 0;
    uint8_t kind = Text;
    uint8_t preeditDecoration = 0;
    uint8_t hexPart = 0;
};

class LineContext
{
public:
    LineContext(Editor* editor, Surface* surface, int64_t line, const QRectF& rect);
    ~LineContext();
    LineContext(const LineContext&) = delete;
    LineContext& operator=(const LineContext&) = delete;

    // Builds the segment lists once.
    void buildSegments();

    // -1 outside the line; the rectangle's right edge + 1 far right of the visible part.
    double xOfPosition(const SelectionPosition& position, bool virtualSpace);
    double lineEndX();
    double widthAt(const SelectionPosition& position);
    SelectionRange clipRangeToLine(const SelectionRange& range) const;
    SelectionRange charRangeAt(int64_t position) const;
    bool rangeInSelection(const SelectionRange& range) const;
    bool containsPosition(const SelectionPosition& position) const;
    bool segmentHasCaret(const SelectionPosition& start, int hexPart) const;
    // The start of a segment: the previous segment's end, or the first segment's start.
    SelectionPosition segmentStart(const std::vector<PaintSegment>& list, size_t index) const;
    bool isLastLine() const;

    int64_t columnMarkerPos();
    int64_t indentEndPos();
    int64_t trailingStartPos();

    Editor* editor;
    Surface* surface;
    ViewStyle* viewStyle;
    Document* document;
    DisplayLines* displayLines;
    int64_t line;
    int64_t documentLine = 0;
    QRectF rect;
    double scrollX = 0;
    double originX = 0;
    int64_t lineStart = 0;
    int64_t lineEnd = 0;
    int64_t nextLineStart = 0;
    bool hasBreak = false;
    int64_t maxVirtualSpace = 0;
    SelectionPosition leftEdge;
    SelectionPosition rightEdge;
    SelectionRange mainRange;
    bool mainCaretInOtherRange = false;
    std::vector<SelectionRange> ranges;
    bool segmentsDirty = true;
    std::vector<PaintSegment> segments;
    std::vector<PaintSegment> eolSegments;
    std::vector<PaintSegment> preeditSegments;
    int64_t columnMarkerPosition = -1;
    int64_t indentEndPosition = -1;
    int64_t trailingStartPosition = -1;
    int preeditCaretSegment = -1;
    bool hexView = false;
    bool wrapPartition = false;
    // The whole-line layout of a line holding right-to-left text: its segments' glyphs come from
    // it, and their left and right span the places their text takes.
    std::shared_ptr<const BidiLine> bidi;

private:
    void buildTextSegments();
    bool canJoin(const PaintSegment& segment, int64_t start) const;
    // On a terminal's grid: joins the printable ASCII from position on to the last segment at
    // once, as laying it out item by item would; moves position past it and answers its x.
    int64_t joinPlainCells(LineLayout& layout, int64_t& position, int64_t limit, int64_t x);
    void buildHexSegments();
    void buildPreeditSegments();
    // Document::AttributeAt, the attribute run read last kept: a row's items ask in order.
    uint64_t attributeAt(int64_t position);

    int64_t m_attributeStart = 0;
    int64_t m_attributeEnd = 0; // [start, end) holds m_attribute
    uint64_t m_attribute = 0;
};

// The colour index of multi-colour styles: equal bytes give equal values; at most 512 bytes
// from start are read.
uint32_t tokenHash(const Document& document, int64_t start, int64_t end);
