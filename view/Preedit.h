#pragma once
// The input method's composition text (the preedit), shown at the main caret until it is
// committed. The text is split into cells, one per character, measured in the default text style
// and laid out in rows that wrap at the wrap width; the composition cursor is a UTF-16 index.
//
// GUI thread only.

#include <QPointF>
#include <QString>

#include <cstdint>
#include <vector>

class Editor;

struct PreeditCell
{
    QString text;      // one UTF-16 unit or a surrogate pair
    int64_t row = 0;   // row of the preedit, 0 for the first
    int64_t x = -1;    // left edge in its row (row 0 starts at the origin, later rows at 0)
    int width = -1;    // advance; -1 until measured
    int attribute = 0; // decoration code of the character's underline
};

class Preedit
{
public:
    explicit Preedit(Editor* editor) : m_editor(editor) {}

    // Replaces the cells by one per character of text; attribute i belongs to UTF-16 unit i
    // (a cell takes the attribute of its last unit, 0 past the end of the list).
    void set(const QString& text, const std::vector<int>& attributes);
    // Measures the cells not yet measured and places them in rows.
    void layout();
    // Redraws the display lines the preedit covers.
    void invalidate();
    // The cell just before the cursor; for cursor 0 the last cell; a shared empty cell without
    // cells.
    const PreeditCell& cellAtCursor() const;
    // Scrolls the preedit's end and then its cursor into view.
    void ensureVisible();
    // Where the input method places its candidate window, in widget coordinates.
    QPointF cursorPoint() const;

    const std::vector<PreeditCell>& cells() const { return m_cells; }
    bool isActive() const { return !m_cells.empty(); }
    QString text() const;
    int cursor() const { return m_cursor; }
    void setCursor(int cursor) { m_cursor = cursor < 0 ? 0 : cursor; }
    double originX() const { return m_originX; }
    void setXOrigin(double origin) { m_originX = origin; }
    double wrapWidth() const { return m_wrapWidth; }
    // -1: no wrapping.
    void setWrapWidth(double width) { m_wrapWidth = width; }
    // The row of the last cell (0 without cells).
    int64_t lastRow() const { return m_cells.empty() ? 0 : m_cells.back().row; }
    void clear();

private:
    int measure(const QString& text) const;
    void makeVisible(double x, int64_t displayLine);

    Editor* m_editor;
    std::vector<PreeditCell> m_cells;
    int m_cursor = 0;
    double m_originX = 0;
    double m_wrapWidth = -1;
};
