/*
 * Paints the margins in two stages. paintMargins first fills the whole area and each column's
 * background, then walks the display lines from the damaged top and hands each one to
 * paintMarginLine, which goes through the same margin list from the same left edge, so its cells
 * land on the filled columns. Within a cell the change bar and caret-line fill come first, then
 * the content, then the border, each over the one before. Styles are found by name through a cache
 * held for the painter's life, and a colour that a style does not set comes back invalid and is
 * not drawn.
 */
#include "view/MarginPainter.h"

#include "theme/TextStyle.h"
#include "theme/Theme.h"
#include "document/ChangeTimeLayer.h"
#include "document/Document.h"
#include "document/FoldAnalyzerInterface.h"
#include "document/LineChangeStates.h"
#include "editor/Editor.h"
#include "editor/Selection.h"
#include "view/DisplayLines.h"
#include "view/RectEdges.h"
#include "view/Surface.h"
#include "view/ViewStyle.h"

#include <QDateTime>
#include <QFont>

#include <algorithm>
#include <vector>

// The theme pointer is read once, and the cached styles come from it, so a painter goes on using
// this theme even if the editor is given another.
MarginPainter::MarginPainter(Editor& editor) : m_editor(editor), m_theme(editor.viewStyle().theme()) {}

// Keys are compared by address, not by text: the same name held at two addresses only costs a
// second entry and a second lookup.
const TextStyle* MarginPainter::named(const char* name) const
{
    // Names are the painter's literals and the margin kinds' keys: a few pointers, looked up
    // once per painter instead of once per line.
    for (const auto& [key, style] : m_styles)
        if (key == name)
            return style;
    // A null result, from a null or empty name or a missing theme, is stored too, so the same key
    // is not looked up again.
    const TextStyle* style = m_theme && name && *name ? m_theme->style(name) : nullptr;
    m_styles.emplace_back(name, style);
    return style;
}

// An invalid colour means the style is missing or sets no background. Callers test isValid() and
// then leave whatever is already painted showing.
QColor MarginPainter::backgroundOf(const char* name, int64_t line) const
{
    const TextStyle* style = named(name);
    return style && style->sets(TextStyle::Background) ? style->background(int(line)) : QColor();
}

QColor MarginPainter::foregroundOf(const char* name, int64_t line) const
{
    const TextStyle* style = named(name);
    return style && style->sets(TextStyle::Foreground) ? style->foreground(int(line)) : QColor();
}

// Used where something must be drawn whatever the theme holds. It can still give null, for
// instance without a theme, so callers fall back to a plain QFont and black.
const TextStyle* MarginPainter::styleOrDefault(const char* name) const
{
    const TextStyle* style = named(name);
    return style ? style : m_theme ? m_theme->defaultStyle() : nullptr;
}

QFont MarginPainter::fontOf(const char* name) const
{
    const TextStyle* style = styleOrDefault(name);
    return style ? style->font() : QFont();
}


// Text wider than the content starts at left whatever the alignment, so its beginning stays
// visible. With content from 4 to 40, text 20 wide goes to 20 for alignment 1 and to 4 + (36 - 20)
// / 2 = 12 for alignment 2, while text 50 wide goes to 4 in both cases.
double MarginPainter::alignText(double left, double right, double width, int alignment)
{
    if (alignment == 1)
        return std::max(left, right - width);
    if (alignment == 2)
        return right - left > width ? left + (right - left - width) / 2 : left;
    return left;
}

