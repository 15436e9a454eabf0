#pragma once
// Paints the columns left of the text: line numbers (byte offsets in the hex view), timestamps,
// fold markers, symbol markers, margin text, change bars, caret-line highlights and borders, in
// the order of the editor's margin list.

#include <QRectF>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class Editor;
class QColor;
class QFont;
class TextStyle;
class Theme;
class Surface;
struct MarginStyle;

class MarginPainter
{
public:
    explicit MarginPainter(Editor& editor);

    // The margin area of the frame, within the damaged rectangle.
    void paintMargins(Surface& surface, const QRectF& damaged);
    // Every margin of one display line from x, in the line's rectangle.
    void paintMarginLine(Surface& surface, int64_t line, double x, const QRectF& rectangle);

    // x of text of the given width in the content [left, right): alignment 1 right, 2 centre,
    // else left.
    static double alignText(double left, double right, double width, int alignment);
    // The line-number margin's text of a display line: the row's byte offset in the hex view,
    // "-" on a wrapped continuation, else the document line number.
    QString numberText(int64_t line) const;
    // The timestamp margin's text; empty without a format or a stored time.
    QString timestampText(int64_t line) const;
    // The style name of the change bar of a display line, null for none (view mode 1 only).
    const char* changeBarStyle(int64_t line) const;
    // The change bar's style for the change states of the document lines of one row, in order:
    // an unsaved change wins at once, then a modified line, then a saved change.
    static const char* changeStyleOf(const std::vector<uint8_t>& states);

private:
    void paintCell(Surface& surface, const MarginStyle& margin, int64_t line, bool caretOnLine, const QRectF& cell);
    void paintBorder(Surface& surface, const MarginStyle& margin, double top, double right, double bottom);
    void paintFold(Surface& surface, int64_t line, const QRectF& content);
    bool caretOnLine(int64_t line) const;
    bool isFirstOfDocumentLine(int64_t line) const;

    const TextStyle* named(const char* name) const;
    const TextStyle* styleOrDefault(const char* name) const;
    QColor backgroundOf(const char* name, int64_t line) const;
    QColor foregroundOf(const char* name, int64_t line) const;
    QFont fontOf(const char* name) const;

    Editor& m_editor;
    Theme* m_theme;
    mutable std::vector<std::pair<const char*, const TextStyle*>> m_styles;
};
