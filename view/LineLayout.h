#pragma once
// The measuring cursor of the text area: from a position it tells what the next visible item is
// (a character with the marks that follow it, a control character drawn as its name, or a whole
// run of hidden text drawn as its folded representation), which theme style draws it, the text
// drawn for it and how far it advances. A layout is made on the stack for one task (one re-wrap
// step, one x lookup, one painted line); its caches are checked by position at every call, so it
// must not be kept across document edits. x values are whole pixels.
//
// A terminal screen is laid out on its cell grid instead: every character advances the cells the
// emulator gave it (the editor's cell-columns function) times the cell width, whatever its
// glyph's advance, and the marks after a character stay with it in its cells. An emoji's
// skin-tone modifier is part of its item (as the document counts characters) and adds the cells
// the emulator gave it; when painting, emoji joined by zero-width joiners are one item over all
// the cells of their parts too, so that a sequence is drawn as the one picture it names.

#include "editor/CellColumns.h"

#include <QString>

#include <cstdint>
#include <vector>

class Document;
class Editor;
class TextStyle;
class ViewStyle;

class LineLayout
{
public:
    // Item kinds: plain text of the lexer's runs, terminal attribute text, a control character's
    // representation, folded text, a pair highlight, a hot spot; NoItem before the first item.
    enum Kind : int { LexerText = 0, AttributeText = 1, ControlChar = 2, FoldedText = 3, PairText = 4,
                      HotSpot = 5, NoItem = 6 };
    // Windows of text read at once; long lines are walked window by window.
    static constexpr int64_t WindowBytes = 100000;

    // paintMode 1 produces the names drawn for control characters; 0 only measures.
    LineLayout(Editor* editor, int paintMode);
    ~LineLayout();
    LineLayout(const LineLayout&) = delete;
    LineLayout& operator=(const LineLayout&) = delete;

    // Measures the one item starting at position (never past end) and answers x after it.
    int64_t next(int64_t position, int64_t end, int64_t x);
    // Measures [position, end) in bulk and answers x at end; reached() is end, or the end of a
    // hidden run that crosses it.
    int64_t advance(int64_t position, int64_t end, int64_t x);
    // On a terminal's grid, after next() reached position: how many bytes from position on (before
    // end) are printable ASCII (spaces only when withSpaces) in the run and text window of the
    // item before, none of them the base of marks after it. Each is one item of one cell whose
    // style and kind are those of the item before. 0 off the grid, in hidden text or in runs
    // drawn otherwise.
    int64_t plainCells(int64_t position, int64_t end, bool withSpaces) const;
    // The width of one of those: the screen's cell, or two of them on a line of double width.
    int plainCellWidth() const { return m_cellWidth; }
    // Width of decoded text in the current style, from x.
    int64_t measureText(const QString& text, int64_t x);
    // The text of the last item.
    QString itemText() const;
    // The one-character string of an ASCII code (below 128), shared instead of made each time.
    static const QString& asciiText(int code);
    // Width of a control character's representation (kind ControlChar).
    int64_t representControl(uint32_t code);
    // Width of the folded representation of a fold word (kind FoldedText).
    int64_t representFolded(uint32_t foldWord);