void MarginPainter::paintMargins(Surface& surface, const QRectF& damaged)
{
    ViewStyle& style = m_editor.viewStyle();
    m_editor.RefreshStyles();
    if (style.margins.empty() || !surface.isInitialised())
        return;
    int total = 0;
    for (const MarginStyle& margin : style.margins)
        if (margin.shown())
            total += int(margin.totalWidth());
    if (total <= 0)
        return;
    const QRectF client = m_editor.ClientRectangle();
    QRectF area = edges(0, client.top(), total, client.bottom());
    if (!area.intersects(damaged))
        return;
    // Only the height is cut down to the damage; a damaged rectangle that touches the margins at
    // all has their full width repainted.
    area.setTop(std::max(area.top(), damaged.top()));
    area.setBottom(std::min(area.bottom(), damaged.bottom()));
    // This fill shows through wherever a column's style sets no background of its own, so it has
    // to come before the column fills.
    surface.fillRectangle(area, m_theme ? m_theme->backgroundColor(int(m_editor.viewMode())) : QColor(Qt::white));

    double x = 0;
    for (const MarginStyle& margin : style.margins) {
        if (!margin.IsShown())
            continue;
        const double width = margin.totalWidth();
        const QColor back = backgroundOf(MarginStyle::ThemeKey(margin.kind()), 0);
        if (back.isValid())
            surface.fillRectangle(QRectF(x, area.top(), width, area.height()), back);
        x += width;
    }

    const double lineHeight = m_editor.LineHeight();
    DisplayLines& lines = m_editor.displayLines();
    // Rounding down makes a partly damaged row start at its own top and be painted whole. With
    // rows 16 high and damage from 40, first is 2 and y is 32. first counts rows on screen; adding
    // TopLine() gives the display line.
    const int64_t first = int64_t(area.top() / lineHeight);
    double y = double(first) * lineHeight;
    for (int64_t line = first + m_editor.TopLine(); line < lines.lineCount() && y < area.bottom(); ++line) {
        paintMarginLine(surface, line, area.left(), edges(area.left(), y, area.right(), y + lineHeight));
        y += lineHeight;
    }
}

// A display line starts a document line when the one before it ends in a line break. Each hex row
// counts as a first line, so no row there is treated as a continuation.
bool MarginPainter::isFirstOfDocumentLine(int64_t line) const
{
    return m_editor.hexView() || line <= 0 || m_editor.displayLines().lineHasBreak(line - 1);
}

// In terminal mode the caret is matched against the whole document line, so each wrapped row of it
// counts. Otherwise one selection caret within the display line's own range, both ends included,
// is enough.
bool MarginPainter::caretOnLine(int64_t line) const
{
    DisplayLines& lines = m_editor.displayLines();
    if (m_editor.viewMode() == ViewMode::Terminal) {
        const Document& doc = *m_editor.document();
        const int64_t documentLine = lines.docLineFromDisplay(line);
        const int64_t caret = m_editor.terminalCaret().position;
        return caret >= doc.LineStart(documentLine) && caret <= doc.LineEnd(documentLine);
    }
    const int64_t start = lines.lineStart(line);
    int64_t end = lines.lineEnd(line);
    // Leaves out the end position: a row spanning 16 to 32 takes carets 16 to 31, so one at 32
    // belongs to the row that starts there. The max keeps an empty row matching a caret at its
    // start.
    if (m_editor.hexView())
        end = std::max(start, end - 1);
    const Selection& selection = m_editor.selection();
    for (const SelectionRange& range : selection.ranges)
        if (range.caret.position >= start && range.caret.position <= end)
            return true;
    return false;
}

QString MarginPainter::numberText(int64_t line) const
{
    if (m_editor.hexView()) {
        const int64_t perRow = std::max<int32_t>(1, m_editor.displayLines().fixedLength());
        // The offset's width follows from the document length, so that all rows have equally many
        // digits. A length of 0x12345 needs 3 bytes and gives 6 digits, so row 3 of 16 bytes reads
        // 000030; lengths up to 0xFFFF give the minimum of 4.
        int bytes = 1;
        for (int64_t length = m_editor.document()->Length(); length > 0xFF; length >>= 8)
            ++bytes;
        const int digits = std::max(4, 2 * bytes);
        return QStringLiteral("%1").arg(qlonglong(line * perRow), digits, 16, QLatin1Char('0')).toUpper();
    }
    if (!isFirstOfDocumentLine(line))
        return QStringLiteral("-");
    return QString::number(m_editor.displayLines().docLineFromDisplay(line) + 1);
}

QString MarginPainter::timestampText(int64_t line) const
{
    const Document& doc = *m_editor.document();
    if (!doc.changeTimes || m_editor.timestampFormat().isEmpty())
        return QString();
    DisplayLines& lines = m_editor.displayLines();
    // The range runs to the start of the next display line, so a change to the line break counts
    // for the line it ends. A negative time means none is stored; others are milliseconds since
    // the epoch, shown in local time.
    const int64_t from = lines.lineStart(line);
    const int64_t to = line + 1 < lines.lineCount() ? lines.lineStart(line + 1) : doc.Length();
    const int64_t time = doc.changeTimes->TimeOfRange(from, to);
    if (time < 0)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(time).toString(QString::fromUtf8(m_editor.timestampFormat()));
}

