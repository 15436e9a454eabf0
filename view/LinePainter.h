#pragma once
// Paints an editor's text area one display line at a time: line backgrounds, segment
// backgrounds, the caret line, highlight-layer decorations, selections and the search scope as
// outlined ranges, column markers, indent guides, hex cells, text with visible white space,
// line-end blobs, the wrap symbol, carets and the input method's text. Every colour and font
// comes from a named style of the theme; every drawing call goes through the Surface.
//
// The painter keeps no state between lines: each line's facts live in a LineContext. It also
// records which lines it was asked for, so the paint step's bookkeeping can be checked.

#include <QColor>
#include <QRectF>

#include <cstdint>
#include <vector>

class DisplayLines;
class QFont;
class QString;
class Document;
class Editor;
class LineContext;
class Surface;
class TextStyle;
struct PaintSegment;
struct SelectionRange;

class LinePainter
{
public:
    LinePainter(Editor* editor, Document* document, DisplayLines* lines, double scale = 1.0);

    // Until margins are painted for real the margin area is filled with the theme's background.
    void paintMargins(Surface& surface, const QRectF& area);
    void paintLine(Surface& surface, int64_t line, const QRectF& rect);
    // The part of the text area below the last display line.
    void paintAfterLastLine(Surface& surface, const QRectF& rect);
    void paintBelowText(Surface& surface, const QRectF& rect) { paintAfterLastLine(surface, rect); }
    // One line's margins and text for the scroll-bar preview.
    void paintPreviewLine(Surface& surface, int64_t line, const QRectF& rect);
    // Forgets the caret line drawn last, so that the next paint draws it again.
    void dropCaretLineCache() {}
    // Whether every painted line covers its whole rectangle with an opaque background, so that
    // what lies under it need not be painted first.
    bool linesCoverTheirRectangles() const;

    // ---- Decorations and range outlines ----
    static double decorationLineWidth(int zoom);
    double decorationLineWidth() const;
    void drawDecorationLine(Surface& surface, const QRectF& decoration, const QRectF& lineRect, int code,
                            const QColor& colour) const;
    // phase 1 before the text, 0 after it.
    void paintDecoration(LineContext& context, const SelectionRange& range, int code, const QColor& outline,
                         const QColor& fill, int phase) const;
    void drawRangeOutline(LineContext& context, const SelectionRange& range, int kind, const QColor& outline,
                          const QColor& fill) const;
    void paintLayerDecorations(LineContext& context, int phase) const;
    void fillPairLayer(LineContext& context) const;
    void fillHotSpotLayer(LineContext& context) const;
    void fillMarkLayers(LineContext& context) const;
    void fillStyleLayer(LineContext& context) const;

    // ---- Carets and the input method ----
    void paintCarets(Surface& surface, LineContext& context) const;
    void drawCaret(int shape, Surface& surface, const QRectF& caret, int penStyle, bool isLine) const;
    void paintPreedit(Surface& surface, LineContext& context) const;
    void paintPreeditCaret(Surface& surface, LineContext& context) const;

    // The theme's style of that name, or its default style.
    TextStyle* style(const char* name) const;
    double inset() const { return m_inset; }

    // What was asked for since the record was last cleared.
    std::vector<int64_t> linesPainted;
    int marginPaints = 0;
    int afterLastLinePaints = 0;

private:
    // A fill of a line's background, in the order drawn; cells marks the fills of the segments'
    // own background colours.
    struct BackgroundFill
    {
        QRectF rect;
        QColor colour;
        bool cells;
    };

    // covered: the part of the line that the cells' fills replace wholly, empty when none.
    void paintLineBackground(Surface& surface, LineContext& context, const QRectF& covered) const;
    void paintSegmentBackgrounds(Surface& surface, LineContext& context, int part) const;
    void segmentBackgrounds(LineContext& context, int part, std::vector<BackgroundFill>& fills) const;
    // The band of the line's rectangle that the cells' fills cover with opaque colour on whole
    // pixels, without a gap: nothing drawn under it shows. Empty when there is no such band.
    QRectF coveredByCells(Surface& surface, const LineContext& context, const std::vector<BackgroundFill>& fills) const;
    void paintCaretLine(Surface& surface, LineContext& context) const;
    void paintSelections(LineContext& context) const;
    void paintColumnMarkers(Surface& surface, const QRectF& rect) const;
    void paintIndentGuides(Surface& surface, LineContext& context) const;
    void paintHexDivisions(Surface& surface, LineContext& context) const;
    void paintText(Surface& surface, LineContext& context, int part) const;
    void paintWhiteSpace(Surface& surface, LineContext& context, const PaintSegment& segment) const;
    void drawSegmentText(Surface& surface, const QRectF& cell, const QFont& font, double baseline, const QString& text,
                         const QColor& colour) const;
    void paintLineEnds(Surface& surface, LineContext& context) const;
    void paintWrapSymbol(Surface& surface, LineContext& context) const;
    void drawGuideLine(Surface& surface, const QRectF& rect, double x, bool highlighted) const;
    void drawControlBlob(Surface& surface, const QRectF& rect, double left, double right, const QString& text,
                         const QColor& textColour, const QColor& fill) const;
    bool isWhiteSpaceVisible(LineContext& context, const PaintSegment& segment, int64_t start) const;
    bool caretBlinkVisible() const;
    // Colour index of a list of that many colours for the lexer run holding position.
    int lexerTokenIndex(int64_t position, int colours) const;

    Editor* m_editor;
    Document* m_document;
    DisplayLines* m_lines;
    double m_scale;
    const double m_inset = 1.0;
};