    int64_t reached() const { return m_reached; }
    int kind() const { return m_kind; }
    TextStyle* style() const { return m_style; }
    int charCode() const { return m_charCode; }
    int spaceWidth() const { return m_spaceWidth; }
    int tabWidth() const { return m_tabWidth; }
    // The largest window the layout read (for checks on long lines).
    int64_t largestWindow() const { return m_largestWindow; }

private:
    // Brings the hidden-value cache to position; true when position lies in hidden text.
    bool hiddenAt(int64_t position);
    // Brings the kind-run cache and the style to position; the text window too, up to end.
    void enterRun(int64_t position, int64_t end);
    void loadWindow(int64_t position, int64_t end);
    const char* bytesAt(int64_t position) const { return m_window + (position - m_windowStart); }
    // Width of one UTF-16 unit in the current style by the rules for single characters.
    int64_t unitWidth(char16_t code, int64_t x);
    int64_t styleSpace();
    // Whether the layout follows a terminal's cell grid.
    bool onGrid() const { return m_cellWidth > 0; }
    // The width of a character followed by its marks on the grid: a mark with nothing before
    // it takes a cell of its own, as the emulator gives it.
    int64_t cellsWidth(uint32_t codePoint) const;
    // The cells of a code point on the grid, as the emulator gives them.
    int64_t gridColumns(uint32_t code) const;
    // measureText on the grid: each character with its marks in its cells.
    int64_t measureGridText(const QString& text, int64_t x);
    // measureGridText of the code points that codes.next(code) gives until it returns false.
    template <typename Codes>
    int64_t measureGridCodes(Codes codes, int64_t x);
    // measureGridText of the document's UTF-8 bytes, read without decoding them into a string;
    // -1 when they are not all well-formed (the codec's replacements then decide).
    int64_t measureGridUtf8(const char* bytes, int64_t length, int64_t x);
    // Extends the decoded item over the code points after it that take no cell.
    void takeMarks(int64_t end);
    // The byte length of the character at position with its marks, read in the text window;
    // 0 when the window cannot tell it alone (then the document is asked).
    int64_t windowCharLength(int64_t position, int64_t end) const;
    // The byte length of the character at position with its marks, before end.
    int64_t characterLength(int64_t position, int64_t end) const;
    // The length bytes at position: in the window, or read into copy.
    const char* characterBytes(int64_t position, int64_t length, std::vector<char>& copy) const;
    // Decodes the character at position with its marks (before end) into the item's text.
    void decodeCharacter(int64_t position, int64_t end);
    // The character at position (before end) decoded, with its byte length; empty at end.
    QString characterAt(int64_t position, int64_t end, int64_t& length);
    // Extends the decoded emoji item over the emoji joined to it by zero-width joiners; stops
    // before the terminal's cursor.
    void takeJoinedEmoji(int64_t end);
    // Off the grid: extends the decoded item from start to the end of its grapheme cluster
    // (emoji joined by zero-width joiners, a flag), so that the cluster is measured and drawn as
    // the one picture the font shapes for it, never as its parts side by side.
    void takeCluster(int64_t start, int64_t end);
    // The end of the cluster that the item from start goes on past reached(), read from the text
    // window alone; -1 when the window cannot tell it as the document would.
    int64_t clusterEndInWindow(int64_t start, int64_t end) const;
    // The cells of an item's text on the grid: each code point's columns, the first at least one.
    int64_t gridWidth(const QString& text) const;

    Editor* m_editor;
    Document* m_document;
    ViewStyle* m_viewStyle;
    int m_spaceWidth = 8;
    int m_tabWidth = 32;
    int m_tabSize = 4;
    bool m_utf8 = false; // the document's charset
    int m_cellWidth = 0; // 0 off the grid; twice the cell on a line of double width
    int m_gridCellWidth = 0; // the screen's cell
    CellColumnsFunction m_cellColumns = nullptr;
    int m_paintMode;
    int m_charCode = -1;
    QString m_text;
    int64_t m_reached = -1;
    TextStyle* m_style = nullptr;
    int m_kind = NoItem;
    int m_fixedWidth = -1;
    bool m_styleHidden = false;
    // Hidden-value cache: [start, end) holds the fold value.
    int64_t m_hiddenStart = -1;
    int64_t m_hiddenEnd = -1;
    uint32_t m_hiddenValue = 0;
    // Kind-run cache.
    int64_t m_runStart = -1;
    int64_t m_runEnd = -1;
    int m_runKind = NoItem;
    // Text window: points into the document's buffer block or into m_copy.
    const char* m_window = nullptr;
    int64_t m_windowStart = -1;
    int64_t m_windowEnd = -1;
    std::vector<char> m_copy;
    int64_t m_largestWindow = 0;
};