const char* MarginPainter::changeBarStyle(int64_t line) const
{
    if (m_editor.viewMode() != ViewMode::Text)
        return nullptr;
    const Document& doc = *m_editor.document();
    DisplayLines& lines = m_editor.displayLines();
    int64_t first = lines.docLineFromDisplay(line);
    int64_t last = first;
    if (m_editor.hexView()) {
        // Every document line that holds a byte of the row.
        first = doc.LineFromPosition(lines.lineStart(line));
        const int64_t next = line + 1 < lines.lineCount() ? lines.lineStart(line + 1) : doc.Length();
        last = doc.LineFromPosition(next);
        if (doc.LineStart(last) >= next)
            --last;
    }
    std::vector<uint8_t> states;
    for (int64_t documentLine = first; documentLine <= last; ++documentLine)
        states.push_back(doc.lineStates->ValueAt(documentLine));
    return changeStyleOf(states);
}

// The two bits are read together: changed without saved is unsaved, neither bit is modified, both
// bits are saved, and saved alone adds nothing. Modified overwrites an earlier saved, while saved
// only fills an empty choice, so the result does not depend on the order of the lines. An empty
// list gives null.
const char* MarginPainter::changeStyleOf(const std::vector<uint8_t>& states)
{
    const char* chosen = nullptr;
    for (const uint8_t state : states) {
        const bool saved = state & LineChangeStates::Saved;
        const bool changed = state & LineChangeStates::ChangedSinceLoad;
        if (!saved && changed)
            return "line.unsaved";
        if (!saved && !changed)
            chosen = "line.modified";
        else if (saved && changed && !chosen)
            chosen = "line.saved";
    }
    return chosen;
}

// The bar keeps within the margin's padding, whereas the caret-line fill takes the whole cell and
// is drawn later, so it lies over the bar. Both must precede the cell's content, or they would
// cover it.
void MarginPainter::paintCell(Surface& surface, const MarginStyle& margin, int64_t line, bool caretOnLine,
                              const QRectF& cell)
{
    if (margin.flag(0x2000)) {
        if (const char* name = changeBarStyle(line)) {
            const QColor colour = backgroundOf(name, line);
            if (colour.isValid())
                surface.fillRectangle(edges(cell.left() + margin.leftPadding(), cell.top(),
                                            cell.right() - margin.rightPadding(), cell.bottom()),
                                      colour);
        }
    }
    if (margin.flag(0x4000) && caretOnLine) {
        const QColor colour = backgroundOf("line.highlight", line);
        if (colour.isValid())
            surface.fillRectangle(cell, colour);
    }
}

// Border 1 is a column of single pixels with gaps of one pixel, at offsets 0, 2, 4 and so on from
// the line's top; border 2 is solid. Other values draw nothing. right is the margin's outer edge,
// and the border takes the last pixel inside it.
void MarginPainter::paintBorder(Surface& surface, const MarginStyle& margin, double top, double right, double bottom)
{
    const int border = margin.border();
    if (border != 1 && border != 2)
        return;
    const TextStyle* style = styleOrDefault(MarginStyle::ThemeKey(margin.kind()));
    const QColor colour = style ? style->foreground(0) : QColor(Qt::black);
    if (border == 1) {
        for (double y = top; y < bottom; y += 2)
            surface.fillRectangle(QRectF(right - 1, y, 1, 1), colour);
    } else {
        // The pixel column left of the edge; a line along it would be smoothed over two columns.
        surface.fillRectangle(QRectF(right - 1, top, 1, bottom - top), colour);
    }
}

void MarginPainter::paintFold(Surface& surface, int64_t line, const QRectF& content)
{
    ViewStyle& style = m_editor.viewStyle();
    const uint8_t flags = m_editor.FoldStateOfLine(line, true);
    if (!flags)
        return;
    // The value handed to the marks: 1 for a closed block, 2 for an open one, and 0 for each mark
    // that is not lit. A negative start line means that nothing is lit.
    int highlight = 0;
    bool inBlock = false;
    int64_t a = -1;
    int64_t b = -1;
    if (const auto& block = m_editor.highlightedFoldBlock()) {
        a = block->bodyStartLine;
        b = block->bodyEndLine;
        inBlock = a >= 0 && line >= a && line <= b;
        highlight = block->closed ? 1 : 2;
    }
    const QFont font = fontOf("margin.number");
    auto draw = [&](int record, bool lit) {
        style.foldMarks[size_t(record)].draw(surface, content, font, lit ? highlight : 0, style.ascent);
    };
    if (flags & 1)
        draw(0, inBlock && a < b && line >= a + 1);
    if (flags & 2)
        draw(1, inBlock && a < b && line <= b - 1);
    // Bits 2 and 3 hold a number from 0 to 3, where 1 to 3 select records 2 to 4. Flags of binary
    // 1011 draw records 0 and 1, then record 3 over them.
    const int kind = (flags >> 2) & 3;
    if (kind)
        draw(1 + kind, inBlock);
}

// x must be the left edge of the first shown margin; it moves on by each shown margin's width, as
// in paintMargins. Widths and order have to be handled alike in both, or the cells would leave
// their column backgrounds.
void MarginPainter::paintMarginLine(Surface& surface, int64_t line, double x, const QRectF& rectangle)
{
    ViewStyle& style = m_editor.viewStyle();
    Document& doc = *m_editor.document();
    const int64_t documentLine = m_editor.displayLines().docLineFromDisplay(line);
    const bool first = isFirstOfDocumentLine(line);
    const bool caret = caretOnLine(line);
    for (const MarginStyle& margin : style.margins) {
        if (!margin.IsShown())
            continue;
        const double width = margin.totalWidth();
        const QRectF cell(x, rectangle.top(), width, rectangle.height());
        paintCell(surface, margin, line, caret, cell);
        const QRectF content = edges(x + margin.leftPadding(), rectangle.top(), x + width - margin.rightPadding(),
                                     rectangle.bottom());
        switch (margin.kind()) {
        case MarginStyle::Fold:
            if (!m_editor.hexView())
                paintFold(surface, line, content);
            break;
        case MarginStyle::Number:
        case MarginStyle::Timestamp: {
            const char* name = MarginStyle::ThemeKey(margin.kind());
            const QString text = margin.kind() == MarginStyle::Number ? numberText(line) : timestampText(line);
            if (text.isEmpty())
                break;
            const TextStyle* textStyle = styleOrDefault(name);
            const QFont font = textStyle ? textStyle->font() : QFont();
            QColor colour = textStyle ? textStyle->foreground(int(line)) : QColor(Qt::black);
            // On the caret's line the highlight style's text colour replaces the margin's own, but
            // only if that style sets one.
            const QColor highlight = caret ? foregroundOf("line.highlight", line) : QColor();
            if (caret && highlight.isValid())
                colour = highlight;
            const double textX = alignText(content.left(), content.right(), surface.textWidth(font, text),
                                           margin.alignment());
            surface.drawTextTransparent(edges(textX, rectangle.top(), content.right(), rectangle.bottom()), font,
                                        rectangle.top() + style.ascent, text, colour);
            break;
        }
        case MarginStyle::Symbol:
            if (first) {
                // Only markers that are both set on the document line and accepted by this margin
                // are drawn. Marks of binary 1010 with a margin mask of 1000 leave marker 3 alone.
                // The loop goes up from marker 0, so higher numbers lie on top, and it ends as
                // soon as no bits remain.
                uint32_t mask = doc.perLine.MarkValue(int(documentLine)) & margin.mask;
                const QFont font = fontOf("margin.number");
                for (int number = 0; mask && number < 32; ++number, mask >>= 1)
                    if (mask & 1)
                        style.markers[size_t(number)].draw(surface, content, font, 0, style.ascent);
            }
            break;
        case MarginStyle::Text:
            if (first) {
                const Document::MarginStyled styled = doc.MarginStyledText(int(documentLine));
                if (!styled.text)
                    break;
                const char* name = styled.defaultStyle ? styled.defaultStyle : "text.default";
                // This fill covers the content but not the padding, and it comes after paintCell,
                // so it lies over the change bar and the caret-line fill there.
                const QColor back = backgroundOf(name, line);
                if (back.isValid())
                    surface.fillRectangle(content, back);
                const QString text = QString::fromUtf8(styled.text, styled.length);
                const TextStyle* textStyle = styleOrDefault(name);
                const QFont font = textStyle ? textStyle->font() : QFont();
                const double textX = alignText(content.left(), content.right(), surface.textWidth(font, text),
                                               margin.alignment());
                surface.drawTextTransparent(edges(textX, rectangle.top(), content.right(), rectangle.bottom()), font,
                                            rectangle.top() + style.ascent, text,
                                            textStyle ? textStyle->foreground(0) : QColor(Qt::black));
            }
            break;
        default:
            break;
        }
        // Drawn last so that neither the cell's fills nor its content can hide the border.
        paintBorder(surface, margin, rectangle.top(), x + width, rectangle.bottom());
        x += width;
    }
}
